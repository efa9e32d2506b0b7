// Which graph outputs are enabled and where each of them writes.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace goc::output {

struct OutputUtmFrame;

/// The graph output kinds: bit index in the settings and position in a configuration.
enum GraphOutputKind : unsigned {
    kUnusedOutput = 0,  ///< the bit exists; nothing sets it
    kDonuGraphOutput = 1,
    kG2oFileOutput = 2,
    kCsvFileOutput = 3,
    kApxTxtFileOutput = 4,
    kWktFileOutput = 5,
    kGmlFileOutput = 6,
    kShapefileOutput = 7,
    kMarloLmGmlFileOutput = 8,
};

constexpr unsigned kGraphOutputKindCount = 9;

class GraphOutputSettings {
public:
    GraphOutputSettings() = default;
    GraphOutputSettings(const GraphOutputSettings&) = default;
    GraphOutputSettings& operator=(const GraphOutputSettings&) = default;
    virtual ~GraphOutputSettings() = default;

    /// Each enable sets its kind's bit and replaces the stored media pointer or base file name.
    /// The media of the in-memory output is a goc::output::GraphMedia (borrowed), passed as such.
    virtual void enableDonuGraphOutput(void* graphMedia);
    virtual void enableG2oFileOutput(const std::string& name);
    virtual void enableCsvFileOutput(const std::string& name);
    virtual void enableApxTxtFileOutput(const std::string& name);
    virtual void enableWktFileOutput(const std::string& name);
    virtual void enableGmlFileOutput(const std::string& name);
    virtual void enableShapefileOutput(const std::string& name);
    virtual void enableMarloLmGmlFileOutput(const std::string& name);
    /// Clears the kind's bit; the stored name or pointer stays. A kind beyond 8 changes nothing.
    virtual void disableOutput(unsigned kind);
    /// The kind's bit; false for a kind beyond 8.
    virtual bool isOutputEnabled(unsigned kind) const;

    /// The UTM frame of the fusion (borrowed; null, the default: zone 32 north), in which the
    /// geodetic outputs read the graph.
    void setUtmFrame(const OutputUtmFrame* frame) { utmFrame = frame; }
    const OutputUtmFrame* getUtmFrame() const { return utmFrame; }

    /// The caller-owned graph media of the in-memory output (null until enabled).
    void* getGraphMedia() const { return graphMedia; }
    /// The base file name of a file kind (2 to 8); empty for any other kind.
    std::string getFileName(unsigned kind) const;

private:
    void enableFileOutput(unsigned kind, const std::string& name);

    std::vector<bool> enabled = std::vector<bool>(kGraphOutputKindCount, false);
    void* graphMedia = nullptr;
    const OutputUtmFrame* utmFrame = nullptr;
    std::array<std::string, kGraphOutputKindCount - kG2oFileOutput> fileNames;  ///< kinds 2 to 8
};

}  // namespace goc::output
