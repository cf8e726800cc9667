# Turns one PNG file into C++ that defines a class's pair of static members: the bytes
# of the file and their count. The build runs it for each embedded PNG
# (torva_embed_png, in cmake/EmbeddedPng.cmake).
#
#   cmake -DINPUT=<file.png> -DOUTPUT=<file.cpp> -DHEADER=<header to include>
#         -DCLASS=<class> -DMEMBER=<member name> -P WriteCppFromPng.cmake
#
# The file defines <CLASS>::<MEMBER> (const char* const) and <CLASS>::<MEMBER>Size (int).

foreach(variable INPUT OUTPUT HEADER CLASS MEMBER)
    if(NOT DEFINED ${variable})
        message(FATAL_ERROR "WriteCppFromPng.cmake: ${variable} is not set")
    endif()
endforeach()

file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hexLength)
math(EXPR byteCount "${hexLength} / 2")

# Character literals keep the array a plain char array, so the pointer needs no cast
# and both members are constant-initialised.
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
string(REPEAT "'\\\\x[0-9a-f][0-9a-f]'," 16 sixteenBytes)
string(REGEX REPLACE "(${sixteenBytes})" "\\1\n    " bytes "${bytes}")

get_filename_component(inputName "${INPUT}" NAME)
file(WRITE "${OUTPUT}.tmp"
"// Generated at build time from ${inputName} by cmake/WriteCppFromPng.cmake. Do not edit.

#include \"${HEADER}\"

namespace
{
const char bytes[${byteCount}] = {
    ${bytes}
};
} // namespace

const char* const ${CLASS}::${MEMBER} = bytes;
const int ${CLASS}::${MEMBER}Size = ${byteCount};
")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
