# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The VellNorda developers
# Writes the web panel's files into a C++ source as byte arrays: cmake -DOUT=file.cpp -DFILES="a;b" -P this.
set(body "// Generated from gateway/panel at build time.\n#include \"panel.h\"\n\nnamespace vn::gateway {\nnamespace {\n")
set(table "")
set(i 0)
foreach(f IN LISTS FILES)
  get_filename_component(name ${f} NAME)
  file(READ ${f} hex HEX)
  string(LENGTH "${hex}" n)
  math(EXPR size "${n} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND body "const unsigned char f${i}[] = {${bytes}0};\n")
  string(APPEND table "    {\"/${name}\", f${i}, ${size}},\n")
  math(EXPR i "${i} + 1")
endforeach()
string(APPEND body "}  // namespace\n\nconst std::vector<PanelFile>& PanelFiles() {\n  static const std::vector<PanelFile> files = {\n${table}  };\n  return files;\n}\n\n}  // namespace vn::gateway\n")
file(WRITE ${OUT}.tmp "${body}")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
