# Runs after JUCE's juce_lv2_helper has written the LV2 bundle's TTL files, and makes
# the description one that lv2_validate accepts.
# dsp.ttl:
#  - doap:maintainer and doap:release need the plug-in to be a doap:Project;
#  - the plug-in is a distortion effect, which hosts use to file it in their menus;
#  - an empty foaf:mbox <> would resolve to the TTL file itself.
# ui.ttl: JUCE swaps two terms: ui:noUserResize is a feature, not extension data, and
# opts:interface is extension data, not a feature.
# Usage: cmake -DBUNDLE=<path to the .lv2 folder> -P FixLv2Description.cmake
file(READ "${BUNDLE}/dsp.ttl" text)
string(REPLACE "\ta lv2:Plugin ;\n\tdoap:name" "\ta lv2:Plugin , lv2:DistortionPlugin , doap:Project ;\n\tdoap:name" text "${text}")
string(REPLACE "\t\tfoaf:mbox <> ;\n" "" text "${text}")
file(WRITE "${BUNDLE}/dsp.ttl" "${text}")

if(EXISTS "${BUNDLE}/ui.ttl")
    file(READ "${BUNDLE}/ui.ttl" text)
    string(REGEX MATCH "lv2:extensionData[^;]*;" extension_data "${text}")
    string(REGEX MATCH "lv2:optionalFeature[^;]*;" optional_features "${text}")
    string(REPLACE "\t\tui:noUserResize ,\n" "" fixed_extension_data "${extension_data}")
    string(REPLACE "\t\topts:interface ,\n" "" fixed_optional_features "${optional_features}")
    string(REPLACE "${extension_data}" "${fixed_extension_data}" text "${text}")
    string(REPLACE "${optional_features}" "${fixed_optional_features}" text "${text}")
    file(WRITE "${BUNDLE}/ui.ttl" "${text}")
endif()
