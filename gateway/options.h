// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// The command line and the configuration file (INI: a [gateway] section and one [register ID]
// section per register with `device = PATH`); the command line wins.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "service.h"

namespace vn::gateway {

struct Options {
  std::string host = "127.0.0.1";
  int port = 8417;
  std::string state_dir;
  std::string config;
  std::string token_file;
  std::vector<std::string> cors_origins;
  std::vector<std::string> host_names;  // what the Host header may name besides the loopback names
  std::vector<RegisterConfig> registers;
  std::map<std::string, std::string> password_files;  // register: the file of its password
  int max_connections = 512;
  int max_client_connections = 128;
  int emulators = 0;
  bool discover = false;
  int retention_days = 30;
  int wait_seconds = 120;     // how long a synchronous request waits for its job
  int watchdog_seconds = 90;  // a worker silent this long during a job is killed and restarted
};

extern const char kUsage[];

// Parses argv (after the program name); false with a message on an error. `*help` for --help.
bool ParseOptions(int argc, char** argv, Options* options, bool* help, std::string* error);

// A loopback address by its parsed value (127.0.0.0/8, ::1, ::ffff:127.x.y.z) or "localhost".
bool IsLoopback(const std::string& host);

// A secret file's one line (a final line end dropped): no space, control character or second line,
// at least `min_chars` long.
bool ReadOneLine(const std::string& path, size_t min_chars, std::string* line, std::string* error);

}  // namespace vn::gateway
