// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// Writes the code tables of docs/errors.md from the driver's own tables, or checks that the
// committed file holds exactly them.
//   errors_md --check docs/errors.md    exit 1 and a diff hint when a table differs
//   errors_md --write docs/errors.md    rewrite the generated blocks in place
// A generated block lies between "<!-- generated: NAME -->" and "<!-- end: NAME -->".
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "driver/core/errors.h"
#include "cp1251.h"

namespace {

constexpr int kLastDriverCode = 100;  // the driver table ends at 96; a few beyond show the fallback
constexpr int kLastLinkCode = 61;

std::string Utf8(const char* cp1251) { return vn::cp1251::ToUtf8(cp1251); }

bool HasOwnText(int code) {
  std::string text = Utf8(vn::ErrorMessage(code));
  return text.rfind("Сообщение для ошибки не определено (", 0) != 0;
}

std::string DriverCodes() {
  std::ostringstream out;
  out << "| Code | Message (`GetErrorMsg`) |\n|---:|---|\n";
  for (int code = 0; code <= kLastDriverCode; ++code)
    if (HasOwnText(code)) out << "| " << code << " | " << Utf8(vn::ErrorMessage(code)) << " |\n";
  std::string undefined = Utf8(vn::ErrorMessage(-1));
  undefined.replace(undefined.find("-1"), 2, "N");
  out << "| any other N | " << undefined << " |\n";
  return out.str();
}

std::string LinkCodes() {
  std::ostringstream out;
  out << "| Link code | Link text (in the log) | Driver code | Host sees (`GetErrorMsg`) |\n|---:|---|---:|---|\n";
  for (int code = 0; code <= kLastLinkCode; ++code) {
    const int driver = vn::DriverCodeForLink(code);
    out << "| " << code << " | " << Utf8(vn::LinkErrorText(code)) << " | " << driver << " | "
        << Utf8(vn::ErrorMessage(driver)) << " |\n";
  }
  out << "| negative or above " << kLastLinkCode << " | " << Utf8(vn::LinkErrorText(kLastLinkCode + 1)) << " | "
      << vn::DriverCodeForLink(kLastLinkCode + 1) << " | "
      << Utf8(vn::ErrorMessage(vn::DriverCodeForLink(kLastLinkCode + 1))) << " |\n";
  return out.str();
}

// Replaces the body of block `name` in `doc`; false when the markers are missing.
bool Fill(std::string& doc, const std::string& name, const std::string& body) {
  const std::string begin = "<!-- generated: " + name + " -->\n", end = "<!-- end: " + name + " -->";
  const auto b = doc.find(begin);
  const auto e = doc.find(end);
  if (b == std::string::npos || e == std::string::npos || e < b) return false;
  doc.replace(b + begin.size(), e - b - begin.size(), body);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || (std::string(argv[1]) != "--check" && std::string(argv[1]) != "--write")) {
    std::fprintf(stderr, "usage: errors_md --check|--write docs/errors.md\n");
    return 2;
  }
  std::ifstream in(argv[2], std::ios::binary);
  std::stringstream buf;
  buf << in.rdbuf();
  const std::string committed = buf.str();
  std::string doc = committed;
  if (!Fill(doc, "driver-codes", DriverCodes()) || !Fill(doc, "link-codes", LinkCodes())) {
    std::fprintf(stderr, "%s: the generated blocks' markers are missing\n", argv[2]);
    return 1;
  }
  if (std::string(argv[1]) == "--write") {
    std::ofstream(argv[2], std::ios::binary) << doc;
    return 0;
  }
  if (doc != committed) {
    std::cout << "docs/errors.md differs from the driver's tables; regenerate it:\n"
                 "  cmake --build build/default --target docs_errors\nexpected:\n"
              << doc;
    return 1;
  }
  std::cout << "docs/errors.md holds the driver's tables\n";
  return 0;
}
