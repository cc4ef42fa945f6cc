# The third-party libraries of the host (Linux) build, from Debian's -dev
# packages, as imported targets deps::zlib, deps::png, deps::jpeg, deps::ogg,
# deps::vorbis, deps::vorbisfile, deps::webp, deps::snappy, deps::cli11 and
# deps::freetype (headless only)
# (the same names cmake/WindowsDeps.cmake gives the Windows libraries).
# Packages: zlib1g-dev libpng-dev libjpeg62-turbo-dev libogg-dev
# libvorbis-dev libwebp-dev libsnappy-dev libcli11-dev libfreetype-dev pkg-config
# (scripts/install-packages.sh installs them).

find_package(ZLIB REQUIRED)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(QV_OGG        REQUIRED IMPORTED_TARGET ogg)
pkg_check_modules(QV_VORBIS     REQUIRED IMPORTED_TARGET vorbis)
pkg_check_modules(QV_VORBISFILE REQUIRED IMPORTED_TARGET vorbisfile)
pkg_check_modules(QV_WEBP       REQUIRED IMPORTED_TARGET libwebp)
pkg_check_modules(QV_SNAPPY     REQUIRED IMPORTED_TARGET snappy)
pkg_check_modules(QV_FREETYPE   REQUIRED IMPORTED_TARGET freetype2)
find_package(CLI11 2.1 CONFIG REQUIRED)

# deps_host_library(NAME TARGET [DEPENDENCIES...])
function(deps_host_library name target)
  set(_libs ${target} ${ARGN})
  add_library(deps::${name} INTERFACE IMPORTED)
  set_target_properties(deps::${name} PROPERTIES INTERFACE_LINK_LIBRARIES "${_libs}")
endfunction()

deps_host_library(zlib       ZLIB::ZLIB)
deps_host_library(png        PNG::PNG                 deps::zlib)
deps_host_library(jpeg       JPEG::JPEG)
deps_host_library(ogg        PkgConfig::QV_OGG)
deps_host_library(vorbis     PkgConfig::QV_VORBIS     deps::ogg)
deps_host_library(vorbisfile PkgConfig::QV_VORBISFILE deps::vorbis)
deps_host_library(webp       PkgConfig::QV_WEBP)
deps_host_library(snappy     PkgConfig::QV_SNAPPY)
# The headless platform draws glyphs with FreeType (Windows draws them with GDI).
deps_host_library(freetype   PkgConfig::QV_FREETYPE)
deps_host_library(cli11      CLI11::CLI11)
