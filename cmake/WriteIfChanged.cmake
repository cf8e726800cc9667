# Writes text to a file only when the file does not already hold it, so that configuring
# again leaves generated sources untouched and rebuilds nothing.
function(torva_write_if_changed path text)
    set(previous "")

    if(EXISTS "${path}")
        file(READ "${path}" previous)
    endif()

    if(NOT previous STREQUAL text)
        file(WRITE "${path}" "${text}")
    endif()
endfunction()
