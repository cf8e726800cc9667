# Installs the build tree into a scratch home folder, twice, and checks that every
# plug-in lands where Linux hosts look for it, identical to the built one, and that a
# second install replaces the first instead of mixing with it.
#
# Usage: cmake -DBUILD_DIR=<build tree> -DHOME_DIR=<scratch folder> -P CheckInstall.cmake
file(REMOVE_RECURSE "${HOME_DIR}")

function(install_into_home)
    execute_process(
        COMMAND "${CMAKE_COMMAND}" -E env "TORVA_INSTALL_HOME=${HOME_DIR}" "${CMAKE_COMMAND}" --install "${BUILD_DIR}"
        RESULT_VARIABLE result
        OUTPUT_VARIABLE output
        ERROR_VARIABLE output)

    if(NOT result EQUAL 0)
        message(FATAL_ERROR "cmake --install failed (${result}):\n${output}")
    endif()

    message(STATUS "${output}")
endfunction()

function(expect_same installed built)
    if(NOT EXISTS "${HOME_DIR}/${installed}")
        message(FATAL_ERROR "not installed: ${installed}")
    endif()

    file(SHA256 "${HOME_DIR}/${installed}" installed_hash)
    file(SHA256 "${built}" built_hash)

    if(NOT installed_hash STREQUAL built_hash)
        message(FATAL_ERROR "${installed} differs from ${built}")
    endif()
endfunction()

install_into_home()

# A file left from an older version inside a bundle would be read by hosts as well.
file(WRITE "${HOME_DIR}/.lv2/Torva.lv2/old.ttl" "")
file(WRITE "${HOME_DIR}/.vst3/Torva.vst3/Contents/old.txt" "")
install_into_home()

foreach(leftover .lv2/Torva.lv2/old.ttl .vst3/Torva.vst3/Contents/old.txt)
    if(EXISTS "${HOME_DIR}/${leftover}")
        message(FATAL_ERROR "a second install left ${leftover} behind")
    endif()
endforeach()

file(GLOB artefacts "${BUILD_DIR}/Torva_artefacts/*")
list(FILTER artefacts EXCLUDE REGEX "JuceLibraryCode$")
list(LENGTH artefacts count)

if(NOT count EQUAL 1)
    message(FATAL_ERROR "expected the artefacts of one configuration in ${BUILD_DIR}/Torva_artefacts")
endif()

file(GLOB vst3_libraries RELATIVE "${artefacts}/VST3/Torva.vst3" "${artefacts}/VST3/Torva.vst3/Contents/*-linux/Torva.so")

if(NOT vst3_libraries)
    message(FATAL_ERROR "no VST 3 library in ${artefacts}/VST3/Torva.vst3")
endif()

expect_same(".vst3/Torva.vst3/${vst3_libraries}" "${artefacts}/VST3/Torva.vst3/${vst3_libraries}")
expect_same(".lv2/Torva.lv2/manifest.ttl" "${artefacts}/LV2/Torva.lv2/manifest.ttl")
expect_same(".lv2/Torva.lv2/torva.ttl" "${artefacts}/LV2/Torva.lv2/torva.ttl")
expect_same(".lv2/Torva.lv2/libTorva.so" "${artefacts}/LV2/Torva.lv2/libTorva.so")
expect_same(".lv2/Torva.lv2/libTorvaEditor.so" "${artefacts}/LV2/Torva.lv2/libTorvaEditor.so")
expect_same(".clap/Torva.clap" "${artefacts}/CLAP/Torva.clap")
expect_same(".vst/Torva.so" "${artefacts}/VST/libTorva.so")
expect_same(".local/bin/Torva" "${artefacts}/Standalone/Torva")

execute_process(COMMAND test -x "${HOME_DIR}/.local/bin/Torva" RESULT_VARIABLE not_executable)

if(not_executable)
    message(FATAL_ERROR "the installed standalone is not executable")
endif()
