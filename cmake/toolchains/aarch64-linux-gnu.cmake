# Linux on 64-bit Arm, cross-compiled with Debian's g++-aarch64-linux-gnu and run under
# qemu-user (qemu-user-static), so the arm64 binaries are tested on this machine.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# Libraries and headers come from the Arm sysroot only; programs (the build tools) from
# this machine.
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# "-cpu max" offers SVE and SVE2 besides NEON, so every instruction set the shaper
# dispatches to on arm64 runs here.
find_program(TORVA_QEMU_AARCH64 NAMES qemu-aarch64-static qemu-aarch64)
if(TORVA_QEMU_AARCH64)
    set(CMAKE_CROSSCOMPILING_EMULATOR "${TORVA_QEMU_AARCH64};-L;/usr/aarch64-linux-gnu;-cpu;max")
endif()
