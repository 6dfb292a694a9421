// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// Validation of request bodies before anything is queued: every field known, of its type, in its
// range, every text with a cp1251 form; the first fault is named with its JSON path.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace vn::gateway {

struct Invalid {
  std::string field;   // "items[2].price"
  std::string detail;  // what is wrong, for a person
};

// The job's arguments as the worker takes them, or the fault. `kind` is the path's last part:
// receipt deposit withdraw x-report z-report lines drawer display. `register_password`: the
// register's configured password ("" when none), for an X report or the drawer without one.
std::optional<Invalid> ValidateJob(const std::string& kind, const nlohmann::json& body,
                                   const std::string& register_password, nlohmann::json* args);

bool IsPrintKind(const std::string& kind);

// Limits, named once; the documentation quotes them.
constexpr double kMaxAmount = 21474836.47;  // roubles: 2^31-1 kopecks
constexpr double kMaxQuantity = 99999.999;
constexpr int kMaxItems = 100;
constexpr size_t kMaxNameChars = 128;
constexpr size_t kMaxHeaderChars = 256;
constexpr size_t kMaxLineChars = 128;
constexpr int kMaxLines = 50;
constexpr size_t kMaxPasswordChars = 32;
constexpr size_t kMaxDisplayChars = 16;  // one cp1251 byte each: the display's width

}  // namespace vn::gateway
