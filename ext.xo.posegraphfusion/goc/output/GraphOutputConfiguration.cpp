/*
 * Turns stored output settings into a list of live output objects. The constructor asks the
 * settings which kinds are enabled and calls the matching add operation; that builds the output in
 * a unique_ptr and hands it to addOutput, where it becomes an owned raw pointer. The same add
 * operations can extend the list after construction.
 */
#include "goc/output/GraphOutputConfiguration.h"

#include "goc/output/ApxTxtFileOutput.h"
#include "goc/output/CsvFileOutput.h"
#include "goc/output/DonuGraphOutput.h"
#include "goc/output/G2oFileOutput.h"
#include "goc/output/GmlFileOutput.h"
#include "goc/output/GraphOutputSettings.h"
#include "goc/output/MarloLmGmlFileOutput.h"
#include "goc/output/ShapefileOutput.h"
#include "goc/output/WktFileOutput.h"

#include <array>

namespace goc::output {

namespace {
/// The zone and the time offset the geodetic outputs are built with.
constexpr std::int32_t kDefaultUtmZone = 32;
constexpr std::int64_t kTimeOffsetSeconds = 18;

using AddFileOutput = void (GraphOutputConfiguration::*)(const std::string&);

/// The add operation of each file kind, in kind order (after the in-memory kind 1).
constexpr std::array<std::pair<GraphOutputKind, AddFileOutput>, 7> kFileOutputs = {{
    {kG2oFileOutput, &GraphOutputConfiguration::addG2oFileOutput},
    {kCsvFileOutput, &GraphOutputConfiguration::addCsvFileOutput},
    {kApxTxtFileOutput, &GraphOutputConfiguration::addApxTxtFileOutput},
    {kWktFileOutput, &GraphOutputConfiguration::addWktFileOutput},
    {kGmlFileOutput, &GraphOutputConfiguration::addGmlFileOutput},
    {kShapefileOutput, &GraphOutputConfiguration::addShapefileOutput},
    {kMarloLmGmlFileOutput, &GraphOutputConfiguration::addMarloLmGmlFileOutput},
}};

template <typename Output>
std::unique_ptr<Output> geodeticOutput(const std::string& name, const OutputUtmFrame* frame)
{
    auto output = std::make_unique<Output>(name, kDefaultUtmZone, kTimeOffsetSeconds);
    output->setUtmFrame(frame);
    return output;
}
}  // namespace

// utmFrame is set before the body runs because the CSV, comma-text and landmark add operations
// read it. With kinds 1, 3 and 6 enabled, the list becomes in-memory, CSV, GML.
GraphOutputConfiguration::GraphOutputConfiguration(const GraphOutputSettings& settings)
    : utmFrame(settings.getUtmFrame())
{
    // The destructor does not run for an object whose constructor throws, and the list holds raw
    // pointers, so the outputs built so far must be deleted here before the exception goes on.
    try {
        if (settings.isOutputEnabled(kDonuGraphOutput)) {
            addDonuGraphOutput(settings.getGraphMedia());
        }
        for (const auto& [kind, add] : kFileOutputs) {
            // The add operations are virtual, but during construction the member pointer reaches
            // this class's version, not an override in a derived class.
            if (settings.isOutputEnabled(kind)) {
                (this->*add)(settings.getFileName(kind));
            }
        }
    } catch (...) {
        deleteOutputs();
        throw;
    }
}

GraphOutputConfiguration::~GraphOutputConfiguration() { deleteOutputs(); }

void GraphOutputConfiguration::deleteOutputs()
{
    while (!outputs.empty()) {
        delete outputs.back();
        outputs.pop_back();
    }
}

void GraphOutputConfiguration::addDonuGraphOutput(void* media)
{
    // The cast is unchecked: the pointer must have been a GraphMedia* when it became void*.
    addOutput(std::make_unique<DonuGraphOutput>(static_cast<GraphMedia*>(media)));
}

void GraphOutputConfiguration::addG2oFileOutput(const std::string& name)
{
    addOutput(std::make_unique<G2oFileOutput>(name));
}

void GraphOutputConfiguration::addCsvFileOutput(const std::string& name)
{
    addOutput(geodeticOutput<CsvFileOutput>(name, utmFrame));
}

void GraphOutputConfiguration::addApxTxtFileOutput(const std::string& name)
{
    addOutput(geodeticOutput<ApxTxtFileOutput>(name, utmFrame));
}

void GraphOutputConfiguration::addWktFileOutput(const std::string& name)
{
    addOutput(std::make_unique<WktFileOutput>(name));
}

void GraphOutputConfiguration::addGmlFileOutput(const std::string& name)
{
    addOutput(std::make_unique<GmlFileOutput>(name));
}

void GraphOutputConfiguration::addShapefileOutput(const std::string& name)
{
    addOutput(std::make_unique<ShapefileOutput>(name));
}

void GraphOutputConfiguration::addMarloLmGmlFileOutput(const std::string& name)
{
    auto output = std::make_unique<MarloLmGmlFileOutput>(name);
    output->setUtmFrame(utmFrame);
    addOutput(std::move(output));
}

void GraphOutputConfiguration::addOutput(std::unique_ptr<AbstractGraphOutput> output)
{
    // Reserving first means that push_back cannot throw after release() has given up ownership. If
    // reserve itself throws, the unique_ptr still deletes the output and the list is unchanged.
    outputs.reserve(outputs.size() + 1);
    outputs.push_back(output.release());
}

}  // namespace goc::output
