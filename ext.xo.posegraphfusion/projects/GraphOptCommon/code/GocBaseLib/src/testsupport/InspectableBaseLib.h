// The fusion library with its locks and buffered samples open to the tests.
#pragma once

#include "GocBaseLib.h"
#include "InputAlignment.h"

#include <cstddef>

namespace goc::testsupport {

// The using declarations make the inherited constructors and the named accessors public here, so
// tests reach them without changes to the library class.
class InspectableBaseLib : public goc::lib::BaseLib {
public:
    using goc::lib::BaseLib::BaseLib;
    using goc::lib::BaseLib::getConstructor;
    using goc::lib::BaseLib::getInputLock;
    using goc::lib::BaseLib::getMaintainer;

    const goc::lib::OdometrySourceBuffer& bufferedOdometry(std::size_t source = 0) const
    {
        // The cast is to a reference, so a buffer of another type throws std::bad_cast instead of
        // yielding null.
        return *dynamic_cast<goc::lib::OdometryBuffers&>(*getConstructor()->getOdometryBuffer()).getBuffer(source);
    }
    const goc::lib::AbsPoseSourceBuffer& bufferedPoses(std::size_t source = 0) const
    {
        return *dynamic_cast<goc::lib::AbsPoseBuffers&>(*getConstructor()->getAbsolutePoseBuffer()).getBuffer(source);
    }
};

}  // namespace goc::testsupport
