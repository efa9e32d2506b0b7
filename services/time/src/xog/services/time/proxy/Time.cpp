// The codec and received-sample trace of the two time fields, generated here once for every
// user of the interface.
#include "xog/services/time/proxy/Time.h"

XOG_TLV_INSTANTIATE_ELEMENT(xog::services::time::datatypes::DT_timeSettings_struct);
XOG_TLV_INSTANTIATE_ELEMENT(xog::services::time::datatypes::DT_times_struct);
