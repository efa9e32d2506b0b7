// What every file output shares: the base file name and the dump counter that numbers its files.
#pragma once

#include "goc/output/AbstractGraphOutput.h"

#include <cstdint>
#include <string>

namespace goc::output {

/// Every writer does nothing here; each output writes the elements of its format.
class BaseFileOutput : public AbstractGraphOutput {
public:
    explicit BaseFileOutput(std::string baseFileName) : m_baseFileName(std::move(baseFileName)) {}

    void writeGraphInfo(const GraphInfo& info) override;
    void writePoseVertex(const goc::customgraphelements::ZavPoseVertex& vertex) override;
    void writePositionVertex(const goc::customgraphelements::ZavPositionVertex& vertex) override;
    void writeLandmarkVertex(const goc::customgraphelements::DonuPointLandmarkVertex& vertex) override;
    void writeEdgeSE2(const goc::graph::EdgeSE2& edge) override;
    void writeEdgeSE2PointXY(const goc::graph::EdgeSE2PointXY& edge) override;
    void writeEdgePointXYSE2(const goc::graph::EdgePointXYSE2& edge) override;

    virtual void setBaseFileName(const std::string& baseFileName) { m_baseFileName = baseFileName; }
    virtual void setFileCounter(std::int32_t counter) { m_fileCounter = counter; }
    virtual std::string getFileExtension() const = 0;
    /// The base name followed by the dump counter in at least four digits ("track0007").
    virtual std::string getNumberedBaseName() const;
    /// getNumberedBaseName() + "." + getFileExtension().
    virtual std::string getFileName() const;

    std::int32_t getFileCounter() const { return m_fileCounter; }

protected:
    /// The end of a dump: the next one writes the next number.
    void advanceFileCounter() { ++m_fileCounter; }

private:
    std::string m_baseFileName;
    std::int32_t m_fileCounter = 0;
};

}  // namespace goc::output
