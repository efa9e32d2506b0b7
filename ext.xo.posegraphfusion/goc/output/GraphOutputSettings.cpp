/*
 * Keeps one enabled bit per output kind, plus a media pointer for the in-memory kind and a base
 * file name for each file kind. The public enable calls for files all go through enableFileOutput,
 * and a configuration later reads the bits and targets back.
 */
#include "goc/output/GraphOutputSettings.h"

namespace goc::output {

void GraphOutputSettings::enableDonuGraphOutput(void* media)
{
    enabled[kDonuGraphOutput] = true;
    graphMedia = media;
}

void GraphOutputSettings::enableG2oFileOutput(const std::string& name) { enableFileOutput(kG2oFileOutput, name); }
void GraphOutputSettings::enableCsvFileOutput(const std::string& name) { enableFileOutput(kCsvFileOutput, name); }
void GraphOutputSettings::enableApxTxtFileOutput(const std::string& name)
{
    enableFileOutput(kApxTxtFileOutput, name);
}
void GraphOutputSettings::enableWktFileOutput(const std::string& name) { enableFileOutput(kWktFileOutput, name); }
void GraphOutputSettings::enableGmlFileOutput(const std::string& name) { enableFileOutput(kGmlFileOutput, name); }
void GraphOutputSettings::enableShapefileOutput(const std::string& name)
{
    enableFileOutput(kShapefileOutput, name);
}
void GraphOutputSettings::enableMarloLmGmlFileOutput(const std::string& name)
{
    enableFileOutput(kMarloLmGmlFileOutput, name);
}

void GraphOutputSettings::disableOutput(unsigned kind)
{
    if (kind < enabled.size()) {
        enabled[kind] = false;
    }
}

bool GraphOutputSettings::isOutputEnabled(unsigned kind) const { return kind < enabled.size() && enabled[kind]; }

std::string GraphOutputSettings::getFileName(unsigned kind) const
{
    // The lower bound must be tested before the subtraction, since kind is unsigned and 1 - 2
    // would wrap to a huge index. A disabled kind still returns its last name.
    if (kind < kG2oFileOutput || kind >= kGraphOutputKindCount) {
        return std::string();
    }
    return fileNames[kind - kG2oFileOutput];
}

void GraphOutputSettings::enableFileOutput(unsigned kind, const std::string& name)
{
    // No range check here: callers pass kinds 2 to 8, which map to name slots 0 to 6.
    enabled[kind] = true;
    fileNames[kind - kG2oFileOutput] = name;
}

}  // namespace goc::output
