// BaseHeadingSensorProcessor: the heading change of a cycle and its standard deviation, as a
// processor hands them to the dead-reckoned positions.
#pragma once

#include <cstdint>

#include "zel/pos/vp/vpsensorproc.h"

struct DRPosition_t;

class BaseHeadingSensorProcessor : public ISensorMessageProcessor {
public:
    virtual uint32_t getTimeStamp() const { return ui32HeadingTime; }
    virtual double getHeadingChange() const { return dHeadingChange; }
    virtual double getHeadingChangeStd() const { return dHeadingChangeStd; }
    virtual void reset() = 0;
    virtual void applyHeadingToDR(DRPosition_t& position) = 0;
    virtual void setHeadingChange(const double& dChange) { dHeadingChange = dChange; }
    virtual void setHeadingChangeStd(const double& dStd) { dHeadingChangeStd = dStd; }

    uint32_t ui32HeadingTime = 0;
    double dHeadingChangeStd = -1.0;  ///< rad
    double dHeadingChange = 0.0;      ///< rad
};
