// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// The driver object's life and the library's version text.
#include "driver/core/driver.h"

#include <string>

#include "driver/platform/platform.h"

namespace vn {

namespace {
// Function-local so the library's load hook may fill it before other statics are constructed.
std::string& VersionText() {
  static std::string text;
  return text;
}
}  // namespace

const std::string& LibraryVersion() { return VersionText(); }
void LoadLibraryVersion() { VersionText() = platform::OwnVersion(); }

TNordaVell::TNordaVell() = default;
TNordaVell::~TNordaVell() = default;  // the port object restores the device's settings

TNordaVell& Driver() {
  static TNordaVell driver;
  return driver;
}

}  // namespace vn
