# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The VellNorda developers
# Install rules, one component per Debian package (cmake/debian_packages.cmake):
#   library      libVellNorda02MK.so.1                                   -> libvellnorda02mk1
#   development  header, libVellNorda02MK.so, pkg-config, CMake package,
#                examples, the Pascal unit, the programming documentation -> libvellnorda02mk-dev
#   tools        vellnorda, vellnorda-emulator, man pages, documentation,
#                the udev rule example, shell completion                  -> vellnorda-tools
#   demo         VellNordaDemo (Qt 6), its man pages                      -> vellnorda-demo
#   gateway      vellnorda-gateway, its systemd unit, man pages, shell
#                completion, documentation                                -> vellnorda-gateway
#   python       the module vellnorda                                     -> python3-vellnorda
# `cmake --install build/default --prefix DIR` installs them all into one tree.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(VELLNORDA_PYTHON_DIR lib/python3/dist-packages CACHE STRING "where the Python module is installed, under the prefix")

# A stripped binary also loses the sections Debian's dh_strip removes (the compiler's .comment).
function(vellnorda_strip_notes path component)
  install(CODE "if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND objcopy --remove-section=.comment --remove-section=.note
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${path}\")
    endif()" COMPONENT ${component})
endfunction()

# Programs find the library beside them wherever the tree is unpacked ($ORIGIN). Installed under
# /usr (the Debian packages), the system's loader finds it and the programs carry no search path.
file(RELATIVE_PATH _vn_bin_to_lib "/prefix/${CMAKE_INSTALL_BINDIR}" "/prefix/${CMAKE_INSTALL_LIBDIR}")
foreach(_vn_program vellnorda vellnorda-emulator VellNordaDemo)
  if(TARGET ${_vn_program})
    set(_component tools)
    if(_vn_program STREQUAL VellNordaDemo)
      set(_component demo)
    endif()
    set_target_properties(${_vn_program} PROPERTIES INSTALL_RPATH "$ORIGIN/${_vn_bin_to_lib}")
    install(TARGETS ${_vn_program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${_component})
    vellnorda_strip_notes(${CMAKE_INSTALL_BINDIR}/${_vn_program} ${_component})
    install(CODE "if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
        file(RPATH_REMOVE FILE \"\$ENV{DESTDIR}/usr/${CMAKE_INSTALL_BINDIR}/${_vn_program}\")
      endif()" COMPONENT ${_component})
  endif()
endforeach()

# The register service and its systemd unit: a component of their own for the service's package.
if(TARGET vellnorda-gateway)
  set_target_properties(vellnorda-gateway PROPERTIES INSTALL_RPATH "$ORIGIN/${_vn_bin_to_lib}")
  install(TARGETS vellnorda-gateway RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT gateway)
  vellnorda_strip_notes(${CMAKE_INSTALL_BINDIR}/vellnorda-gateway gateway)
  install(CODE "if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
      file(RPATH_REMOVE FILE \"\$ENV{DESTDIR}/usr/${CMAKE_INSTALL_BINDIR}/vellnorda-gateway\")
    endif()" COMPONENT gateway)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/vellnorda-gateway.service
    DESTINATION lib/systemd/system COMPONENT gateway)
  install(FILES ${PROJECT_SOURCE_DIR}/docs/gateway.md ${PROJECT_SOURCE_DIR}/docs/gateway.openapi.yaml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vellnorda-gateway COMPONENT gateway)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/packaging/prometheus ${PROJECT_SOURCE_DIR}/packaging/grafana
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vellnorda-gateway COMPONENT gateway)
endif()

target_include_directories(VellNorda02MK INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
install(TARGETS VellNorda02MK EXPORT VellNorda02MKTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library NAMELINK_COMPONENT development)
vellnorda_strip_notes(${CMAKE_INSTALL_LIBDIR}/libVellNorda02MK.so.${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}
  library)
install(FILES ${PROJECT_SOURCE_DIR}/include/VellNorda02MK.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)

set(_vn_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/VellNorda02MK)
install(EXPORT VellNorda02MKTargets NAMESPACE VellNorda:: DESTINATION ${_vn_cmake_dir} COMPONENT development)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/VellNorda02MKConfig.cmake.in
  ${PROJECT_BINARY_DIR}/VellNorda02MKConfig.cmake INSTALL_DESTINATION ${_vn_cmake_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/VellNorda02MKConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/VellNorda02MKConfig.cmake ${PROJECT_BINARY_DIR}/VellNorda02MKConfigVersion.cmake
  DESTINATION ${_vn_cmake_dir} COMPONENT development)

# pkg-config: the prefix is the one installed to (/usr for the packages, DIR for
# `cmake --install --prefix DIR`), written when the file is installed; the rest is ${prefix}-relative.
set(VN_PC_PREFIX "%VN_PC_PREFIX%")
configure_file(${PROJECT_SOURCE_DIR}/cmake/vellnorda02mk.pc.in ${PROJECT_BINARY_DIR}/vellnorda02mk.pc.in @ONLY)
install(CODE "file(READ \"${PROJECT_BINARY_DIR}/vellnorda02mk.pc.in\" _pc)
    string(REPLACE \"%VN_PC_PREFIX%\" \"\${CMAKE_INSTALL_PREFIX}\" _pc \"\${_pc}\")
    set(_pc_file \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig/vellnorda02mk.pc\")
    message(STATUS \"Installing: \${_pc_file}\")
    file(WRITE \"\${_pc_file}\" \"\${_pc}\")" COMPONENT development)

# Documentation for an installed system: the READMEs of packaging/ instead of the repository's
# (which speaks of ./do and the source tree), the header named by its place in the Debian packages.
set(_vn_docs ${PROJECT_BINARY_DIR}/packaging/docs)
foreach(_vn_doc api errors deviations hardware log emulator cli)
  file(READ ${PROJECT_SOURCE_DIR}/docs/${_vn_doc}.md _text)
  string(REPLACE "](../include/VellNorda02MK.h)" "](/usr/${CMAKE_INSTALL_INCLUDEDIR}/VellNorda02MK.h)" _text "${_text}")
  file(WRITE ${_vn_docs}/${_vn_doc}.md.new "${_text}")
  configure_file(${_vn_docs}/${_vn_doc}.md.new ${_vn_docs}/${_vn_doc}.md COPYONLY)  # rewritten only when changed
endforeach()
set(_vn_doc_dev ${CMAKE_INSTALL_DATADIR}/doc/libvellnorda02mk-dev)
set(_vn_doc_tools ${CMAKE_INSTALL_DATADIR}/doc/vellnorda-tools)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/README.dev.md RENAME README.md DESTINATION ${_vn_doc_dev}
  COMPONENT development)
install(FILES ${_vn_docs}/api.md ${_vn_docs}/errors.md ${_vn_docs}/deviations.md ${_vn_docs}/hardware.md ${_vn_docs}/log.md
  DESTINATION ${_vn_doc_dev} COMPONENT development)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${_vn_doc_dev}/examples COMPONENT development)
install(FILES ${PROJECT_SOURCE_DIR}/bindings/pascal/VellNordaHeader.pas
  DESTINATION ${_vn_doc_dev}/pascal COMPONENT development)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/README.tools.md RENAME README.md DESTINATION ${_vn_doc_tools}
  COMPONENT tools)
install(FILES ${_vn_docs}/api.md ${_vn_docs}/errors.md ${_vn_docs}/deviations.md ${_vn_docs}/hardware.md ${_vn_docs}/log.md
  ${_vn_docs}/emulator.md ${_vn_docs}/cli.md ${PROJECT_SOURCE_DIR}/packaging/99-vellnorda.rules
  DESTINATION ${_vn_doc_tools} COMPONENT tools)

# Man pages, compressed: English in man1, Russian in ru/man1 (man picks by the locale).
set(_vn_pages tools:vellnorda.1 tools:vellnorda-emulator.1)
if(TARGET VellNordaDemo)
  list(APPEND _vn_pages demo:VellNordaDemo.1)
endif()
if(TARGET vellnorda-gateway)
  list(APPEND _vn_pages gateway:vellnorda-gateway.1)
endif()
foreach(_vn_entry ${_vn_pages})
  string(REPLACE ":" ";" _vn_entry ${_vn_entry})
  list(GET _vn_entry 0 _component)
  list(GET _vn_entry 1 _vn_page)
  foreach(_vn_lang en ru)
    set(_vn_src ${PROJECT_SOURCE_DIR}/packaging/man/${_vn_page})
    set(_vn_dest ${CMAKE_INSTALL_MANDIR}/man1)
    if(_vn_lang STREQUAL ru)
      set(_vn_src ${PROJECT_SOURCE_DIR}/packaging/man/ru/${_vn_page})
      set(_vn_dest ${CMAKE_INSTALL_MANDIR}/ru/man1)
    endif()
    vellnorda_gzip(${_vn_src} ${PROJECT_BINARY_DIR}/packaging/man/${_vn_lang}/${_vn_page}.gz)
    install(FILES ${PROJECT_BINARY_DIR}/packaging/man/${_vn_lang}/${_vn_page}.gz DESTINATION ${_vn_dest}
      COMPONENT ${_component})
  endforeach()
endforeach()

# Shell completion, where bash-completion and zsh look for it.
set(_vn_completed tools:vellnorda)
if(TARGET vellnorda-gateway)
  list(APPEND _vn_completed gateway:vellnorda-gateway)
endif()
foreach(_vn_entry ${_vn_completed})
  string(REPLACE ":" ";" _vn_entry ${_vn_entry})
  list(GET _vn_entry 0 _component)
  list(GET _vn_entry 1 _vn_program)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/completion/${_vn_program}.bash RENAME ${_vn_program}
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions COMPONENT ${_component})
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/completion/_${_vn_program}
    DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions COMPONENT ${_component})
endforeach()

# The Python module, importable as `import vellnorda` where the prefix's dist-packages is searched.
install(FILES ${PROJECT_SOURCE_DIR}/bindings/python/vellnorda.py DESTINATION ${VELLNORDA_PYTHON_DIR}
  COMPONENT python)

# --- Debian packages ----------------------------------------------------------------------------
# Descriptions: the summary, then lines under 80 characters; an empty line separates paragraphs.
set(_vn_about "The NORDA-02MK is a fiscal cash register reached over a serial line or a USB\nvirtual COM port. VellNorda drives it: fiscal checks, deposits, withdrawals,\nX and Z reports.")
vellnorda_debian_package(library libvellnorda02mk1 SECTION libs
  SUMMARY "driver library for the NORDA-02MK fiscal cash register"
  DESCRIPTION "${_vn_about}\n\nThis package contains the shared library libVellNorda02MK.so.1.")
vellnorda_debian_package(development libvellnorda02mk-dev SECTION libdevel COMPONENT_DEPENDS library
  SUMMARY "driver library for the NORDA-02MK fiscal cash register - development files"
  DESCRIPTION "${_vn_about}\n\nThis package contains the header, the pkg-config file, the CMake package,\nthe examples, the Free Pascal/Delphi unit and the programming documentation.")
vellnorda_debian_package(tools vellnorda-tools SECTION utils COMPONENT_DEPENDS library
  SUMMARY "command-line host and register emulator for the NORDA-02MK"
  DESCRIPTION "${_vn_about}\n\nThis package contains vellnorda, which prints checks and reports, shows the\nregister's status and finds registers on the serial ports, and\nvellnorda-emulator, a software register on a pseudo-terminal.")
if(TARGET VellNordaDemo)
  vellnorda_debian_package(demo vellnorda-demo SECTION misc COMPONENT_DEPENDS library tools
    SUMMARY "demonstration program for the NORDA-02MK driver (Qt)"
    DESCRIPTION "${_vn_about}\n\nThis package contains VellNordaDemo, a Qt 6 program that calls every\nfunction of the driver, with the built-in register emulator.")
endif()
if(TARGET vellnorda-gateway)
  vellnorda_debian_package(gateway vellnorda-gateway SECTION net COMPONENT_DEPENDS library tools
    DEPENDS "init-system-helpers (>= 1.52)"
    SUMMARY "local HTTP print service for NORDA-02MK fiscal cash registers"
    DESCRIPTION "${_vn_about}\n\nThis package contains vellnorda-gateway, an HTTP/JSON service on loopback for\nweb and browser point-of-sale programs: one worker process per register, a\ndurable journal that never prints a sale twice, and its systemd unit.")
endif()
vellnorda_debian_package(python python3-vellnorda SECTION python ARCH_ALL COMPONENT_DEPENDS library
  DEPENDS "python3:any"
  SUMMARY "Python 3 module for the NORDA-02MK driver"
  DESCRIPTION "${_vn_about}\n\nThis package contains the module vellnorda (ctypes) for Python 3.")

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING IGNORE)
vellnorda_debian_cpack_variables()
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)  # COMPONENT_DEPENDS: "package (= version)"
set(CPACK_PACKAGE_NAME vellnorda)
set(CPACK_PACKAGE_VENDOR VellNorda)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "VellNorda maintainers <maintainers@vellnorda.example.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/driver)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)  # the shlibs file of libvellnorda02mk1
# The library's package: the ldconfig trigger and the symbols file; its ldconfig maintainer
# scripts, which CPack always writes, are taken out again (packaging/drop_ldconfig_scripts.cmake).
set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/libvellnorda02mk1/triggers
  ${PROJECT_SOURCE_DIR}/packaging/libvellnorda02mk1/symbols)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/drop_ldconfig_scripts.cmake)
# The service's package: daemon-reload, enable and start, stop before removal, disable on purge.
set(CPACK_DEBIAN_GATEWAY_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/vellnorda-gateway/postinst
  ${PROJECT_SOURCE_DIR}/packaging/vellnorda-gateway/prerm ${PROJECT_SOURCE_DIR}/packaging/vellnorda-gateway/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_STRIP_FILES ON)  # the debugging information stays in the build tree
include(CPack)
