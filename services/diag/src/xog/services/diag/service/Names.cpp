// The log names of the events, the status values and the monitor actions.
#include "xog/services/diag/service/DFCCId.h"
#include "xog/services/diag/service/MonitorStatus.h"

#include <iterator>

namespace diagnosisService {

namespace {

struct DfccEntry {
    DFCCId id;
    const char* name;
};

// The ids have gaps, for example from 0x83D10E to 0x83D120, so dfccName compares entry by entry
// instead of indexing.
constexpr DfccEntry kDfccNames[] = {
    {0x83D100, "POS_Overall_System"},
    {0x83D101, "POS_Input_GNSS"},
    {0x83D102, "POS_Input_Odometry"},
    {0x83D103, "POS_Output_MapMatched"},
    {0x83D104, "POS_Output_DeadReckoning"},
    {0x83D105, "POS_Output_Static"},
    {0x83D106, "POS_Input_Landmarks_FrontCamera"},
    {0x83D107, "POS_Input_Landmarks_TopView"},
    {0x83D108, "POS_Input_Landmarks_Lidar"},
    {0x83D109, "POS_Input_Landmarks_Radar"},
    {0x83D10A, "POS_Input_Map"},
    {0x83D10B, "POS_Input_Time"},
    {0x83D10C, "POS_Input_BV_Lines"},
    {0x83D10D, "POS_Input_Odometry_FrontCamera"},
    {0x83D10E, "POS_Input_Position_FrontCamera"},
    {0x83D120, "POS_LBL_System"},
    {0x83D121, "POS_ZAV_System"},
    {0x83D122, "POS_MapMatching_System"},
    {0x83D123, "POS_LaneMatching_System"},
    {0x83D401, "KTN_service_registry_not_attainable"},
    {0x83D501, "KTN_data_bus_service_not_available"},
    {0x83D502, "KTN_data_bus_service_error_value_received"},
    {0x83D503, "KTN_data_bus_service_implausible"},
};

constexpr const char* kUnknownDfcc = "unknown";
constexpr const char* kUnknownValue = "unknonw";  // the texts of the diagnostic manager's logs

// The status value is the index, so the order has to follow the kStatus constants: 0 is "Nominal",
// 3 is "NotAvailable".
constexpr const char* kStatusNames[] = {"Nominal", "Error", "Init", "NotAvailable"};
// Indexed by the numeric value of the action; a change to the enumeration's values needs the same
// change here.
constexpr const char* kActionNames[] = {"kPassed",         "kFailed",          "kPrepassed",
                                        "kPrefailed",      "kFdcThresholdReached", "kResetTestFailed",
                                        "kFreezeDebouncing", "kResetDebouncing", "kPrestore",
                                        "kClearPrestore"};

}  // namespace

// The result points to a string literal, for an unlisted id too, so callers may keep it and need
// no null check.
const char* dfccName(DFCCId id) noexcept
{
    for (const auto& entry : kDfccNames) {
        if (entry.id == id) {
            return entry.name;
        }
    }
    return kUnknownDfcc;
}

const char* statusName(std::uint8_t status) noexcept
{
    // The bound is tested before the array is read: 3 is the last valid index, and 4 already gives
    // the fallback text.
    return status < std::size(kStatusNames) ? kStatusNames[status] : kUnknownValue;
}

const char* actionName(vo::dm::types::MonitorActionType action) noexcept
{
    // As an unsigned number, a negative value would turn into a very large one, so the single
    // upper bound covers both ends.
    const auto value = static_cast<std::size_t>(action);
    return value < std::size(kActionNames) ? kActionNames[value] : kUnknownValue;
}

}  // namespace diagnosisService
