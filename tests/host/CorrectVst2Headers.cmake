# Copies the VST 2 headers for the test host into the build tree, with one fix.
#
# Debian's clean-room VST 2 header declares the speakers of a speaker arrangement as
# an open-ended array, where JUCE's hosting code expects eight fixed slots: it sizes
# its arrangements as sizeof (VstSpeakerArrangement) plus the channels beyond eight,
# and compiled against the open-ended form it writes past the end of the heap block.
# The plug-in itself only uses offsetof on that structure and is built against the
# headers as they are.
#
# Usage: cmake -DSOURCE=<folder with aeffect.h and aeffectx.h> -DDESTINATION=<folder>
#              -P CorrectVst2Headers.cmake
set(all_text "")

foreach(header aeffect.h aeffectx.h fst.h)
    if(EXISTS "${SOURCE}/${header}")
        file(READ "${SOURCE}/${header}" text)
        string(REGEX REPLACE "(SpeakerProperties[ \t]+speakers)\\[\\]" "\\1[8]" text "${text}")
        file(WRITE "${DESTINATION}/${header}" "${text}")
        string(APPEND all_text "${text}")
    endif()
endforeach()

if(NOT all_text MATCHES "SpeakerProperties[ \t]+speakers\\[8\\]")
    message(FATAL_ERROR "Torva: the VST 2 headers in ${SOURCE} have no speaker arrangement with eight slots")
endif()
