/*
 * Provides the zeroed record and slot access by mask index, through byte copies.
 */
#include "egodata/TEgoData.h"

#include <cstring>

namespace pos::egodata {

TEgoData zeroEgoData()
{
    TEgoData e;
    // Also clears the -1 that construction puts into timeStamp.
    std::memset(static_cast<void*>(&e), 0, sizeof e);
    return e;
}

namespace {
// kLatMask is 3, so its slot is 4, at byte 32.
std::size_t slotOffset(EgoMask mask)
{
    return mask == kAltitudeMask ? 0 : (static_cast<std::size_t>(mask) + 1) * sizeof(double);
}
}  // namespace

double egoSlot(const TEgoValues& v, EgoMask mask)
{
    double value;
    // A copy, since a slot in the packed record may be misaligned for a double.
    std::memcpy(&value, reinterpret_cast<const unsigned char*>(&v) + slotOffset(mask), sizeof value);
    return value;
}

void setEgoSlot(TEgoValues& v, EgoMask mask, double value)
{
    std::memcpy(reinterpret_cast<unsigned char*>(&v) + slotOffset(mask), &value, sizeof value);
}

}  // namespace pos::egodata
