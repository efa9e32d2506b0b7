// Test support: map layers with their members present, as the map-data client delivers them.
#pragma once

#include "app/posApplication.h"

namespace app_testing {

inline posApplication::LinkLayer linkLayer(bool withInfo = true)
{
    posApplication::LinkLayer layer;
    layer.linkLayerShortRange.emplace();
    if (withInfo) {
        layer.layerInfo.emplace();
    }
    return layer;
}

inline posApplication::LaneLayer laneLayer()
{
    posApplication::LaneLayer layer;
    layer.linkGroups.emplace();
    layer.layerInfo.emplace();
    return layer;
}

}  // namespace app_testing
