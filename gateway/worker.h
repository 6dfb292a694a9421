// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// The worker process: one register, one job at a time. It loads the driver library, connects to
// its device and answers the parent's JSON lines on descriptor 3:
//   {"op":"connect"} {"op":"status"} {"op":"counters","kind":K} {"op":"run","kind":K,"args":{...}}
//   {"op":"cancel"}
// A run streams {"event":"progress","percent":N} and {"event":"prompt","text":T} lines before its
// reply; every reply carries "reply":true.
#pragma once

#include <string>

namespace vn::gateway {

int WorkerMain(const std::string& register_id, const std::string& device, const std::string& log_dir);

}  // namespace vn::gateway
