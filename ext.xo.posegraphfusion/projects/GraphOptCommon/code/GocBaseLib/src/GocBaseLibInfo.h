// Run statistics of the pose-graph fusion library: graph sizes, durations, squared errors and
// per-source sample counts, rates and robustification shares. Refused values are logged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace goc::lib {

class LibInfo {
public:
    /// Zeroes every value and empties every list; the vertex limit keeps its value.
    void reset();

    void setNumOfOdometrySources(std::size_t count);
    void setNumOfAbsSources(std::size_t count);
    std::size_t getNumOfOdometrySources() const { return odometrySrcFrequencies_Hz.size(); }
    std::size_t getNumOfAbsSources() const { return absSrcFrequencies_Hz.size(); }

    std::uint64_t getOptimizableVerticesCount() const { return optimizableVerticesCount; }
    std::uint64_t getMaxNumOptimizableVertices() const { return maxNumOptimizableVertices; }
    std::int64_t getOptimizationDuration() const { return optimizationDuration; }
    std::int64_t getEstimationDuration() const { return estimationDuration; }
    std::uint64_t getNumOfEdgesInGraph() const { return numOfEdgesInGraph; }
    double getError2BeforeOpt() const { return error2BeforeOpt; }
    double getError2AfterOpt() const { return error2AfterOpt; }

    /// Indexed getters: false for an index beyond the list, the out value untouched.
    bool getOdometrySrcFrequency_Hz(std::size_t index, double& value) const;
    bool getOdometrySrcRobustifiedRate(std::size_t index, double& value) const;
    bool getOdometrySrcSampleCount(std::size_t index, std::uint64_t& value) const;
    bool getAbsSrcFrequency_Hz(std::size_t index, double& value) const;
    bool getAbsSrcRobustifiedRate(std::size_t index, double& value) const;
    bool getAbsSrcSampleCount(std::size_t index, std::uint64_t& value) const;
    bool getNumOfAbsVerticesOfAbsSrc(std::size_t index, std::uint64_t& value) const;

    void setMaxNumOptimizableVertices(std::uint64_t value) { maxNumOptimizableVertices = value; }
    void setNumOfEdgesInGraph(std::uint64_t value) { numOfEdgesInGraph = value; }
    bool setOdometrySrcSampleCount(std::size_t index, std::uint64_t value);
    bool setAbsSrcSampleCount(std::size_t index, std::uint64_t value);
    bool setNumOfAbsVerticesOfAbsSrc(std::size_t index, std::uint64_t value);

    /// A count of 0 is refused: stored as 0 and logged.
    void setOptimizableVerticesCount(std::uint64_t count);
    /// Negative durations are refused: stored as 0 and logged.
    void setOptimizationDuration(std::int64_t duration_us);
    void setEstimationDuration(std::int64_t duration_us);
    /// A negative squared error is stored anyway and logged; NaN is stored silently.
    void setError2BeforeOpt(double value);
    void setError2AfterOpt(double value);

    /// Rates 0 to 1 or exactly -1 (no edge); frequencies 0 or more. A refused value or index
    /// leaves the list unchanged, is logged and gives false.
    bool setOdometrySrcRobustifiedRate(std::size_t index, double rate);
    bool setAbsSrcRobustifiedRate(std::size_t index, double rate);
    bool setOdometrySrcFrequency_Hz(std::size_t index, double frequency);
    bool setAbsSrcFrequency_Hz(std::size_t index, double frequency);

private:
    std::uint64_t optimizableVerticesCount = 0;
    std::uint64_t maxNumOptimizableVertices = 0;
    std::int64_t optimizationDuration = 0;  ///< microseconds of processor time
    std::int64_t estimationDuration = 0;    ///< microseconds of processor time
    std::vector<double> odometrySrcFrequencies_Hz;
    std::vector<std::uint64_t> odometrySrcSampleCounts;
    std::vector<double> odometrySrcRobustifiedRates;
    std::vector<double> absSrcFrequencies_Hz;
    std::vector<std::uint64_t> absSrcSampleCounts;
    std::vector<double> absSrcRobustifiedRates;
    std::uint64_t numOfEdgesInGraph = 0;
    std::vector<std::uint64_t> numOfAbsVerticesOfAbsSrc;
    double error2BeforeOpt = 0.0;
    double error2AfterOpt = 0.0;
};

}  // namespace goc::lib
