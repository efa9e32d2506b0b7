// Third stage of the absolute-pose chain: holds the heading while the vehicle stands.
#pragma once

#include "egodata/TEgoData.h"
#include "zav/filter/StandstillDetector.h"

namespace ZAV_Filter {

class StopHeadingCorrector_Filter_Adapter {
public:
    static const char* const kTimeText;
    static const char* const kNotAvailableText;

    StopHeadingCorrector_Filter_Adapter();

    /// Drops a sample without X, Y or yaw (with an error entry).
    pos::egodata::OptionalEgoData process(const pos::egodata::TEgoData& sample);

    bool getEnabled() const { return m_enabled; }
    void setEnabled(bool value) { m_enabled = value; }
    /// These change the adapter's numbers; a new detector carries them to the detection.
    double getSpeedThreshold() const { return m_speedThreshold; }
    void setSpeedThreshold(double value) { m_speedThreshold = value; }
    double getHoldTime() const { return m_holdTime; }
    void setHoldTime(double value) { m_holdTime = value; }
    double getRatioThreshold() const { return m_ratioThreshold; }
    void setRatioThreshold(double value) { m_ratioThreshold = value; }
    double getWindow() const { return m_window; }
    void setWindow(double value) { m_window = value; }
    StandstillDetector getDetector() const { return m_detector; }
    void setDetector(const StandstillDetector& detector) { m_detector = detector; }

private:
    bool m_enabled = true;
    double m_speedThreshold = 1.0;
    double m_holdTime = 1.0;
    double m_ratioThreshold = 0.5;
    double m_window = 1.0;
    StandstillDetector m_detector;
};

}  // namespace ZAV_Filter
