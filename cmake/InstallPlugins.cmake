# `cmake --install` puts each built plug-in where Linux hosts look for it:
# VST 3 in ~/.vst3, LV2 in ~/.lv2, CLAP in ~/.clap, VST 2 in ~/.vst, the standalone in
# ~/.local/bin.
# TORVA_INSTALL_HOME, in the environment, overrides the home folder.
# Included on Linux and BSD only (TORVA_LINUX_PARTS).

install(CODE [[
    if(DEFINED ENV{TORVA_INSTALL_HOME})
        set(TORVA_HOME "$ENV{TORVA_INSTALL_HOME}")
    else()
        set(TORVA_HOME "$ENV{HOME}")
    endif()

    # Copies a built folder or file into place as `name`, replacing an older copy.
    function(torva_put source folder name)
        get_filename_component(source "${source}" REALPATH)
        if(NOT name MATCHES "^Torva" OR NOT EXISTS "${source}")
            message(FATAL_ERROR "Torva: refusing to install '${source}' as '${name}'")
        endif()
        set(destination "${TORVA_HOME}/${folder}/${name}")
        file(REMOVE_RECURSE "${destination}")
        if(IS_DIRECTORY "${source}")
            file(COPY "${source}/" DESTINATION "${destination}" USE_SOURCE_PERMISSIONS)
        else()
            file(MAKE_DIRECTORY "${TORVA_HOME}/${folder}")
            file(COPY_FILE "${source}" "${destination}")
        endif()
        message(STATUS "Torva: installed ${destination}")
    endfunction()
]])

if(TARGET Torva_VST3)
    # On Linux the library sits in Torva.vst3/Contents/<arch>-linux/.
    install(CODE "torva_put(\"$<TARGET_FILE_DIR:Torva_VST3>/../..\" .vst3 Torva.vst3)")
endif()

if(TARGET Torva_LV2)
    install(CODE "torva_put(\"$<TARGET_FILE_DIR:Torva_LV2>\" .lv2 Torva.lv2)")
endif()

if(TARGET Torva_CLAP)
    install(CODE "torva_put(\"$<TARGET_FILE:Torva_CLAP>\" .clap Torva.clap)")
endif()

if(TARGET Torva_VST)
    install(CODE "torva_put(\"$<TARGET_FILE:Torva_VST>\" .vst Torva.so)")
endif()

if(TARGET Torva_Standalone)
    install(CODE "torva_put(\"$<TARGET_FILE:Torva_Standalone>\" .local/bin Torva)")
endif()
