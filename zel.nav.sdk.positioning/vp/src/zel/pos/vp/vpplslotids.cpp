// The process-wide slot id counter and slot length.
#include "zel/pos/vp/vpplslotids.h"

namespace {

// Used only on the data-processor thread, under the engine's object lock.
uint32_t g_ui32SlotIdCounter = 0;

}  // namespace

void vpPLSlotIdsReset()
{
    g_ui32SlotIdCounter = 0;
}

uint32_t vpPLSlotNextId()
{
    return ++g_ui32SlotIdCounter;
}

int32_t vpPLSlotLength()
{
    return PL_PROCESS_SLOT_LENGTH;
}
