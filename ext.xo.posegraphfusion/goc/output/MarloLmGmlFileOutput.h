// The landmark vertices of every graph dump as one landmark GML document of pole landmarks.
#pragma once

#include "LandmarkCollection.h"
#include "LandmarkGMLExporter.h"
#include "goc/output/BaseFileOutput.h"

namespace goc::output {

struct OutputUtmFrame;

/// Poses, positions and edges are ignored.
class MarloLmGmlFileOutput : public BaseFileOutput {
public:
    explicit MarloLmGmlFileOutput(std::string baseFileName);

    /// The graph's UTM frame (borrowed), in which the landmarks' easting and northing are read;
    /// null, the default: zone 32 north.
    void setUtmFrame(const OutputUtmFrame* frame) { m_exporter.setUtmFrame(frame); }

    /// Starts a new document with the landmark columns for getFileName().
    void open() override;
    /// Writes the collected landmarks, empties the collection, saves (a failure is ignored) and
    /// advances the counter.
    void close() override;
    std::string getFileExtension() const override { return "gml"; }

    /// A pole landmark at the vertex's easting and northing with its id and time.
    void writeLandmarkVertex(const goc::customgraphelements::DonuPointLandmarkVertex& vertex) override;

    /// The landmarks of the dump so far.
    const TavinInterfaces::LandmarkCollection& collection() const { return m_collection; }

private:
    GMLExporter::cLandmarkGMLExporter m_exporter;
    TavinInterfaces::LandmarkCollection m_collection;
};

}  // namespace goc::output
