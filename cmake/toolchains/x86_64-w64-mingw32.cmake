# 64-bit Windows, cross-compiled with Debian's MinGW-w64 and run under Wine (wine64).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

# The posix flavour: std::thread and std::mutex, which the win32 flavour lacks.
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# GCC cannot align the stack beyond 16 bytes on 64-bit Windows, yet moves 32- and 64-byte
# AVX values to and from it with aligned instructions, which fault (GCC bug 54412). The
# assembler writes every aligned vector move as an unaligned one, as fast on aligned data.
set(CMAKE_C_FLAGS_INIT "-Wa,-muse-unaligned-vector-move")
set(CMAKE_CXX_FLAGS_INIT "-Wa,-muse-unaligned-vector-move")

# The C++ runtime, libgcc and winpthreads linked in: the programs and plug-ins need no
# MinGW DLL beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# Wine runs the tests headless, in a prefix of the build tree's own (see wine-run.sh).
find_program(TORVA_WINE64 wine64 PATHS /usr/lib/wine)
if(TORVA_WINE64)
    set(CMAKE_CROSSCOMPILING_EMULATOR
        "/usr/bin/env;TORVA_WINE64=${TORVA_WINE64};${CMAKE_CURRENT_LIST_DIR}/wine-run.sh;--headless;${CMAKE_BINARY_DIR}/wine-prefix")
endif()
