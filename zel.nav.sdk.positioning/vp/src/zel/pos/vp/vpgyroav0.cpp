// IGyroAV0Processor: the AV0 records and their setters.
#include "zel/pos/vp/vpgyroav0.h"

namespace {

// The third member marks these records as never set, so a stored value of 0 can be told from no
// value.
constexpr VPAV0Last_t kNeverSet = {0, 0, VP_AV0_NEVER_SET};
constexpr VPAV0Entry_t kNoEntry = {-1, 0, 0};

}  // namespace

IGyroAV0Processor::IGyroAV0Processor() : ui8Active(0), lastAV0(kNeverSet), lastSecondAV0(kNeverSet), secondAV0(kNoEntry)
{
    for (VPAV0Entry_t& entry : aAV0) {
        entry = kNoEntry;
    }
}

void IGyroAV0Processor::activate()
{
    ui8Active = 1;
}

void IGyroAV0Processor::deactivate()
{
    ui8Active = 0;
}

void IGyroAV0Processor::setAV0(int32_t i32Value, int32_t i32State, int32_t i32Time)
{
    lastAV0 = {i32Value, i32State, VP_AV0_SET};
    // The cast turns a negative state into a large number, so one comparison rejects both ends: -1
    // becomes 4294967295 and leaves the table untouched, while lastAV0 is still updated.
    if (static_cast<uint32_t>(i32State) < VP_AV0_STATES) {
        aAV0[i32State] = {i32Value, i32Time, i32State};
    }
}

void IGyroAV0Processor::setAV0Second(int32_t i32Value, int32_t i32State, int32_t i32Time)
{
    lastSecondAV0 = {i32Value, i32State, VP_AV0_SET};
    secondAV0 = {i32Value, i32Time, i32State};
}
