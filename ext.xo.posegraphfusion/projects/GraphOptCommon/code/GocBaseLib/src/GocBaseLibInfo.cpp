/*
 * Holds the run statistics of the fusion library and checks values on their way in. Indexed access
 * goes through getEntry, setEntry or setCheckedEntry, which compare the index with the length of
 * the list itself, so it gives false until the number of sources has been set. The lists of one
 * kind of source share their index and are resized together. Scalar setters overwrite the old
 * value even when they log a refusal, while a refused list entry keeps its old value. Refusals are
 * described by constant records and written by a few shared helpers.
 */
#include "GocBaseLibInfo.h"

#include "zav/util/StreamLogger.h"

#include <cmath>

namespace goc::lib {

namespace {

constexpr const char* kLibInfoSourceFile = "GraphOptCommon/code/GocBaseLib/src/GocBaseLibInfo";
constexpr std::int32_t kLibInfoLevel = 2;  // error

/// A refused scalar: "[" name "] " text value " which is invalid."
struct ScalarRefusal {
    const char* setter;
    const char* text;
    std::int32_t verbosity;
    // Number handed to the logger as the line of the message; it is a constant of the table and
    // does not follow edits to the code.
    std::int32_t line;
};

// With a count of 0 the logged line reads "[setOptimizableVerticesCount] attempted to set the
// number of optimizable vertices to 0 which is invalid."
constexpr ScalarRefusal kVerticesCountRefusal{
    "setOptimizableVerticesCount", "attempted to set the number of optimizable vertices to ", 0, 51};
constexpr ScalarRefusal kOptimizationDurationRefusal{
    "setOptimizationDuration", "attempted to set the optimization duration to ", 0, 66};
constexpr ScalarRefusal kEstimationDurationRefusal{
    "setEstimationDuration", "attempted to set the pose estimation duration to ", 1, 81};
constexpr ScalarRefusal kError2BeforeRefusal{
    "setError2BeforeOpt", "squared error before optimization set to", 1, 210};
constexpr ScalarRefusal kError2AfterRefusal{
    "setError2AfterOpt", "squared error after optimization set to ", 1, 223};

/// A refused indexed value: the "failed" text for an index beyond the list, the "attempted" text
/// for a value out of range; both continue with the index.
struct IndexedRefusal {
    const char* setter;
    const char* failedText;
    const char* attemptedText;
    std::int32_t verbosity;
    // Reported together with failedText, while valueLine is reported with attemptedText, so the
    // two causes can be told apart by number as well as by text.
    std::int32_t indexLine;
    std::int32_t valueLine;
};

constexpr IndexedRefusal kOdometryRateRefusal{"setOdometrySrcRobustifiedRate",
                                              "failed to set the robustificationrate of the odometry source ",
                                              "attempted to set the robustificationrate of the odometry source ",
                                              1, 116, 120};
constexpr IndexedRefusal kAbsRateRefusal{"setAbsSrcRobustifiedRate",
                                         "failed to set the robustificationrate of the absolute pose source ",
                                         "attempted to set the robustificationrate of the absolute pose source ",
                                         1, 166, 170};
constexpr IndexedRefusal kOdometryFrequencyRefusal{"setOdometrySrcFrequency_Hz",
                                                   "failed to set the frequency of odometry source ",
                                                   "attempted to set the frequency of the odometry source ",
                                                   1, 95, 100};
constexpr IndexedRefusal kAbsFrequencyRefusal{"setAbsSrcFrequency_Hz",
                                              "failed to set the frequency of the absolute source ",
                                              "LibInfo: attempted to set the frequency of the absolute source ",
                                              1, 145, 150};

// Starts an error line and hands back the logger, so the caller appends its text and ends the line
// with std::endl.
ZAV::util::StreamLogger& libInfoLine(const char* setter, std::int32_t verbosity, std::int32_t line)
{
    return ZAV::util::StreamLogger::global().message(kLibInfoLevel, verbosity, kLibInfoSourceFile, line)
           << "[" << setter << "] ";
}

// A template because the refused values differ in type: an unsigned vertex count, signed durations
// and floating-point errors.
template <typename T>
void logRefusedScalar(const ScalarRefusal& refusal, T value)
{
    libInfoLine(refusal.setter, refusal.verbosity, refusal.line) << refusal.text << value << " which is invalid."
                                                                 << std::endl;
}

// Both ends of the range count as valid, and -1 is matched exactly, so -0.5 and 1.2 are refused.
// NaN fails every comparison and is refused too.
bool isValidRate(double rate) { return (rate >= 0.0 && rate <= 1.0) || rate == -1.0; }
// NaN is refused because the comparison is false for it; zero passes.
bool isValidFrequency(double frequency) { return frequency >= 0.0; }

// Tests the index before the value, so a call with both wrong logs only the index. The list is
// written after both tests have passed, which is what keeps the old entry on a refusal. The
// accepts function supplies the range, so rates and frequencies share this path.
bool setCheckedEntry(std::vector<double>& list, std::size_t index, double value, bool (*accepts)(double),
                     const IndexedRefusal& refusal)
{
    if (index >= list.size()) {
        libInfoLine(refusal.setter, refusal.verbosity, refusal.indexLine) << refusal.failedText << index << "."
                                                                          << std::endl;
        return false;
    }
    if (!accepts(value)) {
        libInfoLine(refusal.setter, refusal.verbosity, refusal.valueLine)
            << refusal.attemptedText << index << " to " << value << " which is invalid." << std::endl;
        return false;
    }
    list[index] = value;
    return true;
}

// Writes to value only on success, so a caller can preset a default and keep it when the index is
// too large. An empty list refuses index 0 as well.
template <typename T>
bool getEntry(const std::vector<T>& list, std::size_t index, T& value)
{
    if (index >= list.size()) {
        return false;
    }
    value = list[index];
    return true;
}

// Used for the counts, where no value is out of range and only the index can be refused; that
// refusal is not logged. T is deduced from both the list and the value, so the two types have to
// match exactly.
template <typename T>
bool setEntry(std::vector<T>& list, std::size_t index, T value)
{
    if (index >= list.size()) {
        return false;
    }
    list[index] = value;
    return true;
}

}  // namespace

// Assigning a fresh object also empties the per-source lists, so the numbers of sources must be
// set again before indexed setters succeed.
void LibInfo::reset()
{
    // Has to be read before the assignment below, which sets the member back to 0.
    const std::uint64_t vertexLimit = maxNumOptimizableVertices;
    *this = LibInfo();
    maxNumOptimizableVertices = vertexLimit;
}

// Resizing keeps the entries that still fit: going from 2 to 3 sources leaves 0 and 1 as they are
// and adds a zero entry 2, going back to 1 drops the tail. The three lists must stay equally long,
// because getNumOfOdometrySources looks only at the frequencies.
void LibInfo::setNumOfOdometrySources(std::size_t count)
{
    odometrySrcFrequencies_Hz.resize(count, 0.0);
    odometrySrcSampleCounts.resize(count, 0);
    odometrySrcRobustifiedRates.resize(count, 0.0);
}

// Works like the odometry variant with a fourth list for the fixed vertices. A further per-source
// list would have to be resized here too, or its indexed access would be refused.
void LibInfo::setNumOfAbsSources(std::size_t count)
{
    absSrcFrequencies_Hz.resize(count, 0.0);
    absSrcSampleCounts.resize(count, 0);
    absSrcRobustifiedRates.resize(count, 0.0);
    numOfAbsVerticesOfAbsSrc.resize(count, 0);
}

bool LibInfo::getOdometrySrcFrequency_Hz(std::size_t index, double& value) const
{
    return getEntry(odometrySrcFrequencies_Hz, index, value);
}
bool LibInfo::getOdometrySrcRobustifiedRate(std::size_t index, double& value) const
{
    return getEntry(odometrySrcRobustifiedRates, index, value);
}
bool LibInfo::getOdometrySrcSampleCount(std::size_t index, std::uint64_t& value) const
{
    return getEntry(odometrySrcSampleCounts, index, value);
}
bool LibInfo::getAbsSrcFrequency_Hz(std::size_t index, double& value) const
{
    return getEntry(absSrcFrequencies_Hz, index, value);
}
bool LibInfo::getAbsSrcRobustifiedRate(std::size_t index, double& value) const
{
    return getEntry(absSrcRobustifiedRates, index, value);
}
bool LibInfo::getAbsSrcSampleCount(std::size_t index, std::uint64_t& value) const
{
    return getEntry(absSrcSampleCounts, index, value);
}
bool LibInfo::getNumOfAbsVerticesOfAbsSrc(std::size_t index, std::uint64_t& value) const
{
    return getEntry(numOfAbsVerticesOfAbsSrc, index, value);
}

bool LibInfo::setOdometrySrcSampleCount(std::size_t index, std::uint64_t value)
{
    return setEntry(odometrySrcSampleCounts, index, value);
}
bool LibInfo::setAbsSrcSampleCount(std::size_t index, std::uint64_t value)
{
    return setEntry(absSrcSampleCounts, index, value);
}
bool LibInfo::setNumOfAbsVerticesOfAbsSrc(std::size_t index, std::uint64_t value)
{
    return setEntry(numOfAbsVerticesOfAbsSrc, index, value);
}

// Zero is still written, so the count of an earlier run does not survive a refusal.
void LibInfo::setOptimizableVerticesCount(std::uint64_t count)
{
    optimizableVerticesCount = count;
    if (count == 0) {
        logRefusedScalar(kVerticesCountRefusal, count);
    }
}

// A negative duration is clamped while the log shows the value as given: -5 is stored as 0 and
// logged as -5.
void LibInfo::setOptimizationDuration(std::int64_t duration_us)
{
    optimizationDuration = duration_us >= 0 ? duration_us : 0;
    if (duration_us < 0) {
        logRefusedScalar(kOptimizationDurationRefusal, duration_us);
    }
}

void LibInfo::setEstimationDuration(std::int64_t duration_us)
{
    estimationDuration = duration_us >= 0 ? duration_us : 0;
    if (duration_us < 0) {
        logRefusedScalar(kEstimationDurationRefusal, duration_us);
    }
}

// The value is stored before the test, so a negative error stays visible to the getter and in the
// statistics file.
void LibInfo::setError2BeforeOpt(double value)
{
    error2BeforeOpt = value;
    if (value < 0.0) {
        logRefusedScalar(kError2BeforeRefusal, value);
    }
}

void LibInfo::setError2AfterOpt(double value)
{
    error2AfterOpt = value;
    if (value < 0.0) {
        logRefusedScalar(kError2AfterRefusal, value);
    }
}

// The lower bound has one exception: exactly -1 is stored as a marker, so a reader that averages
// rates has to leave such entries out.
bool LibInfo::setOdometrySrcRobustifiedRate(std::size_t index, double rate)
{
    return setCheckedEntry(odometrySrcRobustifiedRates, index, rate, isValidRate, kOdometryRateRefusal);
}

bool LibInfo::setAbsSrcRobustifiedRate(std::size_t index, double rate)
{
    return setCheckedEntry(absSrcRobustifiedRates, index, rate, isValidRate, kAbsRateRefusal);
}

bool LibInfo::setOdometrySrcFrequency_Hz(std::size_t index, double frequency)
{
    return setCheckedEntry(odometrySrcFrequencies_Hz, index, frequency, isValidFrequency, kOdometryFrequencyRefusal);
}

bool LibInfo::setAbsSrcFrequency_Hz(std::size_t index, double frequency)
{
    return setCheckedEntry(absSrcFrequencies_Hz, index, frequency, isValidFrequency, kAbsFrequencyRefusal);
}

}  // namespace goc::lib
