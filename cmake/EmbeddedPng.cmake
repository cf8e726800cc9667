# torva_embed_png(<target> <png> <class> <member> <header>)
#
# Compiles a PNG file into <target> as the static members <class>::<member> (the
# bytes) and <class>::<member>Size (their count). The C++ is written at build time,
# so a regenerated PNG is picked up by the next build, by this script:
set(TORVA_EMBED_PNG_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/WriteCppFromPng.cmake")

function(torva_embed_png target png class member header)
    get_filename_component(source "${png}" ABSOLUTE)
    set(output "${CMAKE_CURRENT_BINARY_DIR}/embedded/${class}_${member}.cpp")

    add_custom_command(OUTPUT "${output}"
        COMMAND "${CMAKE_COMMAND}" "-DINPUT=${source}" "-DOUTPUT=${output}" "-DHEADER=${header}"
                "-DCLASS=${class}" "-DMEMBER=${member}" -P "${TORVA_EMBED_PNG_SCRIPT}"
        DEPENDS "${source}" "${TORVA_EMBED_PNG_SCRIPT}"
        COMMENT "Embedding ${png}"
        VERBATIM)

    target_sources(${target} PRIVATE "${output}")
endfunction()

# torva_embed_png_at_every_scale(<target> <png> <class> <header>)
#
# Embeds <name>.png and its paintings for dense screens beside it, <name>_2x.png and
# <name>_3x.png, as <class>::<name>_png, <class>::<name>_2x_png and <class>::<name>_3x_png
# (each with its Size member).
function(torva_embed_png_at_every_scale target png class header)
    get_filename_component(folder "${png}" DIRECTORY)
    get_filename_component(name "${png}" NAME_WE)

    foreach(suffix "" "_2x" "_3x")
        torva_embed_png(${target} "${folder}/${name}${suffix}.png" ${class} "${name}${suffix}_png" ${header})
    endforeach()
endfunction()
