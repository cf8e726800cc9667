# Torva's LV2 bundle, built here rather than by juce_add_plugin: two plug-ins (stereo and
# mono) with Drive as a control port, on the same TorvaAudioProcessor as every other
# format, and the panel as an X11 UI in a binary of its own, which hosts load only to
# show it. The bundle lands where JUCE puts the other formats: Torva_artefacts/<config>/LV2.
#
# Targets: Torva_LV2 (the bundle, UI included) and Torva_LV2_UI. Their classes live in the
# Torva library with the rest of the plug-in code, where the tests reach them too; the two
# binaries add only their entry points.

find_package(PkgConfig REQUIRED)
pkg_check_modules(TORVA_LV2_HEADERS REQUIRED IMPORTED_TARGET lv2)

target_sources(Torva PRIVATE
    Source/Formats/LV2/TorvaLv2Editor.cpp
    Source/Formats/LV2/TorvaLv2Plugin.cpp)
target_link_libraries(Torva PRIVATE PkgConfig::TORVA_LV2_HEADERS)
target_link_libraries(TorvaPluginCode INTERFACE PkgConfig::TORVA_LV2_HEADERS)

set(torva_lv2_bundle "$<GENEX_EVAL:$<TARGET_PROPERTY:Torva,LIBRARY_OUTPUT_DIRECTORY>>/LV2/Torva.lv2")

add_library(Torva_LV2 MODULE Source/Formats/LV2/Lv2Entry.cpp)
set_target_properties(Torva_LV2 PROPERTIES OUTPUT_NAME Torva)

add_library(Torva_LV2_UI MODULE Source/Formats/LV2/Lv2UiEntry.cpp)
set_target_properties(Torva_LV2_UI PROPERTIES OUTPUT_NAME TorvaEditor)

foreach(target Torva_LV2 Torva_LV2_UI)
    target_link_libraries(${target} PRIVATE TorvaPluginCode PkgConfig::TORVA_LV2_HEADERS)
    set_target_properties(${target} PROPERTIES
        LIBRARY_OUTPUT_DIRECTORY "${torva_lv2_bundle}"
        # Only the lv2_descriptor entry points are exported, as for JUCE's own plug-in
        # binaries: two JUCE copies in one host (plug-in and UI, or another format of
        # Torva) must not bind to each other's symbols.
        C_VISIBILITY_PRESET hidden
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN TRUE)
    # A symbol missing at link time would otherwise only show when a host loads the binary.
    target_link_options(${target} PRIVATE "-Wl,--no-undefined")
endforeach()

# Building the plug-in builds the whole bundle.
add_dependencies(Torva_LV2 Torva_LV2_UI)

# The settings ports' menus, written once for both plug-ins from the lists the code keeps:
# the engine's factors (OversampledShaper::factors), those up to
# OversamplingSettings::largestPlaybackFactor for playing, and the two families of filters.
file(STRINGS Source/Oversampling/OversampledShaper.h torva_factors_line
     REGEX "static constexpr int factors\\[\\] = { [0-9, ]+ };")
file(STRINGS Source/Oversampling/OversamplingSettings.h torva_largest_playback_line
     REGEX "static constexpr int largestPlaybackFactor = [0-9]+;")
string(REGEX MATCH "{ ([0-9, ]+) }" torva_factors "${torva_factors_line}")
string(REPLACE ", " ";" torva_factors "${CMAKE_MATCH_1}")
string(REGEX MATCH "[0-9]+" TORVA_LV2_LARGEST_PLAYBACK_FACTOR "${torva_largest_playback_line}")
if(NOT torva_factors OR NOT TORVA_LV2_LARGEST_PLAYBACK_FACTOR)
    message(FATAL_ERROR "Torva: the oversampling factors were not found in Source/Oversampling")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    Source/Oversampling/OversampledShaper.h Source/Oversampling/OversamplingSettings.h)

function(torva_lv2_scale_point variable label value)
    set(${variable} "${${variable}} , [ rdfs:label \"${label}\" ; rdf:value ${value} ]" PARENT_SCOPE)
endfunction()

set(TORVA_LV2_PLAYBACK_CHOICES "[ rdfs:label \"Off\" ; rdf:value 1 ]")
set(TORVA_LV2_RENDERING_CHOICES "[ rdfs:label \"Same as playback\" ; rdf:value 1 ]")
foreach(factor IN LISTS torva_factors)
    if(factor LESS_EQUAL TORVA_LV2_LARGEST_PLAYBACK_FACTOR)
        torva_lv2_scale_point(TORVA_LV2_PLAYBACK_CHOICES "${factor}x" ${factor})
    endif()
    torva_lv2_scale_point(TORVA_LV2_RENDERING_CHOICES "${factor}x" ${factor})
    set(TORVA_LV2_LARGEST_FACTOR ${factor})
endforeach()

# Values as torva::lv2::filtersPortValue writes them.
set(TORVA_LV2_FILTERS_CHOICES "[ rdfs:label \"Linear phase\" ; rdf:value 0 ]")
torva_lv2_scale_point(TORVA_LV2_FILTERS_CHOICES "Low latency" 1)

# The description, with the version, the menus and the binaries' names filled in.
set(TORVA_LV2_BINARY "$<TARGET_FILE_NAME:Torva_LV2>")
set(TORVA_LV2_UI_BINARY "$<TARGET_FILE_NAME:Torva_LV2_UI>")

foreach(description manifest.ttl torva.ttl)
    configure_file("Source/Formats/LV2/${description}.in" "${CMAKE_CURRENT_BINARY_DIR}/lv2/${description}" @ONLY)
    file(GENERATE OUTPUT "${torva_lv2_bundle}/${description}"
         INPUT "${CMAKE_CURRENT_BINARY_DIR}/lv2/${description}")
endforeach()
