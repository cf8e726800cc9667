# Corrections of JUCE 7.0.5, each built from a corrected copy of a JUCE file in the build
# tree. A correction applies only where every text it replaces is exactly as in 7.0.5, so a
# JUCE that has changed the code is used as it is.
#
# - torva_correct_juce_wrappers(<plug-in target>), after juce_add_plugin: the VST 3 wrapper
#   allocates on the host's audio thread, which the real-time checks of the host-level tests
#   find in the loaded binary: every process call copies a channel map (a std::vector) of
#   each input bus, where a reference would do. (The LV2 plug-in is our own:
#   cmake/Lv2Bundle.cmake.)
# - torva_correct_juce_repaints(), in Windows builds once JUCE is added: a window repaints
#   only on the v-blanks that DXGI reports, so it freezes after its first paint wherever
#   IDXGIOutput::WaitForVBlank fails (under Wine, where it is a stub) or no DXGI output shows
#   its monitor; and where the DXGI factory cannot be created (Wine's null display driver)
#   JUCE calls it all the same. Corrected, such windows repaint at about 60 Hz.
#
# As a script, it tells whether every correction applies to a JUCE tree (the Windows build's
# test windows.JuceCorrectionsApply):
#   cmake -DJUCE_MODULES_DIR=<JUCE>/modules -P cmake/CorrectJuce.cmake

include("${CMAKE_CURRENT_LIST_DIR}/WriteIfChanged.cmake")

# Each correction: the file, then pairs of variables holding a text as it is in JUCE 7.0.5
# and the text that takes its place.
set(torva_vst3_file "juce_audio_processors/format_types/juce_VST3Common.h")
set(torva_vst3_map_copy "const auto mapping = map[busIndex];")
set(torva_vst3_map_reference "const auto& mapping = map[busIndex];")
set(torva_vst3_corrections torva_vst3_map_copy torva_vst3_map_reference)

set(torva_windowing_file "juce_gui_basics/native/juce_win32_Windowing.cpp")

set(torva_vblank_wait [[
            if (output->WaitForVBlank() == S_OK)
                triggerAsyncUpdate();
            else
                Thread::sleep (1);
]])
set(torva_vblank_wait_or_pace [[
            // Torva: where no v-blank can be waited for (a thread without a DXGI output,
            // or WaitForVBlank failing, as under Wine), the listeners are called at about
            // 60 Hz instead, so that windows still repaint.
            if (output != nullptr && output->WaitForVBlank() == S_OK)
                triggerAsyncUpdate();
            else if (! wait (1000 / 60))
                triggerAsyncUpdate();
]])

set(torva_vblank_monitor_update [[
        monitor = getMonitorFromOutput (output);
]])
set(torva_vblank_monitor_update_with_output [[
        // Torva: a thread without an output keeps the monitor that it paces.
        if (output != nullptr)
            monitor = getMonitorFromOutput (output);
]])

set(torva_vblank_no_output [[
                ++i;
            }
        }
    }

    void removeListener (const VBlankListener& listener)
]])
set(torva_vblank_no_output_paced [[
                ++i;
            }
        }

        // Torva: no DXGI output shows this monitor, or DXGI is missing: a thread without
        // an output paces the listener instead.
        threads.emplace_back (std::make_unique<VSyncThread> (ComSmartPtr<IDXGIOutput>(), monitor, listener));
    }

    void removeListener (const VBlankListener& listener)
]])

set(torva_dxgi_factory [[
        CreateDXGIFactory (__uuidof (IDXGIFactory), (void**)factory.resetAndGetPointerAddress());
        JUCE_END_IGNORE_WARNINGS_GCC_LIKE

        UINT i = 0;
        ComSmartPtr<IDXGIAdapter> adapter;

        while (factory->EnumAdapters (i, adapter.resetAndGetPointerAddress()) != DXGI_ERROR_NOT_FOUND)
]])
set(torva_dxgi_factory_checked [[
        const auto factoryCreated = CreateDXGIFactory (__uuidof (IDXGIFactory), (void**)factory.resetAndGetPointerAddress());
        JUCE_END_IGNORE_WARNINGS_GCC_LIKE

        UINT i = 0;
        ComSmartPtr<IDXGIAdapter> adapter;

        // Torva: without a factory (Wine's null display driver, a machine without a display
        // adapter) there are no adapters, and every window is paced without a v-blank.
        while (SUCCEEDED (factoryCreated) && factory != nullptr
               && factory->EnumAdapters (i, adapter.resetAndGetPointerAddress()) != DXGI_ERROR_NOT_FOUND)
]])

set(torva_windowing_corrections
    torva_vblank_wait torva_vblank_wait_or_pace
    torva_vblank_monitor_update torva_vblank_monitor_update_with_output
    torva_vblank_no_output torva_vblank_no_output_paced
    torva_dxgi_factory torva_dxgi_factory_checked)

# The corrected text of a JUCE file, and the names of the texts that it lacks: the file has
# changed since 7.0.5 where that list is not empty.
function(torva_corrected_juce_text source corrections out_text out_missing)
    # (CMake reads JUCE's CR LF line ends as LF.)
    file(READ "${source}" text)
    set(missing "")

    while(corrections)
        list(POP_FRONT corrections before_name after_name)
        set(before "${${before_name}}")
        set(after "${${after_name}}")
        string(FIND "${text}" "${before}" position)

        if(position EQUAL -1)
            list(APPEND missing "${before_name}")
        else()
            string(REPLACE "${before}" "${after}" text "${text}")
        endif()
    endwhile()

    set(${out_text} "${text}" PARENT_SCOPE)
    set(${out_missing} "${missing}" PARENT_SCOPE)
endfunction()

# Writes the corrected copy of a file of JUCE's modules folder under destination_folder, if
# every correction applies; out_applied tells.
function(torva_correct_juce_file file corrections destination_folder out_applied)
    set(source "${JUCE_MODULES_DIR}/${file}")
    torva_corrected_juce_text("${source}" "${corrections}" text missing)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${source}")

    if(missing)
        message(STATUS "Torva: ${source} has changed since JUCE 7.0.5 (${missing}); built as it is")
        set(${out_applied} FALSE PARENT_SCOPE)
        return()
    endif()

    torva_write_if_changed("${destination_folder}/${file}" "${text}")
    set(${out_applied} TRUE PARENT_SCOPE)
endfunction()

function(torva_correct_juce_wrappers plugin_target)
    set(corrected "${CMAKE_BINARY_DIR}/juce-corrected/vst3")

    if(TARGET ${plugin_target}_VST3)
        torva_correct_juce_file("${torva_vst3_file}" "${torva_vst3_corrections}" "${corrected}" applied)

        # The wrapper includes this header as <juce_audio_processors/...>, so a copy earlier
        # on its include path takes its place.
        if(applied)
            target_include_directories(${plugin_target}_VST3 BEFORE PRIVATE "${corrected}")
        endif()
    endif()
endfunction()

function(torva_correct_juce_repaints)
    set(corrected "${CMAKE_BINARY_DIR}/juce-corrected/gui")
    torva_correct_juce_file("${torva_windowing_file}" "${torva_windowing_corrections}" "${corrected}" applied)

    if(NOT applied)
        return()
    endif()

    # The module's source file includes the windowing file by a path relative to itself: a
    # copy beside the corrected file, whose other includes name JUCE's files in full, takes
    # its place in every target that builds the module.
    set(module "${JUCE_MODULES_DIR}/juce_gui_basics")
    set(module_source "${module}/juce_gui_basics.cpp")
    file(READ "${module_source}" text)
    string(REGEX REPLACE "#include \"([^\"]+)\"" "#include \"${module}/\\1\"" text "${text}")
    string(REPLACE "#include \"${module}/native/juce_win32_Windowing.cpp\""
                   "#include \"native/juce_win32_Windowing.cpp\"" text "${text}")
    torva_write_if_changed("${corrected}/juce_gui_basics/juce_gui_basics.cpp" "${text}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${module_source}")

    get_target_property(sources juce_gui_basics INTERFACE_SOURCES)
    list(FIND sources "${module_source}" index)

    if(index EQUAL -1)
        message(FATAL_ERROR "Torva: juce_gui_basics is not built from ${module_source}")
    endif()

    list(REMOVE_AT sources ${index})
    list(INSERT sources ${index} "${corrected}/juce_gui_basics/juce_gui_basics.cpp")
    set_target_properties(juce_gui_basics PROPERTIES INTERFACE_SOURCES "${sources}")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    set(changed "")

    foreach(correction IN ITEMS vst3 windowing)
        set(file "${JUCE_MODULES_DIR}/${torva_${correction}_file}")
        torva_corrected_juce_text("${file}" "${torva_${correction}_corrections}" text missing)

        if(missing)
            list(APPEND changed "${file} (${missing})")
        endif()
    endforeach()

    if(changed)
        list(JOIN changed "\n  " changed)
        message(FATAL_ERROR "Torva's corrections of JUCE 7.0.5 do not apply to these files:\n  ${changed}")
    endif()

    message("Torva's corrections of JUCE 7.0.5 apply to ${JUCE_MODULES_DIR}")
endif()
