// The text a suffix graph is built over or a scan streams through: the bases, the terminator
// 0x04 and zero padding, in one buffer the text owns. The graph and the scan read past the
// bases up to the padding, and a graph keeps pointing into the text; they take a SearchText by
// reference and refuse a temporary, so a graph can never outlive the bases it points into.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace vorlyn {

inline constexpr unsigned char kTerminator = 0x04;  // ends the bases of every search text

class SearchText {
 public:
  // Bytes after the bases: the terminator and zeros that keep every read ahead in bounds.
  static constexpr std::size_t kPadding = 10;

  SearchText() : SearchText(std::string_view{}) {}
  explicit SearchText(std::string_view bases);
  // Moving keeps the bytes where they are, so a graph over the text stays valid; a copy would
  // be a second text that no graph points into, so there is none.
  SearchText(SearchText&&) noexcept = default;
  SearchText& operator=(SearchText&&) noexcept = default;
  SearchText(const SearchText&) = delete;
  SearchText& operator=(const SearchText&) = delete;
  // Holds other bases from now on, in the same buffer where they fit: for a query text, reused
  // scan after scan. No graph may point into a text that is given other bases.
  void assign(std::string_view bases);

  std::int64_t length() const { return static_cast<std::int64_t>(bytes_.size() - kPadding); }
  const char* data() const { return bytes_.data(); }
  std::string_view bases() const { return {bytes_.data(), bytes_.size() - kPadding}; }
  // The bases, terminator and padding together.
  std::string_view whole() const { return {bytes_.data(), bytes_.size()}; }
  // The bases, to be changed in place (a query turned into its reverse complement).
  std::span<char> changeableBases() { return {bytes_.data(), bytes_.size() - kPadding}; }

 private:
  std::vector<char> bytes_;
};

}  // namespace vorlyn
