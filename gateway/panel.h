// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// The web panel: plain HTML, CSS and JavaScript from gateway/panel, compiled into the program.
#pragma once

#include <httplib.h>

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "service.h"

namespace vn::gateway {

struct PanelFile {
  const char* path;  // "/index.html"
  const unsigned char* data;
  size_t size;
};
const std::vector<PanelFile>& PanelFiles();

// The path of one of the panel's files, served to anyone (they hold no data).
bool IsPanelFile(const std::string& path);

// GET / and the panel's files; GET /registers/{id}/tape for the built-in registers' paper tapes
// (`tapes`: register name to its tape file).
void InstallPanel(httplib::Server& server, Service& service, std::map<std::string, std::string> tapes);

// A built-in register's keys, as its tape window has them: name to its control line, and the
// call that sends a control line to a register (false when it does not take it).
using PressKey = std::function<bool(const std::string& control_line)>;
const std::map<std::string, std::string>& RegisterKeys();

// POST /registers/{id}/keys for the built-in registers (`keys`: register name to the call that
// presses a key there); installed before the API, whose print route would take the path.
void InstallKeys(httplib::Server& server, Service& service, std::map<std::string, PressKey> keys);

}  // namespace vn::gateway
