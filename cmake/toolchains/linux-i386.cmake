# Builds 32-bit x86 Linux programs with the host's g++ -m32 against Debian's
# i386 packages (multiarch), so the portable code and its unit tests run with
# the shipped program's 4-byte pointers and size_t.
#   cmake -B build/host32 -G Ninja \
#         -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/linux-i386.cmake
# Packages: g++-multilib, qemu-user and the -dev:i386 libraries
# (scripts/install-packages.sh installs them). The kernel of the build
# machines refuses 32-bit programs, so ctest, test discovery and any program
# of the build run under qemu-i386.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)

set(CMAKE_C_COMPILER   gcc)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_C_FLAGS_INIT   "-m32")
set(CMAKE_CXX_FLAGS_INIT "-m32")
set(CMAKE_EXE_LINKER_FLAGS_INIT    "-m32")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-m32")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-m32")

# Libraries, headers and package files of the i386 architecture only, never
# the 64-bit ones beside them.
set(CMAKE_IGNORE_PATH /usr/lib/x86_64-linux-gnu /lib/x86_64-linux-gnu
    /usr/lib/x86_64-linux-gnu/cmake)
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/i386-linux-gnu/pkgconfig:/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# -L / is QEMU_LD_PREFIX=/: the i386 loader and libraries come from the
# host's multiarch folders.
find_program(QV_QEMU_I386 qemu-i386 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR "${QV_QEMU_I386};-L;/")
