// The fusion library's statistics file: one header line and one comma-terminated line of run
// statistics per call.
#include "GocBaseLib.h"

#include <ostream>

namespace goc::lib {

namespace statistics_file_detail {

// Each name carries its own comma. The order must match the values streamed in
// writeStatisticsLine, eight of each before the sources begin; nothing checks this, so a new
// column needs a change in both places.
constexpr const char* kGraphColumns[] = {"Time,",
                                         "OptimizationDuration_ms,",
                                         "EstimationDuration_ms,",
                                         "MaxNumOptimizableVertices,",
                                         "OptimizableVerticesCount,",
                                         "EdgesCount,",
                                         "Error2BeforeOpt,",
                                         "Error2AfterOpt,"};
/// Per odometry source: "OdoSrc" i and the column name.
constexpr const char* kOdometryColumns[] = {"BufferCount,", "Frequency_Hz,", "RobustificationRate,"};
/// Per absolute source: prefix, i and the column name.
struct AbsColumn {
    const char* prefix;
    const char* name;
};
// The last entry keeps the whole name in its prefix, so source 0 gives "AbsSrc0BufferCount," but
// "FixedVertFromAbsSrc0,".
constexpr AbsColumn kAbsColumns[] = {
    {"AbsSrc", "BufferCount,"}, {"AbsSrc", "Frequency_Hz,"}, {"AbsSrc", "RobustificationRate,"},
    {"FixedVertFromAbsSrc", ","}};
// One comma for each odometry column, so that a source without values does not shift the columns
// after it. The text for absolute sources has four for the same reason.
constexpr const char* kMissingOdometryValues = " , , ,";
constexpr const char* kMissingAbsValues = " , , , ,";

}  // namespace statistics_file_detail

using namespace statistics_file_detail;

// Truncation discards the content of an existing file. Clearing the flag makes the first line
// written afterwards bring its header along.
bool BaseLib::openStatisticsFile(const std::string& path)
{
    statisticsHeaderWritten = false;
    statisticsFile.open(path, std::ios::out | std::ios::trunc);
    return statisticsFile.is_open();
}

// Gives true as well when no file was open, since only the state after closing is looked at.
bool BaseLib::closeStatisticsFile()
{
    statisticsHeaderWritten = false;
    statisticsFile.close();
    return !statisticsFile.is_open();
}

// The columns follow from the numbers of sources at the time of the first line: one odometry and
// one absolute source give 8 + 3 + 4 = 15. The numbers have to stay the same while the file is
// open, or later rows no longer fit the header.
void BaseLib::writeStatisticsHeader()
{
    for (const char* column : kGraphColumns) {
        statisticsFile << column;
    }
    for (std::size_t i = 0; i < statistics.getNumOfOdometrySources(); ++i) {
        for (const char* column : kOdometryColumns) {
            statisticsFile << "OdoSrc" << i << column;
        }
    }
    for (std::size_t i = 0; i < statistics.getNumOfAbsSources(); ++i) {
        for (const AbsColumn& column : kAbsColumns) {
            statisticsFile << column.prefix << i << column.name;
        }
    }
    statisticsFile << std::endl;
    statisticsHeaderWritten = true;
}

// False means that no file is open. The header is written on the first call and not on opening,
// because the numbers of sources may not be set before.
bool BaseLib::writeStatisticsLine(std::int64_t time)
{
    if (!statisticsFile.is_open()) {
        return false;
    }
    if (!statisticsHeaderWritten) {
        writeStatisticsHeader();
    }
    statisticsFile << time << "," << statistics.getOptimizationDuration() << "," << statistics.getEstimationDuration()
                   << "," << statistics.getMaxNumOptimizableVertices() << ","
                   << statistics.getOptimizableVerticesCount() << "," << statistics.getNumOfEdgesInGraph() << ","
                   << statistics.getError2BeforeOpt() << "," << statistics.getError2AfterOpt() << ",";
    for (std::size_t i = 0; i < statistics.getNumOfOdometrySources(); ++i) {
        std::uint64_t count = 0;
        double frequency = 0.0;
        double rate = 0.0;
        // The three values are written together or not at all: if one getter refuses the index,
        // the whole group becomes blanks and the row keeps its width.
        if (statistics.getOdometrySrcSampleCount(i, count) && statistics.getOdometrySrcFrequency_Hz(i, frequency) &&
            statistics.getOdometrySrcRobustifiedRate(i, rate)) {
            statisticsFile << count << "," << frequency << "," << rate << ",";
        } else {
            statisticsFile << kMissingOdometryValues;
        }
    }
    for (std::size_t i = 0; i < statistics.getNumOfAbsSources(); ++i) {
        std::uint64_t count = 0;
        double frequency = 0.0;
        double rate = 0.0;
        std::uint64_t fixedVertices = 0;
        // All four getters must succeed, as for odometry; the defaults above are never printed.
        if (statistics.getAbsSrcSampleCount(i, count) && statistics.getAbsSrcFrequency_Hz(i, frequency) &&
            statistics.getAbsSrcRobustifiedRate(i, rate) && statistics.getNumOfAbsVerticesOfAbsSrc(i, fixedVertices)) {
            statisticsFile << count << "," << frequency << "," << rate << "," << fixedVertices << ",";
        } else {
            statisticsFile << kMissingAbsValues;
        }
    }
    // Besides ending the row this flushes the stream, so finished rows do not wait in its buffer.
    statisticsFile << std::endl;
    return true;
}

}  // namespace goc::lib
