// The web panel: plain HTML, CSS and JavaScript from gateway/panel, compiled into the program.
#pragma once

#include <httplib.h>

#include <cstddef>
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

}  // namespace vn::gateway
