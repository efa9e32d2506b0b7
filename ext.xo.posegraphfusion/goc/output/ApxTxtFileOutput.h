// The node poses of a graph dump as comma-separated text lines for downstream tools: GPS week
// seconds, geodetic position and the graph position among zeros.
#pragma once

#include "goc/output/GeodeticFileOutput.h"

namespace goc::output {

/// The time is the GPS week seconds less the offset; in the first seconds of a week it falls
/// into the previous week.
class ApxTxtFileOutput : public GeodeticFileOutput {
public:
    using GeodeticFileOutput::GeodeticFileOutput;

    void open() override;
    std::string getFileExtension() const override { return "txt"; }

protected:
    void writePoseRow(std::int64_t timestampUs, const std::optional<std::pair<double, double>>& geodetic, double x,
                      double y, double theta) override;
};

}  // namespace goc::output
