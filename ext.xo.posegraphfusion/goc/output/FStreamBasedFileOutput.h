// A file output that writes its dump through an output file stream.
#pragma once

#include "goc/output/BaseFileOutput.h"

#include <fstream>

namespace goc::output {

/// A file that cannot be opened leaves the stream failed: the dump's writes are dropped and the
/// counter still advances at close. Destruction closes an open file without advancing it.
class FStreamBasedFileOutput : public BaseFileOutput {
public:
    using BaseFileOutput::BaseFileOutput;

    /// Opens getFileName() truncated, with fixed notation and six decimals.
    void open() override;
    /// Closes the file and advances the counter.
    void close() override;

protected:
    std::ofstream m_stream;
};

}  // namespace goc::output
