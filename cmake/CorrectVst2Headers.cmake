# Copies the VST 2 headers into the build tree with the corrections that JUCE's VST 2
# code needs; the plug-in and the test host are both built against this copy.
#
# Debian's clean-room headers (fst-dev) only give the numbers their authors could
# observe, and stand-ins far outside the protocol's range for the rest. JUCE's wrapper
# dispatches on some of those: built as they are, the plug-in answers "bypass" to the
# host's capability question but never sees the host's bypass request, and the host
# never hears that the plug-in's I/O or display changed. Those numbers are filled in
# here, from the published protocol.
#
# The same header declares the speakers of a speaker arrangement as an open-ended
# array, where JUCE's hosting code expects eight fixed slots: it sizes arrangements as
# sizeof (VstSpeakerArrangement) plus the channels beyond eight, and writes past the
# end of the heap block otherwise. The plug-in side only uses offsetof there.
#
# Headers that already define these (a full SDK) pass through unchanged.
#
# Usage: cmake -DSOURCE=<folder with aeffect.h and aeffectx.h> -DDESTINATION=<folder>
#              -P CorrectVst2Headers.cmake
include("${CMAKE_CURRENT_LIST_DIR}/WriteIfChanged.cmake")

set(opcodes
    "EFFECT:SetBypass:44"
    "EFFECT:GetTailSize:52"
    "EFFECT:KeysRequired:57"
    "EFFECT:GetNumMidiInputChannels:78"
    "EFFECT:GetNumMidiOutputChannels:79"
    "HOST:IOChanged:13"
    "HOST:UpdateDisplay:42")

file(MAKE_DIRECTORY "${DESTINATION}")
set(all_text "")

foreach(header aeffect.h aeffectx.h fst.h)
    if(NOT EXISTS "${SOURCE}/${header}")
        continue()
    endif()

    file(READ "${SOURCE}/${header}" text)
    string(REGEX REPLACE "(SpeakerProperties[ \t]+speakers)\\[\\]" "\\1[8]" text "${text}")

    # Pin properties end in 48 reserved bytes, which the clean-room header leaves out;
    # JUCE's wrapper writes the short label's terminator into them.
    string(REPLACE "  char shortLabel[8];\n} FST_UNKNOWN(t_fstPinProperties);"
                   "  char shortLabel[8];\n  char future[48];\n} FST_UNKNOWN(t_fstPinProperties);" text "${text}")

    # Pin flags, which hosts use to see stereo pairs; the clean-room header leaves them 0.
    string(REPLACE "FST_FLAG_UNKNOWN(PinIsActive)" "FST_FLAG(PinIsActive, 0)" text "${text}")
    string(REPLACE "FST_FLAG_UNKNOWN(PinIsStereo)" "FST_FLAG(PinIsStereo, 1)" text "${text}")
    string(REPLACE "FST_FLAG_UNKNOWN(PinUseSpeaker)" "FST_FLAG(PinUseSpeaker, 2)" text "${text}")

    foreach(opcode IN LISTS opcodes)
        string(REPLACE ":" ";" fields "${opcode}")
        list(GET fields 0 side)
        list(GET fields 1 name)
        list(GET fields 2 number)
        string(REPLACE "FST_${side}_OPCODE_UNKNOWN(${name})" "FST_${side}_OPCODE(${name}, ${number})" text "${text}")
    endforeach()

    torva_write_if_changed("${DESTINATION}/${header}" "${text}")

    string(APPEND all_text "${text}")
endforeach()

if(NOT all_text MATCHES "SpeakerProperties[ \t]+speakers\\[8\\]")
    message(FATAL_ERROR "Torva: the VST 2 headers in ${SOURCE} have no speaker arrangement with eight slots")
endif()

if(all_text MATCHES "OPCODE_UNKNOWN\\((SetBypass|GetTailSize|KeysRequired|GetNumMidi|IOChanged|UpdateDisplay)")
    message(FATAL_ERROR "Torva: the VST 2 headers in ${SOURCE} still leave ${CMAKE_MATCH_1} open")
endif()
