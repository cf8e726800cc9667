/*
 * Maps URIs to LV2 URIDs numbered from 1 in first-seen order, and back again, through feature
 * structs whose handle is this object, which is why it cannot be copied.
 */
#include "UridMap.h"

UridMap::UridMap()
    : mapFeature{ this,
                  [] (LV2_URID_Map_Handle self, const char* uri)
                  { return static_cast<UridMap*> (self)->map (uri); } }
    , unmapFeature{ this, [] (LV2_URID_Unmap_Handle self, LV2_URID urid) {
                       return static_cast<const UridMap*> (self)->unmap (urid);
                   } }
{
}

LV2_URID UridMap::map (const char* uri)
{
    const auto [position, inserted] = ids.emplace (uri, static_cast<LV2_URID> (ids.size() + 1));

    if (inserted)
        uris.push_back (uri);

    return position->second;
}

const char* UridMap::unmap (LV2_URID urid) const
{
    // URID 0 and any URID not yet handed out give null.
    return urid >= 1 && urid <= uris.size() ? uris[urid - 1].c_str() : nullptr;
}
