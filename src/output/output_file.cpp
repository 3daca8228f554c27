/*
 * Appended text gathers in buffer_ and reaches the descriptor through writeAll, either when a
 * block is full or on flush and close. A descriptor_ of -1 marks a file that is closed or has
 * failed; text appended after that is dropped. Failures leave through fail(), except in the
 * destructor, which stores the first one in pendingFailure under a mutex.
 */
#include "output/output_file.h"

#include <filesystem>
#include <unistd.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "base/fatal.h"

namespace vorlyn {
namespace {

constexpr std::size_t kBlockSize = std::size_t{1} << 20;
constexpr std::size_t kTextLine = 80;

std::mutex pendingFailureMutex;
std::string pendingFailure;

std::string failureText(const char* what, const std::string& path, int reason) {
  return std::string("ERROR: cannot ") + what + " " + path + ": " + std::strerror(reason);
}

}  // namespace

void writeFileInPlace(const std::string& path, std::string_view content) {
  const std::string partial = path + ".partial-" + std::to_string(::getpid());
  OutputFile file(partial);
  file << content;
  // Closing first makes a write failure surface before the rename can touch path.
  file.close();
  std::error_code error;
  std::filesystem::rename(partial, path, error);
  if (error) {
    // Taken now because the remove below overwrites error.
    const std::string reason = error.message();
    std::filesystem::remove(partial, error);
    fail("", "ERROR: cannot write " + path + ": " + reason);
  }
}

std::string pendingWriteFailure() {
  const std::lock_guard<std::mutex> lock(pendingFailureMutex);
  return pendingFailure;
}

OutputFile::OutputFile(const std::string& path)
    : path_(path),
      descriptor_(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)) {
  if (descriptor_ < 0) fail("", failureText("create", path_, errno));
  // Spilling follows the append, so the buffer can pass a block; the spare 160 characters spare
  // short appends a reallocation.
  buffer_.reserve(kBlockSize + kTextLine * 2);
}

OutputFile::~OutputFile() {
  if (descriptor_ < 0) return;
  try {
    close();
  } catch (const FatalError& error) {
    const std::lock_guard<std::mutex> lock(pendingFailureMutex);
    if (pendingFailure.empty()) pendingFailure = error.diagnostic;
  }
}

void OutputFile::writeAll(const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(descriptor_, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      // A write that returns 0 sets no errno, so a full disk is reported.
      const int reason = written < 0 ? errno : ENOSPC;
      ::close(descriptor_);
      // Keeps the destructor from writing or closing again after the failure.
      descriptor_ = -1;
      buffer_.clear();
      fail("", failureText("write", path_, reason));
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
}

OutputFile& OutputFile::operator<<(std::string_view text) {
  // Large text skips the buffer, which is flushed first to keep the order.
  if (text.size() >= kBlockSize) {
    flush();
    if (descriptor_ >= 0) writeAll(text.data(), text.size());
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
  if (descriptor_ >= 0 && !buffer_.empty()) writeAll(buffer_.data(), buffer_.size());
  buffer_.clear();
}

void OutputFile::close() {
  flush();
  if (descriptor_ < 0) return;
  const int descriptor = descriptor_;
  // Reset before closing, so that a failure thrown below cannot lead to a second close of a number
  // the system may have reused.
  descriptor_ = -1;
  // The descriptor is gone after close whatever it returns; an interrupted close lost nothing.
  if (::close(descriptor) != 0 && errno != EINTR) fail("", failureText("write", path_, errno));
}

void writeTextBlock(OutputFile& out, std::string_view text, std::size_t minLastPiece) {
  // With 161 characters and minLastPiece 2, two full lines are written and the last character is
  // dropped.
  while (text.size() > kTextLine) {
    out << text.substr(0, kTextLine) << '\n';
    text.remove_prefix(kTextLine);
  }
  if (text.size() >= minLastPiece) out << text << '\n';
}

}  // namespace vorlyn
