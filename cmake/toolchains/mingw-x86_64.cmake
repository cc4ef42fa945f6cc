# Cross-compiles for 64-bit Windows with Debian's mingw-w64 GCC.
#   cmake -B build/win64 -G Ninja \
#         -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-x86_64.cmake
# The libraries come from build/deps/x86_64, filled by
# scripts/build-windows-deps.sh x86_64.
set(QV_MINGW_ARCH x86_64)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
