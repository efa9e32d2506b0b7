// Fuzz target: a payload decoded as the reply of getDiagnosticDataValues; raw data of the length
// of record 1500 or 1501 go on to that record's decoder, its text and the sensor setup.
#include "xog/services/diagnosticdatadistribution/client/AdaptationRecords.h"
#include "xog/services/diagnosticdatadistribution/datatypes/MethodWire.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace diagDataDistClient;
    xog::services::diagnosticdatadistribution::datatypes::DiagnosticDataResult result;
    try {
        result = xog::services::diagnosticdatadistribution::datatypes::decodeDiagnosticDataReply(data, size);
    } catch (const std::exception&) {
        return 0;  // refused whole
    }
    if (result.rawData.size() > size) {
        std::abort();
    }
    if (result.rawData.size() == kAntennaOffsetLength) {
        const AntennaOffset o = decodeAntennaOffset(result.rawData);
        if (!(o.x <= 10.0 && o.y <= 10.0 && o.z <= 10.0 && o.axleDistance <= 10.0)) {
            std::abort();
        }
    } else if (result.rawData.size() == kZavConfigurationLength) {
        SensorSetup setup = kDefaultSensorSetup;
        updateSensorSetup(setup, decodeZavConfiguration(result.rawData));
    }
    if (rawDataToString(result.rawData).empty() != result.rawData.empty()) {
        std::abort();
    }
    return 0;
}
