// The list of graph outputs that one dump writes through; it owns them.
#pragma once

#include "goc/output/AbstractGraphOutput.h"

#include <memory>
#include <vector>

namespace goc::output {

using GraphOutputList = std::vector<AbstractGraphOutput*>;

class GraphOutputConfiguration {
public:
    GraphOutputConfiguration() = default;
    GraphOutputConfiguration(const GraphOutputConfiguration&) = delete;
    GraphOutputConfiguration& operator=(const GraphOutputConfiguration&) = delete;
    /// Deletes the outputs from the last to the first.
    virtual ~GraphOutputConfiguration();

    /// The outputs in the order they were added.
    virtual const GraphOutputList& getOutputs() const { return outputs; }

protected:
    /// Appends an output and takes it over; the add operations of the output kinds use it.
    void addOutput(std::unique_ptr<AbstractGraphOutput> output);

private:
    GraphOutputList outputs;
};

}  // namespace goc::output
