# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The VellNorda developers
# Dependencies of the Windows build. Debian ships no mingw build of tinyxml2: `./do setup` fetches
# Debian's tinyxml2 source package into third_party/ (outside build/, git-ignored) and the DLL
# compiles tinyxml2.cpp itself.
set(VELLNORDA_TINYXML2_DIR "${PROJECT_SOURCE_DIR}/third_party/tinyxml2" CACHE PATH
    "tinyxml2 sources (tinyxml2.cpp, tinyxml2.h) for the Windows build")
if(NOT EXISTS "${VELLNORDA_TINYXML2_DIR}/tinyxml2.cpp")
  message(FATAL_ERROR "tinyxml2 sources not found in ${VELLNORDA_TINYXML2_DIR}: run ./do setup")
endif()
add_library(vellnorda_tinyxml2 STATIC "${VELLNORDA_TINYXML2_DIR}/tinyxml2.cpp")
target_include_directories(vellnorda_tinyxml2 SYSTEM PUBLIC "${VELLNORDA_TINYXML2_DIR}")
target_compile_options(vellnorda_tinyxml2 PRIVATE -w)
add_library(PkgConfig::TINYXML2 ALIAS vellnorda_tinyxml2)

# Everything links statically: the DLL and the test program need only system DLLs.
add_link_options(-static -static-libgcc -static-libstdc++)
