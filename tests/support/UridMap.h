#pragma once

#include <lv2/urid/urid.h>

#include <map>
#include <string>
#include <vector>

/** urid:map and urid:unmap, as every LV2 host that keeps state provides them. */
class UridMap final
{
public:
    UridMap();
    UridMap (const UridMap&) = delete;
    UridMap& operator= (const UridMap&) = delete;

    LV2_URID map (const char* uri);
    const char* unmap (LV2_URID urid) const;

    LV2_URID_Map mapFeature;
    LV2_URID_Unmap unmapFeature;

private:
    std::map<std::string, LV2_URID> ids;
    std::vector<std::string> uris;
};
