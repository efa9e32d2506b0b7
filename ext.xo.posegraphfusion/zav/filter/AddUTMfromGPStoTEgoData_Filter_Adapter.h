// Second stage of the absolute-pose chain: X and Y in the fusion's UTM frame from latitude and
// longitude.
#pragma once

#include "egodata/TEgoData.h"
#include "zav/geodesy/UtmFrame.h"

#include <memory>

namespace ZAV_Filter {

class AddUTMfromGPStoTEgoData_Filter_Adapter {
public:
    static const char* const kNoLatLonText;
    static const char* const kOutsideFrameText;

    explicit AddUTMfromGPStoTEgoData_Filter_Adapter(std::shared_ptr<ZAV::geodesy::UtmFrame> frame);

    /// Drops a sample without both latitude and longitude, or one the frame cannot hold.
    pos::egodata::OptionalEgoData process(const pos::egodata::TEgoData& sample);
    /// The same conversion in place, without keeping zone and hemisphere.
    bool convertInPlace(pos::egodata::TEgoData& sample);

private:
    std::shared_ptr<ZAV::geodesy::UtmFrame> m_frame;
};

}  // namespace ZAV_Filter
