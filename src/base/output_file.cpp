#include "base/output_file.h"

#include <filesystem>
#include <unistd.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <cstring>
#include <mutex>
#include <optional>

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

// The temporaries of writeFileInPlace: NAME.partial-HOST-PID-COUNT, beside NAME. The host
// tells apart processes of one pid on the hosts that share a file system, the count the
// writes of one process.
constexpr std::string_view kPartial = ".partial-";

// When this process started; a temporary another host last wrote before then, by this margin
// for clocks that differ between hosts, belongs to a write that ended without its rename.
const std::filesystem::file_time_type processStart = std::filesystem::file_time_type::clock::now();
constexpr std::chrono::minutes kClockMargin{1};

std::atomic<std::uint64_t> temporaryCount{0};

// The host's name, with every character but letters, digits, '.' and '-' as '_'.
const std::string& hostName() {
  static const std::string name = [] {
    char text[256] = {};
    std::string host =
        ::gethostname(text, sizeof text - 1) == 0 && text[0] != '\0' ? text : "localhost";
    for (char& c : host) {
      const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                         (c >= '0' && c <= '9') || c == '.' || c == '-';
      if (!plain) c = '_';
    }
    return host;
  }();
  return name;
}

bool allDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

struct TemporaryOwner {
  std::string_view host;
  pid_t pid = 0;
};

// Who wrote `name`, when it is a temporary of the file `target` (the name without folder);
// nothing for any other name.
std::optional<TemporaryOwner> temporaryOwner(std::string_view name, std::string_view target) {
  if (!name.starts_with(target) || !name.substr(target.size()).starts_with(kPartial)) return {};
  const std::string_view rest = name.substr(target.size() + kPartial.size());
  const std::size_t countDash = rest.rfind('-');
  if (countDash == std::string_view::npos || !allDigits(rest.substr(countDash + 1))) return {};
  const std::size_t pidDash = rest.rfind('-', countDash == 0 ? 0 : countDash - 1);
  if (pidDash == std::string_view::npos || pidDash == 0) return {};
  const std::string_view pidText = rest.substr(pidDash + 1, countDash - pidDash - 1);
  long long pid = 0;
  if (!allDigits(pidText) ||
      std::from_chars(pidText.data(), pidText.data() + pidText.size(), pid).ec != std::errc() ||
      pid < 1 || pid > INT_MAX) {
    return {};
  }
  const std::string_view host = rest.substr(0, pidDash);
  if (host.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-") !=
      std::string_view::npos) {
    return {};
  }
  return TemporaryOwner{host, static_cast<pid_t>(pid)};
}

// Removes the temporaries of `path` that killed writes left: those of this host whose process
// is gone, and those of other hosts last written before this process started. Only regular
// files of exactly the temporaries' pattern for this very name are looked at; one that cannot
// be looked at or removed stays.
void removeLeftTemporaries(const std::string& path) {
  namespace fs = std::filesystem;
  const fs::path target(path);
  const std::string name = target.filename().string();
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  std::error_code error;
  fs::directory_iterator entries(folder, fs::directory_options::skip_permission_denied, error);
  for (const fs::directory_iterator end; !error && entries != end; entries.increment(error)) {
    const fs::directory_entry& entry = *entries;
    const std::string entryName = entry.path().filename().string();
    const std::optional<TemporaryOwner> owner = temporaryOwner(entryName, name);
    std::error_code ignored;
    if (!owner || entry.symlink_status(ignored).type() != fs::file_type::regular) continue;
    bool left = false;
    if (owner->host == hostName()) {
      left = owner->pid != ::getpid() && ::kill(owner->pid, 0) != 0 && errno == ESRCH;
    } else {
      const fs::file_time_type written = entry.last_write_time(ignored);
      left = !ignored && written < processStart - kClockMargin;
    }
    if (left) fs::remove(entry.path(), ignored);
  }
}

}  // namespace

void writeFileInPlace(const std::string& path, std::string_view content) {
  removeLeftTemporaries(path);
  const std::string partial = path + std::string(kPartial) + hostName() + "-" +
                              std::to_string(::getpid()) + "-" +
                              std::to_string(temporaryCount.fetch_add(1));
  std::error_code error;
  try {
    OutputFile file(partial);
    file << content;
    file.close();
  } catch (...) {
    std::filesystem::remove(partial, error);
    throw;
  }
  std::filesystem::rename(partial, path, error);
  if (error) {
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
      const int reason = written < 0 ? errno : ENOSPC;
      ::close(descriptor_);
      descriptor_ = -1;
      buffer_.clear();
      fail("", failureText("write", path_, reason));
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
}

OutputFile& OutputFile::operator<<(std::string_view text) {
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
  descriptor_ = -1;
  // The descriptor is gone after close whatever it returns; an interrupted close lost nothing.
  if (::close(descriptor) != 0 && errno != EINTR) fail("", failureText("write", path_, errno));
}

void writeTextBlock(OutputFile& out, std::string_view text, std::size_t minLastPiece) {
  while (text.size() > kTextLine) {
    out << text.substr(0, kTextLine) << '\n';
    text.remove_prefix(kTextLine);
  }
  if (text.size() >= minLastPiece) out << text << '\n';
}

}  // namespace vorlyn
