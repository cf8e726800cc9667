# Host-level tests that only the Windows build has, included by CMakeLists.txt.

# The editors of the loaded plug-ins, opened in windows on a virtual display through Wine,
# in a Wine prefix on that display: the other tests' prefix has Wine's null graphics
# driver, where they open too, although DXGI cannot be created there.
find_program(TORVA_XVFB_RUN xvfb-run)
if(TORVA_XVFB_RUN AND CMAKE_CROSSCOMPILING_EMULATOR)
    set(torva_display_emulator ${CMAKE_CROSSCOMPILING_EMULATOR})
    list(TRANSFORM torva_display_emulator REPLACE "^--headless$" "--display")
    list(TRANSFORM torva_display_emulator REPLACE "/wine-prefix$" "/wine-prefix-display")
    add_test(NAME host.juce.EditorsUnderXvfb
        COMMAND "${TORVA_XVFB_RUN}" -a -s "-screen 0 1024x768x24"
                ${torva_display_emulator}
                $<TARGET_FILE:TorvaPluginHostTests> --gtest_filter=*EditorOpensAtItsFixedSize*)
    set_tests_properties(host.juce.EditorsUnderXvfb PROPERTIES LABELS host ENVIRONMENT "${torva_host_environment}")

    # The CLAP editor embedded in a window of our host's.
    add_test(NAME host.clap.EditorUnderXvfb
        COMMAND "${TORVA_XVFB_RUN}" -a -s "-screen 0 1024x768x24"
                ${torva_display_emulator}
                $<TARGET_FILE:TorvaClapHostTests> --gtest_filter=ClapEditor.*)
    set_tests_properties(host.clap.EditorUnderXvfb PROPERTIES LABELS host ENVIRONMENT "${torva_host_environment}")
endif()

# The plug-ins, the standalone and torva-render run on a bare Windows: they name no MinGW
# runtime DLL (libstdc++, libgcc, winpthreads), nor any other library of our build.
find_program(TORVA_OBJDUMP NAMES ${CMAKE_OBJDUMP} x86_64-w64-mingw32-objdump REQUIRED)
add_test(NAME host.dependencies
    COMMAND "${CMAKE_COMMAND}" "-DOBJDUMP=${TORVA_OBJDUMP}"
            "-DLIBRARIES=$<TARGET_FILE:Torva_VST3>$<SEMICOLON>$<TARGET_FILE:Torva_VST>$<SEMICOLON>$<TARGET_FILE:Torva_CLAP>$<SEMICOLON>$<TARGET_FILE:Torva_Standalone>$<SEMICOLON>$<TARGET_FILE:torva-render>"
            -P "${CMAKE_CURRENT_SOURCE_DIR}/CheckDependencies.cmake")
set_tests_properties(host.dependencies PROPERTIES LABELS host)

# Reads Drive off a screenshot of an editor's window, as a user reads the panel, for
# tools/windows-check.sh.
add_executable(torva-read-panel ReadPanelMain.cpp ../PanelReading.cpp)
target_include_directories(torva-read-panel PRIVATE "${PROJECT_SOURCE_DIR}/tests")
target_link_libraries(torva-read-panel PRIVATE TorvaPluginCode)
