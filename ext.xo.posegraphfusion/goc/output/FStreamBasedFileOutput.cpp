/*
 * Ties one dump to one file: open truncates and formats, close releases the file before the
 * counter moves on.
 */
#include "goc/output/FStreamBasedFileOutput.h"

#include <iomanip>

namespace goc::output {

namespace {
constexpr int kFixedDecimals = 6;
}

void FStreamBasedFileOutput::open()
{
    m_stream.open(getFileName(), std::ios::out | std::ios::trunc);
    // Set at each open because format flags outlast the file and derived classes may change them.
    m_stream << std::fixed << std::setprecision(kFixedDecimals);
}

void FStreamBasedFileOutput::close()
{
    m_stream.close();
    advanceFileCounter();
}

}  // namespace goc::output
