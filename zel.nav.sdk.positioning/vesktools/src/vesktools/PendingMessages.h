// The sensor messages a data processor holds while no map is open, bounded by the number of
// calculation requests among them.
#pragma once

#include <deque>
#include <memory>

#include "veskcore/positioning/VeskTypes.h"
#include "zel/pos/vp/records/vpsensormessage.h"

namespace vesktools {

/// Not locked: used under the data processor's monitor.
class PendingMessages {
public:
    /// Calculation requests the list takes at most.
    static constexpr veskcore::Sint32 kMaxCalculations = 120;

    /// Keeps a copy; refused (and the overflow noted) once kMaxCalculations requests are held.
    void hold(const ISensorMessage& msg);
    /// Deletes every message; count and overflow back to 0.
    void clear();

    bool empty() const { return m_Messages.empty(); }
    std::size_t size() const { return m_Messages.size(); }
    /// Null for an entry without a message.
    const ISensorMessage* front() const { return m_Messages.front().get(); }
    /// Removes and deletes the front message.
    void popFront() { m_Messages.pop_front(); }
    /// One calculation request of the list was taken.
    void countCalculationTaken();

    veskcore::Sint32 getCalculationCount() const { return m_CalculationCount; }
    bool hasOverflowed() const { return m_bOverflow; }

private:
    std::deque<std::unique_ptr<ISensorMessage>> m_Messages;
    veskcore::Sint32 m_CalculationCount = 0;
    bool m_bOverflow = false;
};

}  // namespace vesktools
