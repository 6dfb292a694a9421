// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
#include "discover.h"

#include <glob.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include "VellNorda02MK.h"
#include "cp1251.h"
#include "log.h"

namespace vn::gateway {

// Known devices are resolved first, so a symlink to one of them is never probed.
std::vector<RegisterConfig> Discover(const std::vector<RegisterConfig>& known) {
  std::vector<std::string> patterns = {"/dev/ttyUSB*", "/dev/ttyACM*", "/dev/ttyS*"};
  // VELLNORDA_PORTS names a directory whose entries are probed after the standard patterns.
  if (const char* ports = std::getenv("VELLNORDA_PORTS"); ports && *ports)
    patterns.push_back(std::string(ports) + "/*");
  std::set<std::string> seen;  // real paths: a symlink and its target are one device
  std::set<int> numbers;
  for (const auto& r : known) {
    std::error_code ec;
    seen.insert(std::filesystem::weakly_canonical(r.device, ec).string());
  }
  std::vector<RegisterConfig> found;
  for (const auto& pattern : patterns) {
    glob_t g{};
    if (glob(pattern.c_str(), 0, nullptr, &g) == 0) {
      for (size_t i = 0; i < g.gl_pathc; ++i) {
        const std::string path = g.gl_pathv[i];
        std::error_code ec;
        const std::string real = std::filesystem::weakly_canonical(path, ec).string();
        // A path already seen, known or found, is skipped.
        if (!seen.insert(real).second) continue;
        VellNordaDeviceInfo info{};
        info.size = sizeof info;
        if (!VellNordaProbeDevice(path.c_str(), &info)) continue;
        // Two paths answering with one factory number are one register; only the first is kept.
        if (!numbers.insert(info.factoryNumber).second) continue;
        Log("info", "register-found",
            {{"device", path},
             {"model", vn::cp1251::ToUtf8(info.model)},
             {"factoryNumber", std::to_string(info.factoryNumber)}});
        found.push_back({std::to_string(info.factoryNumber), path});
      }
    }
    // globfree runs after every glob call, whether or not it matched.
    globfree(&g);
  }
  return found;
}

}  // namespace vn::gateway
