#include "driver/platform/platform.h"

namespace vn::platform {

namespace {
Platform g_installed{};
bool g_has_installed = false;
}  // namespace

Platform& Current() { return g_has_installed ? g_installed : Native(); }

void Install(const Platform* platform) {
  g_has_installed = platform != nullptr;
  if (platform) g_installed = *platform;
}

}  // namespace vn::platform
