# Qtractor's plug-in scanner, as Qtractor runs it when it looks for plug-ins: one line
# "CLAP:<file>" on its standard input, one line per plug-in it can open on its output:
#   CLAP|<name>|<audio ins>:<outs>|<MIDI ins>:<outs>|<control ins>:<outs>|<flags>|<file>|<index>|<ID hash>
# Both of Torva's must be there, told apart by name: "Torva", stereo 2:2, and "Torva Mono",
# mono 1:1 audio, Drive and the bypass among their control inputs (at least those two: the
# CLAP tests check the list against the table of settings), and an editor (GUI).
#
# Usage: cmake -DSCANNER=<qtractor_plugin_scan> -DCLAP_FILE=<Torva.clap>
#              [-DTOOL_ENVIRONMENT="NAME=value ..."] -P CheckQtractorScan.cmake
file(WRITE "${CMAKE_CURRENT_BINARY_DIR}/qtractor-scan-input.txt" "CLAP:${CLAP_FILE}\n")
separate_arguments(environment UNIX_COMMAND "${TOOL_ENVIRONMENT}")

execute_process(
    COMMAND "${CMAKE_COMMAND}" -E env ${environment} "${SCANNER}"
    INPUT_FILE "${CMAKE_CURRENT_BINARY_DIR}/qtractor-scan-input.txt"
    OUTPUT_VARIABLE listed
    ERROR_VARIABLE errors
    RESULT_VARIABLE result
    TIMEOUT 120)

message(STATUS "qtractor_plugin_scan (${result}):\n${listed}${errors}")

foreach(expected
        "CLAP\\|Torva\\|2:2\\|0:0\\|([2-9]|[1-9][0-9]+):0\\|GUI[^|]*\\|[^|]*Torva\\.clap\\|0\\|"
        "CLAP\\|Torva Mono\\|1:1\\|0:0\\|([2-9]|[1-9][0-9]+):0\\|GUI[^|]*\\|[^|]*Torva\\.clap\\|1\\|")
    if(NOT listed MATCHES "${expected}")
        message(FATAL_ERROR "qtractor_plugin_scan did not list a plug-in matching ${expected}")
    endif()
endforeach()

string(REGEX MATCHALL "\nCLAP\\|" lines "\n${listed}")
list(LENGTH lines count)

if(NOT count EQUAL 2)
    message(FATAL_ERROR "qtractor_plugin_scan listed ${count} plug-ins, not 2")
endif()
