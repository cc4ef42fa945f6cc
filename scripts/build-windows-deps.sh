#!/usr/bin/env bash
# Builds the static Windows libraries the engine links against, with the
# mingw-w64 -posix compilers, from Debian's source packages.
#
#   scripts/build-windows-deps.sh i686|x86_64
#
# Sources are downloaded once into build/deps/src (shared by both
# architectures); libraries and headers are installed into build/deps/ARCH,
# which cmake/WindowsDeps.cmake reads. A stamp per library records the source
# version and the build recipe; a library whose stamp matches is skipped, so
# running the script again costs about a second. Each library's build output
# goes to build/deps/log/ARCH-NAME.log; on failure its tail is printed.
#
# The Debian patches (security fixes among them) are applied to the upstream
# sources. zlib is Debian's own mingw build (libz-mingw-w64-dev), copied into
# the prefix so that it holds every library.
set -euo pipefail

arch=${1:-}
case "$arch" in
  i686 | x86_64) ;;
  *) echo "usage: $0 i686|x86_64" >&2; exit 2 ;;
esac

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
triple=$arch-w64-mingw32
deps=$root/build/deps
srccache=$deps/src
prefix=$deps/$arch
work=$deps/work/$arch
logs=$deps/log
stamps=$prefix/.stamps
toolchain=$root/cmake/toolchains/mingw-$arch.cmake
jobs=$(nproc 2>/dev/null || echo 2)

mkdir -p "$srccache" "$prefix/lib" "$prefix/include" "$work" "$logs" "$stamps"

# Only the prefix being built is visible to pkg-config, never the host's .pc files.
export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig
export PKG_CONFIG_PATH=
unset PKG_CONFIG_SYSROOT_DIR

fail() { echo "build-windows-deps: $*" >&2; exit 1; }

[ -f "$toolchain" ] || fail "missing $toolchain"
for tool in "$triple-gcc-posix" "$triple-g++-posix" cmake ninja dpkg-source apt-get nasm; do
  command -v "$tool" >/dev/null || fail "$tool not found; run scripts/install-packages.sh"
done

# Versions of a source package the archive offers, newest first.
source_versions() {
  local v sorted=() i j t
  while read -r v; do
    [ -n "$v" ] && sorted+=("$v")
  done < <(apt-cache showsrc "$1" 2>/dev/null | sed -n 's/^Version: //p' | sort -u)
  for ((i = 0; i < ${#sorted[@]}; i++)); do
    for ((j = i + 1; j < ${#sorted[@]}; j++)); do
      if dpkg --compare-versions "${sorted[j]}" gt "${sorted[i]}"; then
        t=${sorted[i]}; sorted[i]=${sorted[j]}; sorted[j]=$t
      fi
    done
  done
  printf '%s\n' "${sorted[@]}"
}

# Makes sure the source package PKG is in the cache and prints its version.
# A version already downloaded is used as is, so the network is asked once.
# Otherwise the newest version that downloads completely wins: for packages
# whose newest version is a security update, the security files answer 404
# and an older listed version is taken.
fetch_source() {
  local pkg=$1 versions v tmp
  versions=$(source_versions "$pkg")
  [ -n "$versions" ] || fail "no source package $pkg (are deb-src entries enabled? run scripts/install-packages.sh)"
  for v in $versions; do
    if [ -f "$srccache/${pkg}_${v#*:}.dsc" ]; then echo "$v"; return; fi
  done
  tmp=$srccache/.download-$pkg
  for v in $versions; do
    rm -rf "$tmp"; mkdir -p "$tmp"
    if (cd "$tmp" && apt-get source --download-only -q "$pkg=$v") >>"$logs/download-$pkg.log" 2>&1; then
      mv "$tmp"/* "$srccache"/
      rm -rf "$tmp"
      echo "$v"; return
    fi
  done
  rm -rf "$tmp"
  fail "could not download any version of $pkg ($(echo $versions)); see $logs/download-$pkg.log"
}

# Unpacks PKG=VERSION with the Debian patches applied into a fresh directory
# and prints its path.
unpack_source() {
  local pkg=$1 v=$2 dir=$work/$1
  rm -rf "$dir"
  dpkg-source -x "$srccache/${pkg}_${v#*:}.dsc" "$dir" >&2
  echo "$dir"
}

cmake_configure() {  # SRC BUILD ARGS...
  local src=$1 build=$2; shift 2
  rm -rf "$build"
  cmake -S "$src" -B "$build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCMAKE_PREFIX_PATH="$prefix" \
    -DBUILD_SHARED_LIBS=OFF \
    -DBUILD_TESTING=OFF \
    "$@"
}

# One recipe per library. Each runs with its output in the log; the cmake
# options are part of the stamp, so changing them rebuilds the library.

zlib_opts=()
build_zlib() {
  local usr=/usr/$triple
  install -m 644 "$usr/lib/libz.a" "$prefix/lib/"
  install -m 644 "$usr/include/zlib.h" "$usr/include/zconf.h" "$prefix/include/"
}

png_opts=(-DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_EXECUTABLES=OFF -DPNG_TESTS=OFF
          -DSKIP_INSTALL_FILES=ON -DSKIP_INSTALL_EXPORT=ON)
build_png() {
  local src; src=$(unpack_source libpng1.6 "$1")
  cmake_configure "$src" "$work/png-build" "${png_opts[@]}" \
    -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include"
  cmake --build "$work/png-build" -j "$jobs"
  cmake --install "$work/png-build"
}

# Only the static library: its tools have no switch in this version, so the
# library and its four public headers are installed by hand.
jpeg_opts=(-DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF
           -DWITH_SIMD=ON -DREQUIRE_SIMD=ON)
build_jpeg() {
  local src b=$work/jpeg-build; src=$(unpack_source libjpeg-turbo "$1")
  cmake_configure "$src" "$b" "${jpeg_opts[@]}"
  cmake --build "$b" -j "$jobs" --target jpeg-static
  install -m 644 "$b/libjpeg.a" "$prefix/lib/"
  install -m 644 "$src/jpeglib.h" "$src/jerror.h" "$src/jmorecfg.h" "$b/jconfig.h" "$prefix/include/"
}

ogg_opts=(-DINSTALL_DOCS=OFF)
build_ogg() {
  local src; src=$(unpack_source libogg "$1")
  cmake_configure "$src" "$work/ogg-build" "${ogg_opts[@]}"
  cmake --build "$work/ogg-build" -j "$jobs"
  cmake --install "$work/ogg-build"
}

# libvorbis holds the encoder setup too; the separate libvorbisenc is skipped.
vorbis_opts=()
build_vorbis() {
  local src b=$work/vorbis-build; src=$(unpack_source libvorbis "$1")
  cmake_configure "$src" "$b" "${vorbis_opts[@]}" \
    -DOGG_INCLUDE_DIR="$prefix/include" -DOGG_LIBRARY="$prefix/lib/libogg.a"
  cmake --build "$b" -j "$jobs" --target vorbis vorbisfile
  install -m 644 "$b/lib/libvorbis.a" "$b/lib/libvorbisfile.a" "$prefix/lib/"
  install -d "$prefix/include/vorbis"
  install -m 644 "$src"/include/vorbis/*.h "$prefix/include/vorbis/"
}

webp_opts=(-DWEBP_BUILD_ANIM_UTILS=OFF -DWEBP_BUILD_CWEBP=OFF -DWEBP_BUILD_DWEBP=OFF
           -DWEBP_BUILD_GIF2WEBP=OFF -DWEBP_BUILD_IMG2WEBP=OFF -DWEBP_BUILD_VWEBP=OFF
           -DWEBP_BUILD_WEBPINFO=OFF -DWEBP_BUILD_LIBWEBPMUX=OFF -DWEBP_BUILD_WEBPMUX=OFF
           -DWEBP_BUILD_EXTRAS=OFF)
# libwebp and libwebpdemux only: libwebpdecoder would compile the decoder
# a second time.
build_webp() {
  local src b=$work/webp-build; src=$(unpack_source libwebp "$1")
  cmake_configure "$src" "$b" "${webp_opts[@]}"
  cmake --build "$b" -j "$jobs" --target webp webpdemux
  install -m 644 "$b/libwebp.a" "$b/libwebpdemux.a" "$prefix/lib/"
  install -d "$prefix/include/webp"
  install -m 644 "$src"/src/webp/{decode,encode,types,demux,mux_types}.h "$prefix/include/webp/"
}

# RTTI on (as Debian builds it): classes deriving from snappy::Source or
# snappy::Sink need the base classes' type_info. A Debian patch adds a second
# static target, snappy-static, built without config.h and with the same
# output name as the static snappy target (which ninja refuses); it is
# renamed, and only the snappy target is built and installed by hand.
snappy_opts=(-DSNAPPY_BUILD_TESTS=OFF -DSNAPPY_BUILD_BENCHMARKS=OFF -DSNAPPY_ENABLE_RTTI=ON)
build_snappy() {
  local src b=$work/snappy-build; src=$(unpack_source snappy "$1")
  sed -i 's/^SET_TARGET_PROPERTIES(snappy-static PROPERTIES OUTPUT_NAME snappy)$//' "$src/CMakeLists.txt"
  if grep -q 'OUTPUT_NAME snappy)' "$src/CMakeLists.txt"; then
    echo "snappy-static could not be renamed"; return 1
  fi
  cmake_configure "$src" "$b" "${snappy_opts[@]}"
  cmake --build "$b" -j "$jobs" --target snappy
  install -m 644 "$b/libsnappy.a" "$prefix/lib/"
  install -m 644 "$src/snappy.h" "$src/snappy-c.h" "$src/snappy-sinksource.h" \
    "$b/snappy-stubs-public.h" "$prefix/include/"
}

# build NAME VERSION DEPENDENCIES...: runs build_NAME unless its stamp shows
# the same version, recipe and dependency builds.
build() {
  local name=$1 version=$2 dep key stamp=$stamps/$1 log=$logs/$arch-$1.log start rc
  shift 2
  local -n opts=${name}_opts
  key=$( {
    echo "$version"
    printf '%s\n' "${opts[@]}"
    for dep; do cat "$stamps/$dep"; done
    declare -f "build_$name" cmake_configure unpack_source
    cat "$toolchain" "$(dirname "$toolchain")/mingw-common.cmake"
  } | sha256sum | cut -c1-16)
  if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$version $key" ]; then
    printf '%-7s %-26s up to date\n' "$name" "$version"
    return
  fi
  rm -f "$stamp"
  start=$SECONDS
  set +e
  (set -e; "build_$name" "$version") >"$log" 2>&1
  rc=$?
  set -e
  if [ $rc -ne 0 ]; then
    tail -n 40 "$log" >&2
    fail "$name $version failed for $arch (full log: $log)"
  fi
  echo "$version $key" >"$stamp"
  printf '%-7s %-26s built in %ds\n' "$name" "$version" $((SECONDS - start))
}

total=$SECONDS
echo "Windows libraries for $arch in ${prefix#"$root"/}"

# Downloads are serialised so that both architectures can run at once.
exec 9>"$srccache/.lock"
flock 9
zlib_version=$(dpkg-query -W -f='${Version}' libz-mingw-w64-dev 2>/dev/null) ||
  fail "libz-mingw-w64-dev is not installed; run scripts/install-packages.sh"
png_version=$(fetch_source libpng1.6)
jpeg_version=$(fetch_source libjpeg-turbo)
ogg_version=$(fetch_source libogg)
vorbis_version=$(fetch_source libvorbis)
webp_version=$(fetch_source libwebp)
snappy_version=$(fetch_source snappy)
flock -u 9

build zlib   "$zlib_version"
build png    "$png_version" zlib
build jpeg   "$jpeg_version"
build ogg    "$ogg_version"
build vorbis "$vorbis_version" ogg
build webp   "$webp_version"
build snappy "$snappy_version"

rm -rf "$work"
echo "done in $((SECONDS - total))s"
