# Each fault of MalformedTable.cpp is refused at compile time, with a message that names the
# faulty row and says what is wrong with it.
# Usage: cmake -DCOMPILER=<c++ compiler> -DSOURCE=<MalformedTable.cpp> -DINCLUDE=<Source folder>
#              -P CheckMalformedTables.cmake
set(faults
    "1|a continuous setting needs a finite range"
    "2|two settings with one CLAP parameter ID"
    "3|VST 2 and VST 3 hosts see one parameter, Drive"
    "4|LV2 ports at one offset"
    "5|only a continuous setting's CLAP parameter can be modulatable")

foreach(fault IN LISTS faults)
    string(REPLACE "|" ";" fields "${fault}")
    list(GET fields 0 number)
    list(GET fields 1 expected)

    execute_process(COMMAND "${COMPILER}" -std=c++17 -fsyntax-only "-I${INCLUDE}" -DFAULT=${number} "${SOURCE}"
                    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)

    if(result EQUAL 0)
        message(FATAL_ERROR "fault ${number} (${expected}) compiled")
    endif()

    foreach(part IN ITEMS "faultyRow" "${expected}")
        string(FIND "${output}" "${part}" at)

        if(at EQUAL -1)
            message(FATAL_ERROR "fault ${number}: the compiler does not say \"${part}\":\n${output}")
        endif()
    endforeach()

    message(STATUS "fault ${number} refused: ${expected}")
endforeach()
