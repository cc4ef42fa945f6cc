# Shared part of the mingw-w64 toolchain files: the caller sets
# QV_MINGW_ARCH (i686 or x86_64) and CMAKE_SYSTEM_PROCESSOR.
set(CMAKE_SYSTEM_NAME Windows)
set(QV_MINGW_TRIPLE ${QV_MINGW_ARCH}-w64-mingw32)

# The -posix compilers: the default (win32 thread model) ones have no
# std::thread or std::mutex.
set(CMAKE_C_COMPILER   ${QV_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QV_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER  ${QV_MINGW_TRIPLE}-windres)

# Prefix of the libraries built by scripts/build-windows-deps.sh.
if(NOT QV_DEPS_PREFIX)
  get_filename_component(QV_DEPS_PREFIX
    "${CMAKE_CURRENT_LIST_DIR}/../../build/deps/${QV_MINGW_ARCH}" ABSOLUTE)
endif()
set(QV_DEPS_PREFIX "${QV_DEPS_PREFIX}" CACHE PATH "Prefix of the Windows libraries")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QV_DEPS_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/${QV_MINGW_TRIPLE} ${QV_DEPS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Programs and DLLs carry their own copy of libgcc, libstdc++ and
# winpthread, so they run without the compiler's DLLs beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT    "-static-libgcc -static-libstdc++ -static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++ -static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++ -static")
