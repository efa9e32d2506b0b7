/*
 * Gathers landmark vertices in memory during a dump and turns them into a document only at close.
 * Each dump therefore needs open, the vertex writes, then close.
 */
#include "goc/output/MarloLmGmlFileOutput.h"

#include "customgraphelements/DonuPointLandmarkVertex.h"

namespace goc::output {

MarloLmGmlFileOutput::MarloLmGmlFileOutput(std::string baseFileName) : BaseFileOutput(std::move(baseFileName)) {}

void MarloLmGmlFileOutput::open()
{
    m_exporter.clear();
    m_exporter.setFileName(getFileName());
    m_exporter.createLandmarkConfiguration();
}

void MarloLmGmlFileOutput::close()
{
    // The landmarks go to the exporter before the collection is emptied for the next dump, and the
    // counter moves last, after the save under the current name.
    m_exporter.writeLandmarkCollection(m_collection);
    m_collection.clear();
    m_exporter.save();
    advanceFileCounter();
}

void MarloLmGmlFileOutput::writeLandmarkVertex(const goc::customgraphelements::DonuPointLandmarkVertex& vertex)
{
    TavinInterfaces::PointLandmark landmark(vertex.estimate().x(), vertex.estimate().y(), 0.0);
    landmark.setCoordinateFormat(TavinInterfaces::UTM);
    landmark.setId(static_cast<std::int64_t>(vertex.id()));
    landmark.setTimestamp(vertex.timestamp);
    landmark.setType(TavinInterfaces::POLE);
    m_collection.getPointLandmarks().push_back(landmark);
}

}  // namespace goc::output
