# What Windows shows of Torva's programs and plug-ins: a version resource in every binary
# (product, company, version and copyright, in Explorer's details), and the knob's icon on the
# standalone application (its file, its windows, the Start menu and the installed-apps list).
# The facts come from juce_add_plugin's arguments (the Torva target's JUCE properties); the
# version is the project's.
#
# JUCE writes the standalone's version resource itself (its resources.rc, from the same
# properties); the other binaries get one from VersionInfo.rc.in. The icon is made at build
# time from the artwork (tools/packaging/knob-icon.sh, ImageMagick), as the Debian package's is:
# <build>/torva.ico, which the installer uses too. Included by the top CMakeLists.txt on
# Windows.

# ImageMagick, for the icon (Debian's imagemagick, in tools/debian-packages.txt).
find_program(TORVA_CONVERT convert REQUIRED)

get_target_property(torva_rc_company Torva JUCE_COMPANY_NAME)
get_target_property(torva_rc_product Torva JUCE_PRODUCT_NAME)
get_target_property(torva_rc_copyright Torva JUCE_COMPANY_COPYRIGHT)
get_target_property(torva_rc_version Torva JUCE_VERSION)

#   torva_add_version_resource(<target> <file name> <description> APP|DLL)
function(torva_add_version_resource target file_name description type)
    set(TORVA_RC_FILE_NAME "${file_name}")
    set(TORVA_RC_DESCRIPTION "${description}")
    set(TORVA_RC_FILE_TYPE "VFT_${type}")
    set(TORVA_RC_COMPANY "${torva_rc_company}")
    set(TORVA_RC_PRODUCT "${torva_rc_product}")
    set(TORVA_RC_COPYRIGHT "${torva_rc_copyright}")
    set(TORVA_RC_VERSION "${torva_rc_version}")
    string(REPLACE "." "," TORVA_RC_VERSION_NUMBERS "${torva_rc_version}.0")
    set(rc "${CMAKE_BINARY_DIR}/resources/${target}-version.rc")
    configure_file("${CMAKE_CURRENT_LIST_DIR}/VersionInfo.rc.in" "${rc}" @ONLY)
    target_sources(${target} PRIVATE "${rc}")
endfunction()

torva_add_version_resource(torva-render torva-render.exe "Torva renderer: audio files through the Torva overdrive" APP)
torva_add_version_resource(Torva_CLAP Torva.clap "Torva CLAP plug-in" DLL)
if(TARGET Torva_VST3)
    torva_add_version_resource(Torva_VST3 Torva.vst3 "Torva VST 3 plug-in" DLL)
endif()
if(TARGET Torva_VST)
    torva_add_version_resource(Torva_VST Torva.dll "Torva VST 2.4 plug-in" DLL)
endif()

set(TORVA_ICON "${CMAKE_BINARY_DIR}/torva.ico")
add_custom_command(OUTPUT "${TORVA_ICON}"
    COMMAND "${CMAKE_CURRENT_LIST_DIR}/../tools/packaging/knob-icon.sh" "${TORVA_ICON}" 256 48 32 24 16
    DEPENDS "${CMAKE_CURRENT_LIST_DIR}/../tools/packaging/knob-icon.sh"
            "${CMAKE_CURRENT_LIST_DIR}/../Source/Components/fond_3x.png"
            "${CMAKE_CURRENT_LIST_DIR}/../Source/Components/marque_3x.png"
    COMMENT "Torva: the knob's icon"
    VERBATIM)
# The first icon of an executable is the one Windows shows for it, and the one JUCE gives its
# windows.
set(torva_icon_rc "${CMAKE_BINARY_DIR}/resources/Torva_Standalone-icon.rc")
file(CONFIGURE OUTPUT "${torva_icon_rc}" CONTENT "1 ICON \"@TORVA_ICON@\"\n" @ONLY)
set_source_files_properties("${torva_icon_rc}" PROPERTIES OBJECT_DEPENDS "${TORVA_ICON}")
target_sources(Torva_Standalone PRIVATE "${torva_icon_rc}")
