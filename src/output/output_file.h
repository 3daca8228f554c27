// Buffered writing of the output files: every file collects its text in memory and hands it to
// the system in large blocks, so that writing stays linear however many short lines there are.
// The byte content is exactly what the calls append, in their order.
#pragma once

#include <concepts>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>

#include "base/decimal.h"

namespace vorlyn {

class OutputFile {
 public:
  OutputFile() = default;
  // Creates the file anew; a file that cannot be created swallows what is written to it.
  explicit OutputFile(const std::string& path);
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  bool isOpen() const { return stream_.is_open(); }

  OutputFile& operator<<(std::string_view text);
  OutputFile& operator<<(char character);
  template <std::integral Number>
  OutputFile& operator<<(Number value) {
    if constexpr (std::is_signed_v<Number>) {
      appendNumber(buffer_, static_cast<std::int64_t>(value));
    } else {
      appendNumber(buffer_, static_cast<std::uint64_t>(value));
    }
    spillIfFull();
    return *this;
  }

  // Hands everything written so far to the file (for files another process reads at once).
  void flush();
  void close();

 private:
  void spillIfFull();

  std::ofstream stream_;
  std::string buffer_;
};

// A genome-derived text in lines of 80 characters, the last line holding the rest: a text of
// exactly 80 characters is one line, an empty text one empty line. A last piece shorter than
// minLastPiece is left out (the uncovered-stretches file skips pieces of fewer than 2).
void writeTextBlock(OutputFile& out, std::string_view text, std::size_t minLastPiece = 0);

}  // namespace vorlyn
