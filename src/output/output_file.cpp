#include "output/output_file.h"

namespace vorlyn {
namespace {

constexpr std::size_t kBlockSize = std::size_t{1} << 20;
constexpr std::size_t kTextLine = 80;

}  // namespace

OutputFile::OutputFile(const std::string& path)
    : stream_(path, std::ios::binary | std::ios::trunc) {
  buffer_.reserve(kBlockSize + kTextLine * 2);
}

OutputFile::~OutputFile() { close(); }

OutputFile& OutputFile::operator<<(std::string_view text) {
  if (text.size() >= kBlockSize) {
    flush();
    if (stream_.is_open()) stream_.write(text.data(), static_cast<std::streamsize>(text.size()));
    return *this;
  }
  buffer_.append(text);
  spillIfFull();
  return *this;
}

OutputFile& OutputFile::operator<<(char character) {
  buffer_.push_back(character);
  spillIfFull();
  return *this;
}

void OutputFile::spillIfFull() {
  if (buffer_.size() >= kBlockSize) flush();
}

void OutputFile::flush() {
  if (stream_.is_open() && !buffer_.empty()) {
    stream_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    stream_.flush();
  }
  buffer_.clear();
}

void OutputFile::close() {
  flush();
  if (stream_.is_open()) stream_.close();
}

void writeTextBlock(OutputFile& out, std::string_view text, std::size_t minLastPiece) {
  while (text.size() > kTextLine) {
    out << text.substr(0, kTextLine) << '\n';
    text.remove_prefix(kTextLine);
  }
  if (text.size() >= minLastPiece) out << text << '\n';
}

}  // namespace vorlyn
