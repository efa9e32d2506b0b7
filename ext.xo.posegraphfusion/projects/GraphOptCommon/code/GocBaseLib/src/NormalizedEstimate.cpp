/*
 * Instantiates both heading ranges once, for the header's extern template declarations.
 */
#include "NormalizedEstimate.h"

namespace goc {

template class NormalizedEstimate<&wrapMinusPiToPi>;
template class NormalizedEstimate<&wrap0To2Pi>;

}  // namespace goc
