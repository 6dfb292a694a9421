// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// Whole small files on POSIX: read, replaced durably, renamed, removed; the user's state
// directory; the running program.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "driver/platform/platform.h"

namespace vn::platform::native_files {

namespace {

constexpr mode_t kFileMode = 0664;
constexpr mode_t kDirectoryMode = 0700;

// write may take only part of the buffer, so the loop continues from `done`; EINTR retries, while
// an error or a zero count returns false and leaves a partial file.
bool WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += std::size_t(n);
  }
  return true;
}

// Examples: "/a/b" gives "/a", "/f" gives "/", "f" gives "."; ReplaceDurably opens this directory
// to fsync the rename.
std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Each missing directory of `dir` made, the last with `mode`.
bool MakeDirectories(const std::string& dir) {
  // Tries each prefix that ends before a '/', then the whole path: "/x/y" tries "/x", then "/x/y".
  // EEXIST is accepted even for a plain file, so the final stat checks for a directory.
  for (std::size_t i = 1; i <= dir.size(); ++i) {
    if (i != dir.size() && dir[i] != '/') continue;
    const std::string part = dir.substr(0, i);
    if (::mkdir(part.c_str(), kDirectoryMode) != 0 && errno != EEXIST) return false;
  }
  struct stat st {};
  return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

bool ReadWhole(const std::string& path, std::string* bytes) {
  // O_NOFOLLOW refuses a symlink and O_NONBLOCK keeps a FIFO from blocking the open; fstat then
  // rejects anything that is not a regular file.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  // Cleared only after the checks pass, so an open failure leaves the caller's string untouched; a
  // later read error returns false with part of the file in it.
  bytes->clear();
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    bytes->append(buffer, std::size_t(n));
  }
  ::close(fd);
  return true;
}

bool ReplaceDurably(const std::string& path, const std::string& bytes) {
  const std::string temporary = path + ".tmp";
  ::unlink(temporary.c_str());
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kFileMode);
  if (fd < 0) return false;
  fchmod(fd, kFileMode);
  const bool written = WriteAll(fd, bytes) && ::fsync(fd) == 0;
  // close is checked as well, since a write error can show up only there; on any failure the
  // temporary is unlinked and `path` keeps its old content.
  if (::close(fd) != 0 || !written || ::rename(temporary.c_str(), path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  // The rename is on the disk only once the directory is.
  const int dir = ::open(DirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // The rename has already happened here, so false means the new content is in place but its
  // durability is not confirmed.
  if (dir < 0) return false;
  const bool synced = ::fsync(dir) == 0;
  ::close(dir);
  return synced;
}

bool Rename(const std::string& from, const std::string& to) { return ::rename(from.c_str(), to.c_str()) == 0; }

// A file that is already missing counts as removed.
bool Remove(const std::string& path) { return ::unlink(path.c_str()) == 0 || errno == ENOENT; }

std::string StateDirectory(bool create) {
  std::string base;
  // Only absolute paths are taken: a relative XDG_STATE_HOME falls through to HOME, and without
  // either there is no directory.
  if (const char* state = std::getenv("XDG_STATE_HOME"); state && state[0] == '/') {
    base = state;
  } else if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
    base = std::string(home) + "/.local/state";
  } else {
    return {};
  }
  const std::string dir = base + "/vellnorda";
  struct stat st {};
  const bool exists = ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  if (!exists && (!create || !MakeDirectories(dir))) return {};
  return dir + "/";
}

std::string ProgramPath() {
  char buffer[PATH_MAX];
  // One byte is kept back, and the length comes from n because readlink writes no terminator.
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return {};
  return std::string(buffer, std::size_t(n));
}

long long ProcessId() { return static_cast<long long>(::getpid()); }

}  // namespace vn::platform::native_files
