// The list of graph outputs that one dump writes through; it owns them.
#pragma once

#include "goc/output/AbstractGraphOutput.h"

#include <memory>
#include <string>
#include <vector>

namespace goc::output {

class GraphOutputSettings;
struct OutputUtmFrame;

using GraphOutputList = std::vector<AbstractGraphOutput*>;

class GraphOutputConfiguration {
public:
    GraphOutputConfiguration() = default;
    /// The enabled kinds in kind order, each with its stored media pointer or base file name, and
    /// the settings' UTM frame for the geodetic outputs. A failing construction releases what it built.
    explicit GraphOutputConfiguration(const GraphOutputSettings& settings);
    GraphOutputConfiguration(const GraphOutputConfiguration&) = delete;
    GraphOutputConfiguration& operator=(const GraphOutputConfiguration&) = delete;
    /// Deletes the outputs from the last to the first.
    virtual ~GraphOutputConfiguration();

    /// media: the caller's graph media (a GraphMedia, borrowed), as the settings store it.
    virtual void addDonuGraphOutput(void* media);
    virtual void addG2oFileOutput(const std::string& name);
    /// The CSV and comma-text outputs read in the configuration's UTM frame (zone 32 north where
    /// none is set) and add an offset of 18 s to their times.
    virtual void addCsvFileOutput(const std::string& name);
    virtual void addApxTxtFileOutput(const std::string& name);
    virtual void addWktFileOutput(const std::string& name);
    virtual void addGmlFileOutput(const std::string& name);
    virtual void addShapefileOutput(const std::string& name);
    /// The landmark document reads the landmarks in the configuration's UTM frame (zone 32 north
    /// where none is set).
    virtual void addMarloLmGmlFileOutput(const std::string& name);

    /// The outputs in the order they were added.
    virtual const GraphOutputList& getOutputs() const { return outputs; }

protected:
    /// Appends an output and takes it over; the add operations of the output kinds use it.
    void addOutput(std::unique_ptr<AbstractGraphOutput> output);

private:
    /// From the last to the first.
    void deleteOutputs();

    GraphOutputList outputs;
    const OutputUtmFrame* utmFrame = nullptr;  ///< borrowed; null: zone 32 north
};

}  // namespace goc::output
