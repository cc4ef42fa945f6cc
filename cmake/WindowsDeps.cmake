# The third-party libraries of the Windows build, as imported targets
# deps::zlib, deps::png, deps::jpeg, deps::ogg, deps::vorbis,
# deps::vorbisfile, deps::webp and deps::snappy (the same names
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
