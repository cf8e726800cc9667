# JUCE 7.0.5's VST 3 wrapper allocates on the host's audio thread, which the real-time
# checks of the host-level tests find in the loaded binary: every process call copies a
# channel map (a std::vector) of each input bus, where a reference would do.
#
# The plug-in is built from a corrected copy of the file in the build tree. The
# correction only applies where the text is exactly as in 7.0.5, so a JUCE that has
# changed the code is used as it is. (The LV2 plug-in is our own: cmake/Lv2Bundle.cmake.)
#
# Usage, after juce_add_plugin: torva_correct_juce_wrappers(<plug-in target>)

include("${CMAKE_CURRENT_LIST_DIR}/WriteIfChanged.cmake")

function(torva_correct_juce_wrapper_file source destination before after out_applied)
    file(READ "${source}" text)
    string(FIND "${text}" "${before}" position)

    if(position EQUAL -1)
        message(STATUS "Torva: ${source} has changed since JUCE 7.0.5; built as it is")
        set(${out_applied} FALSE PARENT_SCOPE)
        return()
    endif()

    string(REPLACE "${before}" "${after}" text "${text}")

    torva_write_if_changed("${destination}" "${text}")

    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${source}")
    set(${out_applied} TRUE PARENT_SCOPE)
endfunction()

function(torva_correct_juce_wrappers plugin_target)
    set(corrected "${CMAKE_BINARY_DIR}/juce-corrected")

    if(TARGET ${plugin_target}_VST3)
        # The wrapper includes this header as <juce_audio_processors/...>, so a copy earlier
        # on its include path takes its place.
        set(header "juce_audio_processors/format_types/juce_VST3Common.h")
        torva_correct_juce_wrapper_file(
            "${JUCE_MODULES_DIR}/${header}" "${corrected}/vst3/${header}"
            "const auto mapping = map[busIndex];"
            "const auto& mapping = map[busIndex];"
            applied)

        if(applied)
            target_include_directories(${plugin_target}_VST3 BEFORE PRIVATE "${corrected}/vst3")
        endif()
    endif()
endfunction()
