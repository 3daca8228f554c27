// Compact binary records for the files that jobs hand each other: unsigned numbers as base-128
// varints, signed ones zigzagged first, byte strings with their length in front. The reader
// checks every read against the end of its bytes, so a short or damaged body is reported as
// such, never read past.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vorlyn {

class ByteWriter {
 public:
  void unsignedNumber(std::uint64_t value) {
    while (value >= 0x80) {
      bytes_.push_back(static_cast<char>((value & 0x7f) | 0x80));
      value >>= 7;
    }
    bytes_.push_back(static_cast<char>(value));
  }
  void signedNumber(std::int64_t value) {
    unsignedNumber((static_cast<std::uint64_t>(value) << 1) ^
                   static_cast<std::uint64_t>(value >> 63));
  }
  void text(std::string_view value) {
    unsignedNumber(value.size());
    bytes_.append(value);
  }
  std::string& bytes() { return bytes_; }

 private:
  std::string bytes_;
};

// Thrown by ByteReader for a body that ends too soon or holds a number too large.
class MalformedBytes : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ByteReader {
 public:
  explicit ByteReader(std::string_view bytes) : bytes_(bytes) {}

  std::uint64_t unsignedNumber() {
    std::uint64_t value = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      if (at_ >= bytes_.size()) throw MalformedBytes("the body ends inside a number");
      const auto byte = static_cast<std::uint8_t>(bytes_[at_++]);
      value |= static_cast<std::uint64_t>(byte & 0x7f) << shift;
      if ((byte & 0x80) == 0) return value;
    }
    throw MalformedBytes("a number of more than 64 bits");
  }
  std::int64_t signedNumber() {
    const std::uint64_t zigzag = unsignedNumber();
    return static_cast<std::int64_t>(zigzag >> 1) ^ -static_cast<std::int64_t>(zigzag & 1);
  }
  // A count of things that each take at least one byte: more than the bytes left is damage.
  std::size_t count() {
    const std::uint64_t value = unsignedNumber();
    if (value > bytes_.size() - at_) throw MalformedBytes("a count larger than the body");
    return static_cast<std::size_t>(value);
  }
  std::string_view text() {
    const std::size_t size = count();
    const std::string_view value = bytes_.substr(at_, size);
    at_ += size;
    return value;
  }
  bool done() const { return at_ == bytes_.size(); }

 private:
  std::string_view bytes_;
  std::size_t at_ = 0;
};

}  // namespace vorlyn
