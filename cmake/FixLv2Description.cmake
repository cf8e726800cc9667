# Runs after JUCE's juce_lv2_helper has written the LV2 bundle's dsp.ttl, and makes
# the description one that lv2_validate accepts:
#  - doap:maintainer and doap:release need the plug-in to be a doap:Project;
#  - the plug-in is a distortion effect, which hosts use to file it in their menus;
#  - an empty foaf:mbox <> would resolve to the TTL file itself.
# Usage: cmake -DTTL=<path to dsp.ttl> -P FixLv2Description.cmake
file(READ "${TTL}" text)
string(REPLACE "\ta lv2:Plugin ;\n\tdoap:name" "\ta lv2:Plugin , lv2:DistortionPlugin , doap:Project ;\n\tdoap:name" text "${text}")
string(REPLACE "\t\tfoaf:mbox <> ;\n" "" text "${text}")
file(WRITE "${TTL}" "${text}")
