// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// Whole small files on Windows: read, replaced durably, renamed, removed; the user's state
// directory; the running program.
#include <windows.h>

#include <cstdlib>
#include <string>

#include "driver/platform/platform.h"

namespace vn::platform::native_files {

bool ReadWhole(const std::string& path, std::string* bytes) {
  // The sharing flags let other processes keep writing, renaming or deleting the file while it is
  // read.
  const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  // Only disk files are read, and bytes is cleared only after this check passes.
  if (GetFileType(file) != FILE_TYPE_DISK) {
    CloseHandle(file);
    return false;
  }
  bytes->clear();
  char buffer[4096];
  DWORD n = 0;
  bool ok = true;
  while ((ok = ReadFile(file, buffer, sizeof buffer, &n, nullptr) != 0) && n > 0) bytes->append(buffer, n);
  CloseHandle(file);
  return ok;
}

// Writes path + ".tmp" exclusively, flushes it to disk, then moves it over path. On any failure
// the temporary file is deleted and path keeps its old content.
bool ReplaceDurably(const std::string& path, const std::string& bytes) {
  const std::string temporary = path + ".tmp";
  const HANDLE file =
      CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok = WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr) && written == bytes.size() &&
                  FlushFileBuffers(file);
  CloseHandle(file);
  if (!ok || !MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    DeleteFileA(temporary.c_str());
    return false;
  }
  return true;
}

bool Rename(const std::string& from, const std::string& to) {
  // An existing target is replaced, and the call returns only once the move is on disk.
  return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool Remove(const std::string& path) {
  // A file that is already missing counts as removed, so removing twice succeeds.
  return DeleteFileA(path.c_str()) != 0 || GetLastError() == ERROR_FILE_NOT_FOUND;
}

// Returns empty when LOCALAPPDATA is unset or empty, or when the directory is absent and create is
// false or creation fails. ERROR_ALREADY_EXISTS covers another process creating the directory at
// the same moment.
std::string StateDirectory(bool create) {
  const char* local = std::getenv("LOCALAPPDATA");
  if (!local || !local[0]) return {};
  const std::string dir = std::string(local) + "\\VellNorda";
  const DWORD attributes = GetFileAttributesA(dir.c_str());
  const bool exists = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (!exists && (!create || (!CreateDirectoryA(dir.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)))
    return {};
  // The trailing separator lets callers append a file name directly.
  return dir + "\\";
}

std::string ProgramPath() {
  char buffer[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
  // A result that fills the buffer means the path was truncated, so it is rejected.
  if (n == 0 || n >= sizeof buffer) return {};
  return std::string(buffer, n);
}

long long ProcessId() { return static_cast<long long>(GetCurrentProcessId()); }

}  // namespace vn::platform::native_files
