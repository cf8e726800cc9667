# WebAssembly, compiled with Debian's emscripten (3.1.6) and run under node, so the DSP core's
# tests run on this machine as the browser will run the core.
#
# Debian's emscripten runs its JavaScript optimiser (at link time) on node with Debian's own
# node modules (acorn), which it does not put on node's path itself; and its generated loader
# fetches the .wasm file with node 18's and 20's experimental fetch, which takes no plain
# path: node runs the tests without it.
find_program(TORVA_NODE NAMES node nodejs REQUIRED)
find_path(TORVA_DEBIAN_NODE_MODULES acorn/package.json PATHS /usr/share/nodejs /usr/lib/nodejs NO_DEFAULT_PATH)

set(CMAKE_CROSSCOMPILING_EMULATOR "${TORVA_NODE};--no-experimental-fetch")

include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)

if(TORVA_DEBIAN_NODE_MODULES)
    set(CMAKE_C_LINKER_LAUNCHER /usr/bin/env "NODE_PATH=${TORVA_DEBIAN_NODE_MODULES}")
    set(CMAKE_CXX_LINKER_LAUNCHER /usr/bin/env "NODE_PATH=${TORVA_DEBIAN_NODE_MODULES}")
endif()

# WebAssembly's 128-bit SIMD (every current browser, node 16.4 on): the vector path runs on
# Highway's WASM target, two doubles a vector (Source/DSP/WasmDoubleOperations.h), rather than
# on its emulated vectors. Added to every compile, rather than to the initial flags, so that a
# build folder configured before keeps it too.
add_compile_options(-msimd128)
