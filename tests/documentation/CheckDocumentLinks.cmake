# Every relative link and picture (Markdown, or <img src>) in README.md and docs/*.md must
# point to a file that exists, and a link to a heading (file.md#anchor) to a heading of
# that file, named as GitHub names its anchors. Links with a scheme (https:, mailto:) are not followed.
# Usage: cmake -DROOT=<folder holding README.md and docs/> -P CheckDocumentLinks.cmake

cmake_minimum_required(VERSION 3.25)

# CMake's lists do not split at a semicolon inside square brackets, so these go before
# Markdown text becomes a list.
function(torva_without_brackets text result)
    string(REPLACE "[" "" text "${text}")
    string(REPLACE "]" "" text "${text}")
    string(REPLACE ";" "," text "${text}")
    set(${result} "${text}" PARENT_SCOPE)
endfunction()

# The anchors of a Markdown file's headings, outside fenced code.
function(torva_heading_anchors document result)
    file(READ "${document}" text)
    torva_without_brackets("${text}" text)
    string(REPLACE "\n" ";" lines "${text}")
    set(anchors "")
    set(inFence FALSE)

    foreach(line IN LISTS lines)
        if(line MATCHES "^```")
            if(inFence)
                set(inFence FALSE)
            else()
                set(inFence TRUE)
            endif()
        elseif(NOT inFence AND line MATCHES "^#+ +(.*)$")
            string(TOLOWER "${CMAKE_MATCH_1}" anchor)
            string(REGEX REPLACE "[^a-z0-9 _-]" "" anchor "${anchor}")
            string(REPLACE " " "-" anchor "${anchor}")
            list(APPEND anchors "${anchor}")
        endif()
    endforeach()

    set(${result} "${anchors}" PARENT_SCOPE)
endfunction()

file(GLOB documents "${ROOT}/README.md" "${ROOT}/docs/*.md")

if(NOT documents)
    message(FATAL_ERROR "no README.md or docs/*.md under ${ROOT}")
endif()

set(broken "")
set(checked 0)

foreach(document IN LISTS documents)
    file(READ "${document}" text)
    get_filename_component(folder "${document}" DIRECTORY)
    file(RELATIVE_PATH name "${ROOT}" "${document}")

    # [text](target) and ![alt](target); a title after the target is not used here.
    string(REPLACE "](" "@link(" text "${text}")
    torva_without_brackets("${text}" text)
    string(REGEX MATCHALL "@link\\([^) ]*\\)" links "${text}")

    # <img src="target" ...>: pictures shown at a set width.
    string(REGEX MATCHALL "<img [^>]*src=\"[^\"]*\"" pictures "${text}")

    foreach(picture IN LISTS pictures)
        string(REGEX REPLACE "^.*src=\"([^\"]*)\"$" "@link(\\1)" picture "${picture}")
        list(APPEND links "${picture}")
    endforeach()

    foreach(link IN LISTS links)
        string(REGEX REPLACE "^@link\\((.*)\\)$" "\\1" target "${link}")

        if(target MATCHES "^[a-zA-Z][a-zA-Z0-9+.-]*:")
            continue()
        endif()

        math(EXPR checked "${checked} + 1")
        string(REGEX REPLACE "#.*$" "" path "${target}")
        set(anchor "")

        if(target MATCHES "#(.*)$")
            set(anchor "${CMAKE_MATCH_1}")
        endif()

        if(path STREQUAL "")
            set(file "${document}")
        else()
            set(file "${folder}/${path}")
        endif()

        if(NOT EXISTS "${file}")
            list(APPEND broken "${name}: ${target}: no such file")
        elseif(NOT anchor STREQUAL "")
            torva_heading_anchors("${file}" anchors)

            if(NOT anchor IN_LIST anchors)
                list(APPEND broken "${name}: ${target}: no such heading")
            endif()
        endif()
    endforeach()
endforeach()

if(broken)
    list(JOIN broken "\n  " report)
    message(FATAL_ERROR "broken links:\n  ${report}")
endif()

message(STATUS "${checked} relative links checked, all found")
