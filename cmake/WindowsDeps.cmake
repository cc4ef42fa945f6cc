# The third-party libraries of the Windows build, as imported targets
# deps::zlib, deps::png, deps::jpeg, deps::ogg, deps::vorbis,
# deps::vorbisfile, deps::webp, deps::snappy and deps::cli11 (the same names
# cmake/HostDeps.cmake gives the host's libraries).
#
# They are static libraries in a prefix filled by
#   scripts/build-windows-deps.sh i686|x86_64
# which this file never runs. The prefix is QV_DEPS_PREFIX (set by the
# toolchain files in cmake/toolchains), else build/deps/QV_DEPS_ARCH.

if(NOT QV_DEPS_ARCH)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(QV_DEPS_ARCH x86_64)
  else()
    set(QV_DEPS_ARCH i686)
  endif()
endif()
if(NOT QV_DEPS_PREFIX)
  set(QV_DEPS_PREFIX "${PROJECT_SOURCE_DIR}/build/deps/${QV_DEPS_ARCH}")
endif()

# deps_windows_library(NAME FILE [DEPENDENCIES...])
function(deps_windows_library name file)
  set(_lib "${QV_DEPS_PREFIX}/lib/${file}")
  if(NOT EXISTS "${_lib}")
    message(FATAL_ERROR
      "The Windows libraries are missing: ${_lib} does not exist.\n"
      "Build them first; this takes a few minutes once per architecture and "
      "later builds reuse them:\n"
      "  scripts/build-windows-deps.sh ${QV_DEPS_ARCH}\n"
      "(it installs them into build/deps/${QV_DEPS_ARCH}).")
  endif()
  add_library(deps::${name} STATIC IMPORTED)
  set_target_properties(deps::${name} PROPERTIES
    IMPORTED_LOCATION "${_lib}"
    INTERFACE_INCLUDE_DIRECTORIES "${QV_DEPS_PREFIX}/include"
    INTERFACE_LINK_LIBRARIES "${ARGN}")
endfunction()

deps_windows_library(zlib       libz.a)
deps_windows_library(png        libpng16.a      deps::zlib)
deps_windows_library(jpeg       libjpeg.a)
deps_windows_library(ogg        libogg.a)
deps_windows_library(vorbis     libvorbis.a     deps::ogg)
deps_windows_library(vorbisfile libvorbisfile.a deps::vorbis)
deps_windows_library(webp       libwebp.a)
deps_windows_library(snappy     libsnappy.a)

# CLI11, the command-line parser of the tools, is header-only and the same
# for every target: Debian's libcli11-dev. The Windows compilers must never
# see the host's /usr/include, so its CLI folder is copied into a folder of
# the build tree that holds nothing else, and that folder is the include path.
find_path(QV_CLI11_INCLUDE_DIR CLI/CLI.hpp PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT QV_CLI11_INCLUDE_DIR)
  message(FATAL_ERROR "CLI11 is missing (/usr/include/CLI/CLI.hpp): install libcli11-dev "
                      "(scripts/install-packages.sh installs it).")
endif()
set(_cli11_copy "${CMAKE_BINARY_DIR}/deps-include/cli11")
file(COPY "${QV_CLI11_INCLUDE_DIR}/CLI" DESTINATION "${_cli11_copy}")
add_library(deps::cli11 INTERFACE IMPORTED)
set_target_properties(deps::cli11 PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${_cli11_copy}")
