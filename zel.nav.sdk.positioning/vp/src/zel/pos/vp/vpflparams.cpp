// The process-wide fusion-layer parameter set and its defaults.
#include "zel/pos/vp/vpflparams.h"

namespace {

constexpr VPFLParams_t kDefaults = {
    1,        // VPFL_AVLEARNFLAG
    1,        // VPFL_PLFEEDBACK
    0,        // VPFL_CALCSAMPLERATE
    0.1,      // VPFL_INS_SAMPLERATE
    100,      // VPFL_TICKS_PERSAMPLE
    12.0,     // VPFL_AVSCALEFACTOR
    2500.0,   // VPFL_STD_GPS
    1000,     // VPFL_MINSIG_GPSDIST
    40,       // VPFL_MAXSTRAIGHT_ANGVELDELTA
    200,      // VPFL_MAXDRGPS_DISTDELTA
    500,      // VPFL_MINDRDIST_FORHDG
    300,      // VPFL_MINGPSDIST_FORHDG
    1000,     // VPFL_FUSIONSEPARATIONTOL
    1,        // VPFL_DPPLEARNFLAG
    1,        // VPFL_WHEELTRACK_LEARNFLAG
    VPFL_ANGULAR_VELOCITY,    // VPFL_HEADING_SENSOR
    VPFL_CENTER_SPEED_PULSE,  // VPFL_DISTANCE_SENSOR
    0,        // VPFL_GYRO_TEMP_WEIGHT
    20,       // VPFL_DRCOV_HDGFACTOR
    400,      // VPFL_DRCOV_DISTFACTOR
    0.5,      // VPFL_GPSSTD_DISTMULT_INC
    0.0218165,  // VPFL_GPSFUSION_HDGTOL (1.25 degrees)
    0.1,      // VPFL_GPSFUSION_DISTRATIO_TOL
    1.0,      // VPFL_GPS_SAMPLERATE
    0,        // VPFL_GPS_SAERROR_FLAG
    1,        // VPFL_DWS_LATACCFCTR_FLAG
    50,       // VPFL_GPSOUTAGE_DRMAXDISTANCE
    60,       // VPFL_GPSOUTAGE_DRMAXTIME
    1000,     // VPFL_GPSFUSION_ANGVEL_TOL
    0.15,     // VPFL_GPSFUSION_KWEIGHT
    12,       // VPFL_GYRO_NOISE_TOL
    500,      // GPS-only heading speed limit: from 5 m/s the course of each fix
    1,        // DR source mode
};

VPFLParams_t g_params = kDefaults;

}  // namespace

const VPFLParams_t& vpFLDefaultParams()
{
    return kDefaults;
}

VPFLParams_t& vpFLParams()
{
    return g_params;
}
