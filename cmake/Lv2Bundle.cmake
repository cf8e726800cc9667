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

# Where JUCE puts the other formats (<artefacts>/$<CONFIG>, a path a custom command's output
# may name).
get_target_property(torva_artefacts_folder Torva LIBRARY_OUTPUT_DIRECTORY)
set(torva_lv2_bundle "${torva_artefacts_folder}/LV2/Torva.lv2")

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

# The description (torva.ttl, manifest.ttl), written from its templates, the port layouts and
# the table of settings by a program of the build's own, so that what hosts read is what the
# plug-in does.
add_executable(torva-lv2-description
    Source/Formats/LV2/Lv2Description.cpp
    Source/Formats/LV2/Lv2DescriptionMain.cpp)
target_include_directories(torva-lv2-description PRIVATE Source)

foreach(description manifest.ttl torva.ttl)
    set(template "${CMAKE_CURRENT_SOURCE_DIR}/Source/Formats/LV2/${description}.in")
    add_custom_command(OUTPUT "${torva_lv2_bundle}/${description}"
        COMMAND torva-lv2-description "${template}" "${torva_lv2_bundle}/${description}" "${PROJECT_VERSION}"
                "$<TARGET_FILE_NAME:Torva_LV2>" "$<TARGET_FILE_NAME:Torva_LV2_UI>"
        DEPENDS torva-lv2-description "${template}"
        COMMENT "Writing the LV2 bundle's ${description}"
        VERBATIM)
    list(APPEND torva_lv2_descriptions "${torva_lv2_bundle}/${description}")
endforeach()

add_custom_target(Torva_LV2_Description DEPENDS ${torva_lv2_descriptions})
add_dependencies(Torva_LV2 Torva_LV2_Description)
