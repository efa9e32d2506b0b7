/*
 * Registers the six arrays with the base view, in their order of declaration.
 */
#include "LandmarkCollectionDto.h"

namespace TavinInterfaces {

LandmarkCollectionDto::LandmarkCollectionDto()
{
    addChild(&lines);
    addChild(&points);
    addChild(&polylines);
    addChild(&polylinePoints);
    addChild(&corners);
    addChild(&planes);
}

}  // namespace TavinInterfaces
