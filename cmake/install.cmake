# Install rules: the library with its soname links, the header, the programs, a pkg-config
# file and a CMake package; CPack makes a Debian package of the same tree.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# Installed programs find the installed library beside them, wherever the tree is unpacked.
file(RELATIVE_PATH _vn_bin_to_lib "/prefix/${CMAKE_INSTALL_BINDIR}" "/prefix/${CMAKE_INSTALL_LIBDIR}")
foreach(_vn_program vellnorda vellnorda-emulator VellNordaDemo)
  if(TARGET ${_vn_program})
    set_target_properties(${_vn_program} PROPERTIES INSTALL_RPATH "$ORIGIN/${_vn_bin_to_lib}")
    install(TARGETS ${_vn_program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT programs)
  endif()
endforeach()

# The register service and its systemd unit: a component of their own for the service's package.
if(TARGET vellnorda-gateway)
  set_target_properties(vellnorda-gateway PROPERTIES INSTALL_RPATH "$ORIGIN/${_vn_bin_to_lib}")
  install(TARGETS vellnorda-gateway RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT gateway)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/vellnorda-gateway.service
    DESTINATION lib/systemd/system COMPONENT gateway)
endif()

target_include_directories(VellNorda02MK INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
install(TARGETS VellNorda02MK EXPORT VellNorda02MKTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library NAMELINK_COMPONENT development)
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

# pkg-config: the prefix is found from the .pc file's own place, so a relocated tree works too.
file(RELATIVE_PATH VN_PC_TO_PREFIX "/prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/prefix")
configure_file(${PROJECT_SOURCE_DIR}/cmake/vellnorda02mk.pc.in ${PROJECT_BINARY_DIR}/vellnorda02mk.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/vellnorda02mk.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)

# Documentation, the host bindings and the udev rule example.
set(_vn_doc ${CMAKE_INSTALL_DATADIR}/doc/vellnorda)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/packaging/99-vellnorda.rules
  DESTINATION ${_vn_doc} COMPONENT programs)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${_vn_doc} COMPONENT programs
  FILES_MATCHING PATTERN "*.md" PATTERN "*.png")
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${_vn_doc}/examples COMPONENT development)
install(FILES ${PROJECT_SOURCE_DIR}/bindings/python/vellnorda.py
  DESTINATION ${_vn_doc}/bindings/python COMPONENT development)
install(FILES ${PROJECT_SOURCE_DIR}/bindings/pascal/VellNordaHeader.pas
  DESTINATION ${_vn_doc}/bindings/pascal COMPONENT development)

# Debian package: ./do package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vellnorda)
set(CPACK_PACKAGE_VENDOR VellNorda)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "VellNorda maintainers <maintainers@vellnorda.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Driver of the NORDA-02MK fiscal cash register, its emulator and command-line host")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)  # the debugging information stays in the build tree
include(CPack)
