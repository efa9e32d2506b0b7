/*
 * Explicitly instantiates the ring for the link and lane layers.
 */
#include "mapdata/LayerRing.h"

template class LayerRing<xog::services::lvm2::datatypes::DT_linkLayerShortRange_struct>;
template class LayerRing<xog::services::lvm2::datatypes::DT_laneLayer_struct>;
