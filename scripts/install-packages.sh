#!/usr/bin/env bash
# Installs every Debian package the builds, the tests and the demo need.
# Safe to run again: packages already present are left alone.
set -euo pipefail

packages=(
  # host build, unit tests, benchmarks, fuzzing
  build-essential cmake ninja-build pkg-config git
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  zlib1g-dev libpng-dev libjpeg62-turbo-dev libogg-dev libvorbis-dev
  libwebp-dev libsnappy-dev
  # the headless platform's glyphs: FreeType over the IPA fonts (Gothic is
  # in the wine line below)
  libfreetype-dev fonts-ipafont-mincho
  # the command lines of qvcc, qvpack and quvine-headless (header-only)
  libcli11-dev
  # Lua 5.4, the yardstick the interpreter's loop benchmark runs beside
  liblua5.4-dev
  # pixman, the yardstick the image scaling benchmark runs beside
  libpixman-1-dev
  # Windows builds: the posix-thread mingw compilers and the source packages
  # of the libraries, which scripts/build-windows-deps.sh builds with them
  g++-mingw-w64-i686 g++-mingw-w64-x86-64 mingw-w64-tools
  binutils-mingw-w64-i686 binutils-mingw-w64-x86-64
  libz-mingw-w64-dev dpkg-dev autoconf automake libtool nasm
  # running the win64 build: wine64 on a virtual display, Japanese fonts, and
  # the Japanese locale wine needs for Shift-JIS file names
  wine64 xvfb xauth x11-utils fonts-ipafont-gothic locales
  # real X input for the win64 engine under wine: keys, mouse motion, clicks;
  # files dropped through XDND by a small X client
  xdotool python3-xlib
  # Direct3D 9 under wine: wined3d draws through OpenGL, here Mesa's
  # software renderer on the virtual display (Xvfb with GLX)
  libgl1-mesa-dri libglx-mesa0
  # screenshots of the virtual display (xwd) and their conversion (xwdtopnm)
  # for comparing what quvine.exe shows with the headless frames
  x11-apps netpbm
  # pixman, the compositor the layer-composition benchmark runs beside
  libpixman-1-dev
  # host32 build: g++ -m32 against Debian's i386 libraries (multiarch), its
  # tests run under qemu-i386
  g++-multilib qemu-user
  zlib1g-dev:i386 libpng-dev:i386 libjpeg62-turbo-dev:i386 libogg-dev:i386
  libvorbis-dev:i386 libwebp-dev:i386 libsnappy-dev:i386
  libgtest-dev:i386 libgmock-dev:i386 libfreetype-dev:i386
  # the sound tests and benchmarks make their sounds with sox and oggenc, and
  # compare the engine's ADPCM decoding with sox's
  sox vorbis-tools
  # Python 3: the wine pack test writes its broken archives and its preview
  # picture with it, and the generators in scripts/ are Python
  python3
  # pixman: the yardstick beside the blend kernels in bench_blend; valgrind:
  # instructions per pixel of the normal-mode kernel (callgrind)
  libpixman-1-dev valgrind
  # Pillow: the second reader the image decoders are compared with
  # (tests/e2e/image_compare.py)
  python3-pil
  # scripts/fresh-root-test.sh (what CI runs): a brand-new Debian root
  debootstrap wget
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

# Source packages are needed by the Windows library build.
if ! grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ /etc/apt/sources.list 2>/dev/null; then
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources \
      > /etc/apt/sources.list.d/debian-src.sources
    need_update=1
  fi
fi

# The i386 libraries of the host32 build install beside the native ones.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
  need_update=1
fi

if [ ${#missing[@]} -gt 0 ] || [ -n "${need_update:-}" ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  [ ${#missing[@]} -gt 0 ] && apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
exit 0
