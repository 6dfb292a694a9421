# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The VellNorda developers
# After cpack: libvellnorda02mk1 leaves the loader's cache to its ldconfig trigger alone. CPack
# writes postinst and postrm scripts that call ldconfig for every package with a shared library
# under /usr/lib; they are taken out of that package here and the package is built again.
foreach(_deb IN LISTS CPACK_PACKAGE_FILES)
  get_filename_component(_name ${_deb} NAME)
  if(NOT _name MATCHES "^libvellnorda02mk1_.*\\.deb$")
    continue()
  endif()
  set(_tree ${_deb}.tree)
  file(REMOVE_RECURSE ${_tree})
  execute_process(COMMAND dpkg-deb -R ${_deb} ${_tree} RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "dpkg-deb -R ${_deb} failed")
  endif()
  file(REMOVE ${_tree}/DEBIAN/postinst ${_tree}/DEBIAN/postrm)
  execute_process(COMMAND dpkg-deb --root-owner-group -Zxz -b ${_tree} ${_deb} OUTPUT_QUIET RESULT_VARIABLE _rc)
  file(REMOVE_RECURSE ${_tree})
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "dpkg-deb -b ${_deb} failed")
  endif()
endforeach()
