// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
#include "driver/core/codes.h"
#include "driver/interface/guard.h"

#include <cxxabi.h>

#include <cstdlib>
#include <exception>
#include <string>
#include <typeinfo>

#include "driver/core/errors.h"
#include "cp1251.h"

namespace vn {

namespace {

constexpr int kDriverException = code::kUnknownError;

std::string TypeName(const std::type_info& type) {
  int status = 0;
  char* readable = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string name = status == 0 && readable ? readable : type.name();
  std::free(readable);
  return name;
}

}  // namespace

void ReportDriverException(std::string_view export_name) noexcept {
  TNordaVell& driver = Driver();
  try {
    std::string what;
    try {
      throw;
    } catch (const std::exception& e) {
      what = TypeName(typeid(e)) + " (" + e.what() + ")";
    } catch (...) {
      what = "неизвестного типа"_cp.str();
    }
    SetError(driver, kDriverException, std::string(export_name) + ": исключение драйвера "_cp.str() + what);
  } catch (...) {
    // Not even the report could be made (no memory): the code alone tells the host.
    driver.ErrorCode = kDriverException;
  }
}

}  // namespace vn
