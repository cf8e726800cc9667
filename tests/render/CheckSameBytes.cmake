# torva-render writes the same bytes on every system: renders a fixture with the given
# options and compares the output file's SHA-256 with the one the Linux x86-64 build gives.
# Usage: cmake "-DRENDER=<emulator|...|torva-render>" -DINPUT=<file> -DOUTPUT=<file>
#              "-DOPTIONS=<option|...>" -DEXPECTED=<SHA-256> [-DPROGRAM_DRIVE=Z:] -P CheckSameBytes.cmake
# PROGRAM_DRIVE prefixes the paths the program sees (Z: for Wine); lists are split at "|".
string(REPLACE "|" ";" render "${RENDER}")
string(REPLACE "|" ";" options "${OPTIONS}")
string(REPLACE "|" " " shown "${OPTIONS}")

file(REMOVE "${OUTPUT}")
execute_process(COMMAND ${render} "${PROGRAM_DRIVE}${INPUT}" "${PROGRAM_DRIVE}${OUTPUT}" ${options}
                RESULT_VARIABLE result ERROR_VARIABLE messages)

if(NOT result EQUAL 0)
    message(FATAL_ERROR "torva-render ${shown} exited with ${result}: ${messages}")
endif()

file(SHA256 "${OUTPUT}" hash)
message(STATUS "torva-render ${shown}: ${hash}")

if(NOT hash STREQUAL EXPECTED)
    message(FATAL_ERROR "torva-render ${shown} wrote ${hash}, the Linux x86-64 build ${EXPECTED}")
endif()
