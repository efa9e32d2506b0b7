#include "goc/output/GraphOutputConfiguration.h"

namespace goc::output {

GraphOutputConfiguration::~GraphOutputConfiguration()
{
    while (!outputs.empty()) {
        delete outputs.back();
        outputs.pop_back();
    }
}

void GraphOutputConfiguration::addOutput(std::unique_ptr<AbstractGraphOutput> output)
{
    outputs.reserve(outputs.size() + 1);
    outputs.push_back(output.release());
}

}  // namespace goc::output
