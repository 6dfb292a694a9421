// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
#include "driver/platform/platform.h"

namespace vn::platform {

namespace {
// A copy of the struct the caller passed; the pointers in it still name the caller's clock, ports,
// files, pump and dialog, so those objects must outlive the installation.
Platform g_installed{};
bool g_has_installed = false;
}  // namespace

// After Install(nullptr) the flag is false and Native() is returned again; the old copy stays in
// g_installed but is not read.
Platform& Current() { return g_has_installed ? g_installed : Native(); }

bool Files::ReadWhole(const std::string& path, std::string* bytes) { return native_files::ReadWhole(path, bytes); }
bool Files::ReplaceDurably(const std::string& path, const std::string& bytes) {
  return native_files::ReplaceDurably(path, bytes);
}
bool Files::Rename(const std::string& from, const std::string& to) { return native_files::Rename(from, to); }
bool Files::Remove(const std::string& path) { return native_files::Remove(path); }
std::string Files::StateDirectory(bool create) { return native_files::StateDirectory(create); }
std::string Files::ProgramPath() { return native_files::ProgramPath(); }
long long Files::ProcessId() { return native_files::ProcessId(); }

void Install(const Platform* platform) {
  g_has_installed = platform != nullptr;
  if (platform) g_installed = *platform;
}

}  // namespace vn::platform
