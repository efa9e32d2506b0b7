// Parameters of the graph maintainer, with the optimiser's and the graph outputs' parts.
#pragma once

#include "G2OWrapperParams.h"
#include "goc/output/GraphOutputSettings.h"

#include <string>

namespace goc::lib {

class GraphMaintainerParams : public virtual G2OWrapperParams, public virtual goc::output::GraphOutputSettings {
public:
    ~GraphMaintainerParams() override = default;

    bool disableMarginalization = false;  ///< drop the oldest vertices instead of marginalising them
    bool writeRMatrix = false;            ///< dump the square-root information matrix
    std::string rMatrixFilePrefix = "../csv/matrixR";
};

}  // namespace goc::lib
