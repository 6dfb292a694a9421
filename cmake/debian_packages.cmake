# The Debian packages, one per install component. A part of the project that ships a package of its
# own installs its files with COMPONENT <name> and declares the package here, e.g.
#
#   vellnorda_debian_package(gateway vellnorda-gateway SECTION net
#     SUMMARY "HTTP gateway to a NORDA-02MK register"
#     DESCRIPTION "Longer text, one paragraph."
#     COMPONENT_DEPENDS library)          # the packages of these components, same version
#     # DEPENDS "adduser"                  other Debian packages (shared libraries are found by dpkg-shlibdeps)
#
# Each package gets /usr/share/doc/<package>/copyright and changelog.gz. The packages are made by
# ./do package (cpack in build/default).
set(VN_DEBIAN_COMPONENTS "" CACHE INTERNAL "components that become Debian packages")

function(vellnorda_debian_package component package)
  cmake_parse_arguments(P "ARCH_ALL" "SECTION;SUMMARY;DESCRIPTION" "COMPONENT_DEPENDS;DEPENDS" ${ARGN})
  string(TOUPPER ${component} C)
  set(CPACK_DEBIAN_${C}_PACKAGE_NAME ${package} CACHE INTERNAL "")
  set(CPACK_DEBIAN_${C}_PACKAGE_SECTION ${P_SECTION} CACHE INTERNAL "")
  set(CPACK_DEBIAN_${C}_DESCRIPTION "${P_SUMMARY}\n${P_DESCRIPTION}" CACHE INTERNAL "")
  set(CPACK_COMPONENT_${C}_DESCRIPTION "${P_SUMMARY}" CACHE INTERNAL "")
  set(CPACK_COMPONENT_${C}_DEPENDS ${P_COMPONENT_DEPENDS} CACHE INTERNAL "")
  if(P_DEPENDS)
    string(REPLACE ";" ", " _depends "${P_DEPENDS}")
    set(CPACK_DEBIAN_${C}_PACKAGE_DEPENDS "${_depends}" CACHE INTERNAL "")
  endif()
  if(P_ARCH_ALL)
    set(CPACK_DEBIAN_${C}_PACKAGE_ARCHITECTURE all CACHE INTERNAL "")
  endif()
  set(_doc ${CMAKE_INSTALL_DATADIR}/doc/${package})
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION ${_doc} COMPONENT ${component})
  install(FILES ${PROJECT_BINARY_DIR}/packaging/changelog.gz DESTINATION ${_doc} COMPONENT ${component})
  set(VN_DEBIAN_COMPONENTS ${VN_DEBIAN_COMPONENTS} ${component} CACHE INTERNAL "")
endfunction()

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
