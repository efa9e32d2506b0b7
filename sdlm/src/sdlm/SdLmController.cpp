// SdLmController: the operations the map-matching core calls.
#include "sdlm/SdLmController.h"

#include <atomic>

namespace {

std::atomic<ISdLmCallObserver*> g_pObserver{nullptr};

void notify(const char* pszOperation, uint32_t ui32Value = 0)
{
    ISdLmCallObserver* pObserver = g_pObserver.load();
    if (pObserver != nullptr) {
        pObserver->onSdLmCall(pszOperation, ui32Value);
    }
}

}  // namespace

void SdLmController::setCallObserver(ISdLmCallObserver* pObserver)
{
    g_pObserver.store(pObserver);
}

void SdLmController::setTimestamp(uint32_t ui32Timestamp)
{
    m_ui32Timestamp = ui32Timestamp;
    notify("setTimestamp", ui32Timestamp);
}

void SdLmController::setPOCandidate(const PLOutCandidate&)
{
    notify("setPOCandidate");
}

void SdLmController::setCameraLines(const std::vector<zel::pos::vp::CameraSensorMessage>& messages)
{
    m_CameraMessages = messages;
    notify("setCameraLines", static_cast<uint32_t>(messages.size()));
}

void SdLmController::setFLData(const PLFLData&)
{
    notify("setFLData");
}

void SdLmController::runCycle()
{
    notify("runCycle", m_ui32Timestamp);
}
