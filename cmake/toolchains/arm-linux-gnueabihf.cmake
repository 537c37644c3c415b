# 32-bit ARM Linux (ARMv7, hard float): 4-byte pointers, unsigned char.
# cmake -S . -B build/cross-armhf -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/arm-linux-gnueabihf.cmake
set(CMAKE_SYSTEM_PROCESSOR arm)
set(TARVIK_TRIPLET arm-linux-gnueabihf)
set(TARVIK_QEMU qemu-arm)
# The notes on the argument-passing change of gcc 7.1 concern objects built
# by older compilers, which nothing here links.
set(CMAKE_C_FLAGS_INIT -Wno-psabi)
set(CMAKE_CXX_FLAGS_INIT -Wno-psabi)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
