/*
 * Queues clones of sensor messages in arrival order and counts the calculation requests among
 * them; popFront() leaves that count alone, so whoever removes a request also calls
 * countCalculationTaken().
 */
#include "vesktools/PendingMessages.h"

#include "vesktools/CalcPositionMessage.h"

namespace vesktools {

void PendingMessages::hold(const ISensorMessage& msg)
{
    // At 120 requests messages of every type are refused, not just further requests.
    if (m_CalculationCount >= kMaxCalculations) {
        m_bOverflow = true;
        return;
    }
    std::unique_ptr<ISensorMessage> copy(msg.clone());
    if (copy) {
        m_Messages.push_back(std::move(copy));
    }
    if (msg.getMsgType() == CalcPositionMessage::kMsgType) {
        ++m_CalculationCount;
    }
}

void PendingMessages::clear()
{
    m_Messages.clear();
    m_CalculationCount = 0;
    m_bOverflow = false;
}

void PendingMessages::countCalculationTaken()
{
    if (m_CalculationCount > 0) {
        --m_CalculationCount;
    }
}

}  // namespace vesktools
