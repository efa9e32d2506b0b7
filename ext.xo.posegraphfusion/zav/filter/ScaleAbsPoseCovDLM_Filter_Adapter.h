// Last stage of the absolute-pose chain: widens the pose variances by how far the pose lies
// beside the lane model and how much its heading differs from it.
#pragma once

#include "egodata/TEgoData.h"
#include "zav/filter/DLM.h"

#include <cstdint>
#include <string>

namespace ZAV_Filter {

class ScaleAbsPoseCovDLM_Filter_Adapter {
public:
    static const char* const kNoDlmText;
    static const char* const kScalingFailedText;
    static const char* const kScaledText;
    static const char* const kUpdateFailedText;
    static const char* const kBoundedExponential;
    static const char* const kExponential;
    static const char* const kBoundedTriangular;

    struct ScaleFunction {
        std::string name;
        double a = 0.0;
        double b = 0.0;
        double cap = 0.0;
    };

    struct Parameters {
        double maxLateralOffset = 10.0;   // metres
        double maxHeadingDifference = 0.0;  // radians
        double segmentHeadingWindow = 0.0;  // radians
        double segmentTolerance = 0.5;
        ScaleFunction lateral;
        ScaleFunction second;
        ScaleFunction heading;
        double smoothing = 1.0;
        const cDLMLaneModel* laneModel = nullptr;
        std::int64_t modelKey = -1;
        double smoothedOffset = 0.0;
        double smoothedDifference = 0.0;
    };

    ScaleAbsPoseCovDLM_Filter_Adapter();

    /// Never drops; scales the variances when the pose matches the lane model.
    pos::egodata::OptionalEgoData process(const pos::egodata::TEgoData& sample);
    /// Takes the provider's active lane model; always empty.
    pos::egodata::OptionalEgoData updateDLM(cDLMProvider& provider, std::int64_t key);

    /// min(cap, factor) of |value|; false for an unknown function name.
    static bool scaleFactor(const ScaleFunction& f, double value, double& factor);

    std::int32_t getVerbosity() const { return m_verbosity; }
    void setVerbosity(std::int32_t value) { m_verbosity = value; }
    /// The parameters in use; the defaults reach them only at construction.
    Parameters& currentParameters() { return m_current; }
    Parameters& defaultParameters() { return m_defaults; }

private:
    struct Match {
        double offset;
        double difference;
    };
    void evaluateSegment(const DLMPoint& a, const DLMPoint& b, const pos::egodata::TEgoData& sample,
                         Match& match) const;
    bool scale(pos::egodata::TEgoData& sample);

    Parameters m_current;
    Parameters m_defaults;
    const cDLMLaneModel* m_laneModel = nullptr;
    std::int32_t m_verbosity = 0;
    std::string m_lateralFunctionName;
    std::string m_secondFunctionName;
    std::string m_headingFunctionName;
};

}  // namespace ZAV_Filter
