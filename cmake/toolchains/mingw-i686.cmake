# Cross-compiles for 32-bit Windows with Debian's mingw-w64 GCC.
#   cmake -B build/win32 -G Ninja \
#         -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-i686.cmake
# The libraries come from build/deps/i686, filled by
# scripts/build-windows-deps.sh i686.
set(QV_MINGW_ARCH i686)
set(CMAKE_SYSTEM_PROCESSOR x86)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
