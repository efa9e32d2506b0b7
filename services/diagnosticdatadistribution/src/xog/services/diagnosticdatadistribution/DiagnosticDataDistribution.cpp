// The codec and received-sample trace of the data-values field, generated here once for every
// user of the interface.
#include "xog/services/diagnosticdatadistribution/DiagnosticDataDistribution.h"

XOG_TLV_INSTANTIATE_ELEMENT(xog::services::diagnosticdatadistribution::datatypes::DT_dataValuesHash_struct);
