# The plug-in wrappers of JUCE 7.0.5 allocate on the host's audio thread in two places,
# which the real-time checks of the host-level tests find in the loaded binaries:
#
# - VST 3: every process call copies a channel map (a std::vector) of each input bus,
#   where a reference would do.
# - LV2: the channel buffer is resized to each run's length while keeping its content,
#   and AudioBuffer reallocates whenever a run is longer than the one before, although
#   the buffer was allocated for the largest block when the plug-in was activated. Hosts
#   that split their cycles at loop points or events do that all the time.
#
# The plug-in is built from corrected copies of the two files in the build tree. Each
# correction only applies where the text is exactly as in 7.0.5, so a JUCE that has
# changed the code is used as it is.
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

    if(TARGET ${plugin_target}_LV2)
        # The content need not survive the resize: the wrapper fills every channel from the
        # host's ports before processing. Without it, a shorter length reuses the buffer
        # that activation allocated for the largest block.
        set(client "juce_audio_plugin_client/LV2/juce_LV2_Client.cpp")
        torva_correct_juce_wrapper_file(
            "${JUCE_MODULES_DIR}/${client}" "${corrected}/lv2/LV2/juce_LV2_Client.cpp"
            "audio.setSize (audio.getNumChannels(), static_cast<int> (numSteps), true, false, true);"
            "audio.setSize (audio.getNumChannels(), static_cast<int> (numSteps), false, false, true);"
            applied)

        if(applied)
            # The wrapper is compiled from the module's juce_audio_plugin_client_LV2.cpp, a
            # source of the module's LV2 target; ours includes the corrected copy instead.
            set(unit "${corrected}/lv2/juce_audio_plugin_client_LV2.cpp")
            torva_write_if_changed("${unit}" "#include \"LV2/juce_LV2_Client.cpp\"\n")

            get_target_property(module juce::juce_audio_plugin_client_LV2 ALIASED_TARGET)
            get_target_property(sources ${module} INTERFACE_SOURCES)
            list(TRANSFORM sources REPLACE ".*/juce_audio_plugin_client_LV2\\.cpp$" "${unit}")
            set_target_properties(${module} PROPERTIES INTERFACE_SOURCES "${sources}")
        endif()
    endif()
endfunction()
