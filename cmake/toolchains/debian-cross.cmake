# Shared part of the Debian cross toolchains. The including file sets
# TARVIK_TRIPLET (the GNU triplet, also the multiarch folder name),
# CMAKE_SYSTEM_PROCESSOR and TARVIK_QEMU (the qemu-user program for the target).
#
# The compilers come from g++-<triplet>, whose C library lives in the sysroot
# /usr/<triplet>; zlib, libspeex and GoogleTest come from Debian's multiarch
# packages (pkg:armhf, pkg:arm64) under /usr/lib/<triplet>.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${TARVIK_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${TARVIK_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${TARVIK_TRIPLET})
set(TARVIK_SYSROOT /usr/${TARVIK_TRIPLET})

# The target's .pc files only; the host's would link x86 libraries.
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/${TARVIK_TRIPLET}/pkgconfig:/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# Tests run under user-mode emulation. -L makes the sysroot's loader and C
# library answer for /lib; the search path keeps the loader on that same C
# library (the host's ld.so.cache would pick the multiarch copy, another build)
# and then falls back to the multiarch libraries.
find_program(TARVIK_QEMU_PROGRAM ${TARVIK_QEMU} REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR
  ${TARVIK_QEMU_PROGRAM} -L ${TARVIK_SYSROOT} -E LD_LIBRARY_PATH=/lib:/usr/lib/${TARVIK_TRIPLET})
