# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The VellNorda developers
# The Windows kit: import libraries made from the header's declarations, for MinGW by the
# mingw-w64 dlltool (libVellNorda02MK.dll.a) and for Microsoft's linker by llvm-dlltool
# (VellNorda02MK.lib, the short import format that a /SAFESEH link accepts), and (target
# windows_zip) a zip with the DLLs and vellnorda.exe of the win32 and win64 presets, the header,
# the module-definition files, the import libraries, the licence and the examples.
find_program(VN_DLLTOOL_X86 i686-w64-mingw32-dlltool)
find_program(VN_DLLTOOL_X64 x86_64-w64-mingw32-dlltool)
find_program(VN_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14)
if(NOT VN_DLLTOOL_X86 OR NOT VN_DLLTOOL_X64 OR NOT VN_LLVM_DLLTOOL)
  message(STATUS "mingw-w64 dlltool or llvm-dlltool not found: no Windows import libraries and no windows_zip target")
  return()
endif()
if(NOT Python3_EXECUTABLE)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
endif()

set(VN_WINDOWS_DIR ${PROJECT_BINARY_DIR}/windows)
set(VN_WINDOWS_ZIP ${PROJECT_BINARY_DIR}/VellNorda02MK-${PROJECT_VERSION}-windows.zip)
set(_dll_def ${PROJECT_SOURCE_DIR}/driver/interface/win32/VellNorda02MK.def)
set(_defs ${VN_WINDOWS_DIR}/VellNorda02MK-x86.def ${VN_WINDOWS_DIR}/VellNorda02MK-x64.def)
set(_msvc_defs ${VN_WINDOWS_DIR}/msvc/VellNorda02MK-x86.def ${VN_WINDOWS_DIR}/msvc/VellNorda02MK-x64.def)
add_custom_command(OUTPUT ${_defs} ${_msvc_defs}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${VN_WINDOWS_DIR}/x86 ${VN_WINDOWS_DIR}/x64 ${VN_WINDOWS_DIR}/msvc
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/cmake/import_defs.py ${PROJECT_SOURCE_DIR}/include/VellNorda02MK.h
          ${_defs} ${_dll_def} ${_msvc_defs}
  DEPENDS ${PROJECT_SOURCE_DIR}/include/VellNorda02MK.h ${PROJECT_SOURCE_DIR}/cmake/import_defs.py ${_dll_def} VERBATIM)
set(_libs)
foreach(_arch x86 x64)
  set(_tool ${VN_DLLTOOL_X86})
  set(_kill -k)
  set(_machine i386)
  if(_arch STREQUAL x64)
    set(_tool ${VN_DLLTOOL_X64})
    set(_kill)
    set(_machine i386:x86-64)
  endif()
  add_custom_command(OUTPUT ${VN_WINDOWS_DIR}/${_arch}/libVellNorda02MK.dll.a
    COMMAND ${_tool} ${_kill} -d ${VN_WINDOWS_DIR}/VellNorda02MK-${_arch}.def -D VellNorda02MK.dll
            -l ${VN_WINDOWS_DIR}/${_arch}/libVellNorda02MK.dll.a
    DEPENDS ${VN_WINDOWS_DIR}/VellNorda02MK-${_arch}.def VERBATIM)
  add_custom_command(OUTPUT ${VN_WINDOWS_DIR}/${_arch}/VellNorda02MK.lib
    COMMAND ${VN_LLVM_DLLTOOL} -m ${_machine} ${_kill} -d ${VN_WINDOWS_DIR}/msvc/VellNorda02MK-${_arch}.def
            -D VellNorda02MK.dll -l ${VN_WINDOWS_DIR}/${_arch}/VellNorda02MK.lib
    DEPENDS ${VN_WINDOWS_DIR}/msvc/VellNorda02MK-${_arch}.def VERBATIM)
  list(APPEND _libs ${VN_WINDOWS_DIR}/${_arch}/libVellNorda02MK.dll.a ${VN_WINDOWS_DIR}/${_arch}/VellNorda02MK.lib)
endforeach()
add_custom_target(windows_import_libraries ALL DEPENDS ${_libs})

# The DLLs come from the Windows presets' trees (cmake --build --preset win32 / win64).
add_custom_target(windows_zip
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/cmake/windows_zip.py ${VN_WINDOWS_ZIP} ${PROJECT_SOURCE_DIR}
          ${VN_WINDOWS_DIR}
  DEPENDS windows_import_libraries
  COMMENT "Packing ${VN_WINDOWS_ZIP}" VERBATIM)
