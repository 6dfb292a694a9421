# Dependencies of the Windows build. Debian ships no mingw build of tinyxml2: `./do setup` fetches
# Debian's tinyxml2 source package into build/third_party and the DLL compiles tinyxml2.cpp itself.
# Boost is header-only here; the include path holds only a link to the host's boost headers, so
# no other host (glibc) header can be picked up by the cross compiler.
set(VELLNORDA_TINYXML2_DIR "${PROJECT_SOURCE_DIR}/build/third_party/tinyxml2" CACHE PATH
    "tinyxml2 sources (tinyxml2.cpp, tinyxml2.h) for the Windows build")
if(NOT EXISTS "${VELLNORDA_TINYXML2_DIR}/tinyxml2.cpp")
  message(FATAL_ERROR "tinyxml2 sources not found in ${VELLNORDA_TINYXML2_DIR}: run ./do setup")
endif()
add_library(vellnorda_tinyxml2 STATIC "${VELLNORDA_TINYXML2_DIR}/tinyxml2.cpp")
target_include_directories(vellnorda_tinyxml2 SYSTEM PUBLIC "${VELLNORDA_TINYXML2_DIR}")
target_compile_options(vellnorda_tinyxml2 PRIVATE -w)
add_library(PkgConfig::TINYXML2 ALIAS vellnorda_tinyxml2)

set(VELLNORDA_BOOST_HEADERS "/usr/include/boost" CACHE PATH "host Boost headers (header-only use)")
if(NOT EXISTS "${VELLNORDA_BOOST_HEADERS}/lexical_cast.hpp")
  message(FATAL_ERROR "Boost headers not found in ${VELLNORDA_BOOST_HEADERS}: run ./do setup")
endif()
set(_boost_root "${CMAKE_BINARY_DIR}/boost-include")
file(MAKE_DIRECTORY "${_boost_root}")
file(CREATE_LINK "${VELLNORDA_BOOST_HEADERS}" "${_boost_root}/boost" SYMBOLIC)
add_library(Boost::boost INTERFACE IMPORTED)
set_target_properties(Boost::boost PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${_boost_root}")

# Everything links statically: the DLL and the test program need only system DLLs.
add_link_options(-static -static-libgcc -static-libstdc++)
