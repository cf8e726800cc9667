# `cmake --install` puts each built plug-in where Linux hosts look for it:
# VST 3 in ~/.vst3, LV2 in ~/.lv2, CLAP in ~/.clap, VST 2 in ~/.vst, the standalone and
# torva-render in ~/.local/bin. TORVA_INSTALL_HOME, in the environment, overrides the home
# folder.
#
# It keeps a record of what it put there, ~/.local/share/Torva/installed-files.txt, from which
# `tools/install.sh --uninstall` removes exactly that: a line "file <SHA-256> <path>" for each
# file installed, and "folder <path>" for each folder that an install made (the bundles, and
# ~/.clap and the like where they did not exist), paths relative to the home folder. A later
# install adds to the record: folders that an earlier one made stay in it.
#
# Hosts load the copies in the home folder before those installed for every user, so the install
# says so when Torva's Debian package (or any copy in /usr) is there too. TORVA_SYSTEM_ROOT, in
# the environment, names another root folder to look in than /, for the tests.
#
# Included on Linux and BSD only (TORVA_LINUX_PARTS).

install(CODE [[
    if(DEFINED ENV{TORVA_INSTALL_HOME})
        set(TORVA_HOME "$ENV{TORVA_INSTALL_HOME}")
    else()
        set(TORVA_HOME "$ENV{HOME}")
    endif()
    set(TORVA_RECORD_FOLDER ".local/share/Torva")
    set(TORVA_RECORD "${TORVA_HOME}/${TORVA_RECORD_FOLDER}/installed-files.txt")
    set_property(GLOBAL PROPERTY TORVA_RECORDED_FILES "")
    set_property(GLOBAL PROPERTY TORVA_RECORDED_FOLDERS "")

    # Makes a folder of the home (a path relative to it) with its parents, recording each one
    # that it makes.
    function(torva_make_folder folder)
        string(REPLACE "/" ";" parts "${folder}")
        set(path "")
        foreach(part IN LISTS parts)
            string(APPEND path "${part}")
            if(NOT IS_DIRECTORY "${TORVA_HOME}/${path}")
                file(MAKE_DIRECTORY "${TORVA_HOME}/${path}")
                set_property(GLOBAL APPEND PROPERTY TORVA_RECORDED_FOLDERS "${path}")
            endif()
            string(APPEND path "/")
        endforeach()
    endfunction()

    # Records an installed file or folder of the home, with everything in the folder.
    function(torva_record path)
        set(items "${path}")
        if(IS_DIRECTORY "${TORVA_HOME}/${path}")
            file(GLOB_RECURSE contents LIST_DIRECTORIES true RELATIVE "${TORVA_HOME}" "${TORVA_HOME}/${path}/*")
            list(APPEND items ${contents})
        endif()
        foreach(item IN LISTS items)
            if(IS_DIRECTORY "${TORVA_HOME}/${item}")
                set_property(GLOBAL APPEND PROPERTY TORVA_RECORDED_FOLDERS "${item}")
            else()
                file(SHA256 "${TORVA_HOME}/${item}" hash)
                set_property(GLOBAL APPEND PROPERTY TORVA_RECORDED_FILES "file ${hash} ${item}")
            endif()
        endforeach()
    endfunction()

    # Copies a built folder or file into place as `name`, replacing an older copy.
    function(torva_put source folder name)
        get_filename_component(source "${source}" REALPATH)
        if(NOT name MATCHES "^(Torva|torva-render$)" OR NOT EXISTS "${source}")
            message(FATAL_ERROR "Torva: refusing to install '${source}' as '${name}'")
        endif()
        torva_make_folder("${folder}")
        set(destination "${TORVA_HOME}/${folder}/${name}")
        file(REMOVE_RECURSE "${destination}")
        if(IS_DIRECTORY "${source}")
            file(COPY "${source}/" DESTINATION "${destination}" USE_SOURCE_PERMISSIONS)
        else()
            file(COPY_FILE "${source}" "${destination}")
        endif()
        torva_record("${folder}/${name}")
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

install(CODE "torva_put(\"$<TARGET_FILE:torva-render>\" .local/bin torva-render)")

install(CODE [[
    # The record: this install's files, with those of earlier installs that are still there
    # and were not installed again, and every folder an install made that is still there.
    torva_make_folder("${TORVA_RECORD_FOLDER}")
    get_property(files GLOBAL PROPERTY TORVA_RECORDED_FILES)
    get_property(folders GLOBAL PROPERTY TORVA_RECORDED_FOLDERS)
    set(installed_paths "")
    foreach(line IN LISTS files)
        string(REGEX REPLACE "^file [0-9a-f]+ " "" path "${line}")
        list(APPEND installed_paths "${path}")
    endforeach()
    if(EXISTS "${TORVA_RECORD}")
        file(STRINGS "${TORVA_RECORD}" earlier)
        foreach(line IN LISTS earlier)
            if(line MATCHES "^file [0-9a-f]+ (.+)$")
                # (The install script runs without the policies that allow IN_LIST.)
                list(FIND installed_paths "${CMAKE_MATCH_1}" installed_again)
                if(installed_again EQUAL -1 AND EXISTS "${TORVA_HOME}/${CMAKE_MATCH_1}")
                    list(APPEND files "${line}")
                endif()
            elseif(line MATCHES "^folder (.+)$" AND IS_DIRECTORY "${TORVA_HOME}/${CMAKE_MATCH_1}")
                list(APPEND folders "${CMAKE_MATCH_1}")
            endif()
        endforeach()
    endif()
    list(REMOVE_DUPLICATES folders)
    list(TRANSFORM folders PREPEND "folder ")
    list(SORT files)
    list(SORT folders)
    list(JOIN files "\n" file_lines)
    list(JOIN folders "\n" folder_lines)
    file(WRITE "${TORVA_RECORD}" "${file_lines}\n${folder_lines}\n")
    message(STATUS "Torva: recorded in ${TORVA_RECORD} (tools/install.sh --uninstall removes it all)")

    # Torva for every user of the machine, from the Debian package or copied by hand.
    set(system_copies "")
    foreach(path usr/lib/vst3/Torva.vst3 usr/lib/lv2/Torva.lv2 usr/lib/clap/Torva.clap usr/lib/vst/Torva.so
                 usr/local/lib/vst3/Torva.vst3 usr/local/lib/lv2/Torva.lv2 usr/local/lib/clap/Torva.clap
                 usr/local/lib/vst/Torva.so)
        if(EXISTS "$ENV{TORVA_SYSTEM_ROOT}/${path}")
            list(APPEND system_copies "/${path}")
        endif()
    endforeach()
    if(system_copies)
        list(JOIN system_copies "\n  " system_lines)
        message(NOTICE "
Note: Torva is also installed for every user of this machine (by its Debian package, or by hand):
  ${system_lines}
Hosts find both and prefer the copies in your home folder (LV2 hosts may even mix the two), so the
system-wide ones, and their updates, do not play. To play those, remove your own copies again:
  tools/install.sh --uninstall
")
    endif()
]])
