# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The VellNorda developers
# The Debian packages, one per install component. A part of the project that ships a package of its
# own installs its files with COMPONENT <name> and declares the package, from any CMakeLists.txt:
#
#   vellnorda_debian_package(gateway vellnorda-gateway SECTION net
#     SUMMARY "HTTP gateway to a NORDA-02MK register"
#     DESCRIPTION "Lines under 80 characters.\n\nAn empty line between paragraphs."
#     COMPONENT_DEPENDS library            # the packages of these components, same version
#     DEPENDS "adduser")                   # other Debian packages (shared libraries are found by dpkg-shlibdeps)
#
# Each package gets /usr/share/doc/<package>/copyright and changelog.gz. cmake/install.cmake turns
# the declarations into CPack's variables; ./do package (cpack in build/default) makes the .debs.
set_property(GLOBAL PROPERTY VN_DEBIAN_COMPONENTS "")

function(vellnorda_debian_package component package)
  cmake_parse_arguments(P "ARCH_ALL" "SECTION;SUMMARY;DESCRIPTION" "COMPONENT_DEPENDS;DEPENDS" ${ARGN})
  set_property(GLOBAL APPEND PROPERTY VN_DEBIAN_COMPONENTS ${component})
  set(_p VN_DEBIAN_${component})
  set_property(GLOBAL PROPERTY ${_p}_NAME ${package})
  set_property(GLOBAL PROPERTY ${_p}_SECTION ${P_SECTION})
  set_property(GLOBAL PROPERTY ${_p}_DESCRIPTION "${P_SUMMARY}\n${P_DESCRIPTION}")
  set_property(GLOBAL PROPERTY ${_p}_SUMMARY "${P_SUMMARY}")
  set_property(GLOBAL PROPERTY ${_p}_COMPONENT_DEPENDS ${P_COMPONENT_DEPENDS})
  string(REPLACE ";" ", " _depends "${P_DEPENDS}")
  set_property(GLOBAL PROPERTY ${_p}_DEPENDS "${_depends}")
  set_property(GLOBAL PROPERTY ${_p}_ARCH_ALL ${P_ARCH_ALL})
  set(_doc ${CMAKE_INSTALL_DATADIR}/doc/${package})
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION ${_doc} COMPONENT ${component})
  install(FILES ${PROJECT_BINARY_DIR}/packaging/changelog.gz DESTINATION ${_doc} COMPONENT ${component})
endfunction()

# CPack's per-component variables from the declarations, in the caller's scope (before include(CPack)).
macro(vellnorda_debian_cpack_variables)
  get_property(CPACK_COMPONENTS_ALL GLOBAL PROPERTY VN_DEBIAN_COMPONENTS)
  foreach(_c ${CPACK_COMPONENTS_ALL})
    string(TOUPPER ${_c} _C)
    get_property(CPACK_DEBIAN_${_C}_PACKAGE_NAME GLOBAL PROPERTY VN_DEBIAN_${_c}_NAME)
    get_property(CPACK_DEBIAN_${_C}_PACKAGE_SECTION GLOBAL PROPERTY VN_DEBIAN_${_c}_SECTION)
    get_property(CPACK_DEBIAN_${_C}_DESCRIPTION GLOBAL PROPERTY VN_DEBIAN_${_c}_DESCRIPTION)
    get_property(CPACK_COMPONENT_${_C}_DESCRIPTION GLOBAL PROPERTY VN_DEBIAN_${_c}_SUMMARY)
    get_property(CPACK_COMPONENT_${_C}_DEPENDS GLOBAL PROPERTY VN_DEBIAN_${_c}_COMPONENT_DEPENDS)
    get_property(_depends GLOBAL PROPERTY VN_DEBIAN_${_c}_DEPENDS)
    if(_depends)
      set(CPACK_DEBIAN_${_C}_PACKAGE_DEPENDS "${_depends}")
    endif()
    get_property(_all GLOBAL PROPERTY VN_DEBIAN_${_c}_ARCH_ALL)
    if(_all)
      set(CPACK_DEBIAN_${_C}_PACKAGE_ARCHITECTURE all)
    endif()
  endforeach()
endmacro()

# Compressed the Debian way (gzip -9n: no name, no time stamp), at configure time.
function(vellnorda_gzip source destination)
  get_filename_component(_dir ${destination} DIRECTORY)
  file(MAKE_DIRECTORY ${_dir})
  configure_file(${source} ${destination}.plain COPYONLY)
  execute_process(COMMAND gzip -9n -c ${destination}.plain OUTPUT_FILE ${destination} RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "gzip ${source} failed")
  endif()
endfunction()

vellnorda_gzip(${PROJECT_SOURCE_DIR}/packaging/changelog ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
