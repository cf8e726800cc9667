# Torva.clap, built here rather than by juce_add_plugin (JUCE 7 has no CLAP wrapper): one file
# that holds a stereo and a mono plug-in, on the same TorvaAudioProcessor as every other format,
# with the editor embedded in the host's window. The ABI is declared by us
# (Source/Formats/CLAP/ClapAbi.h); nothing outside Debian is needed. The file lands where JUCE
# puts the other formats: Torva_artefacts/<config>/CLAP/Torva.clap.
#
# Target: Torva_CLAP. Its classes live in the Torva library with the rest of the plug-in code,
# as the LV2 ones do; the file adds only its entry point.

target_sources(Torva PRIVATE
    Source/Formats/CLAP/ClapCalls.cpp
    Source/Formats/CLAP/ClapParameters.cpp
    Source/Formats/CLAP/ClapStreams.cpp
    Source/Formats/CLAP/TorvaClapEditor.cpp
    Source/Formats/CLAP/TorvaClapPlugin.cpp)

add_library(Torva_CLAP MODULE Source/Formats/CLAP/ClapEntry.cpp)

target_link_libraries(Torva_CLAP PRIVATE TorvaPluginCode)
set_target_properties(Torva_CLAP PROPERTIES
    OUTPUT_NAME Torva
    PREFIX ""
    SUFFIX ".clap"
    LIBRARY_OUTPUT_DIRECTORY "$<GENEX_EVAL:$<TARGET_PROPERTY:Torva,LIBRARY_OUTPUT_DIRECTORY>>/CLAP"
    # Only clap_entry is exported, as for JUCE's own plug-in binaries: two JUCE copies in one
    # host (another format of Torva) must not bind to each other's symbols.
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN TRUE)

if(NOT WIN32)
    # A symbol missing at link time would otherwise only show when a host loads the file.
    target_link_options(Torva_CLAP PRIVATE "-Wl,--no-undefined")
endif()
