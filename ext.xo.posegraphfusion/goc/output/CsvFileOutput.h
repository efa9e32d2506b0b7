// The node poses of a graph dump as a CSV pose table with GPS week seconds and geodetic position.
#pragma once

#include "goc/output/GeodeticFileOutput.h"

namespace goc::output {

class CsvFileOutput : public GeodeticFileOutput {
public:
    using GeodeticFileOutput::GeodeticFileOutput;

    /// Opens the file and writes the header line.
    void open() override;
    std::string getFileExtension() const override { return "csv"; }

protected:
    void writePoseRow(std::int64_t timestampUs, const std::optional<std::pair<double, double>>& geodetic, double x,
                      double y, double theta) override;
};

}  // namespace goc::output
