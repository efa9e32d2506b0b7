// DataProcessor: the messages held while no map is open, their replay once it opens, and the
// posted commands.
#include <exception>

#include "veskcore/positioning/DatabaseEvent.h"
#include "veskcore/positioning/Error.h"
#include "veskcore/positioning/IPosCmdAction.h"
#include "veskcore/positioning/VeskMonitorLock.h"
#include "veskcore/positioning/VeskTime.h"
#include "vesktools/CalcPositionMessage.h"
#include "vesktools/DataProcessor.h"
#include "zel/common/logging/Logger.h"
#include "zel/pos/vp/vppldatabase_nds.h"

namespace vesktools {

using veskcore::Sint32;
using veskcore::VeskMonitorLock;
using zel::common::logging::LogLevel;

namespace {

constexpr const char* kCommandFailed = "DataProc: executeCommand";
constexpr const char* kExceptionCaught = " - exception caught: ";
constexpr const char* kNoTileCache = "DataProc: the map's routing query gives no codec tile cache, map reads go without one";

}  // namespace

void DataProcessor::holdMessage(const ISensorMessage& msg, Sint32 origin)
{
    const bool hold = m_Replay.phase == kReplaying ? origin == kFreshMessage
                                                   : m_Replay.databaseState != kDatabaseOpen;
    if (hold) {
        m_Pending.hold(msg);
    }
}

void DataProcessor::onDatabaseEvent(Sint32 event)
{
    if (event == kDatabaseOpen && m_Replay.databaseState != kDatabaseOpen) {
        startReplay();
    } else if (event == kDatabaseClosed && m_Replay.databaseState == kDatabaseOpen && m_Replay.phase != kReplaying) {
        m_Replay.phase = kReplayDiscarded;
        m_Pending.clear();
        m_Replay.done = true;
    }
    m_Replay.databaseState = event;
}

void DataProcessor::startReplay()
{
    if (m_Replay.phase == kReplaying) {
        return;
    }
    if (m_Pending.hasOverflowed()) {
        m_Replay.phase = kReplayDiscarded;
        m_Pending.clear();
        m_Replay.done = true;
        return;
    }
    ++m_Replay.replayNumber;
    (void)m_pTool->recordCommandBegin(m_Replay.replayNumber);
    m_Replay.done = false;
    VeskMonitorLock lock(m_Monitor);
    m_bForceCalc = true;
    veskcore::Error dropped;
    m_pTool->initializeInternal(&dropped);
    // A rebuilt fusion layer knows nothing of this processor yet.
    m_pTool->addMessageProcessor(this);
    m_Replay.phase = kReplaying;
    triggerPositionCalculation();
}

bool DataProcessor::replayStep()
{
    bool fed = false;
    while (!m_Pending.empty()) {
        const ISensorMessage* pMsg = m_Pending.front();
        if (pMsg == nullptr) {
            m_Pending.popFront();
            continue;
        }
        if (pMsg->getMsgType() == CalcPositionMessage::kMsgType) {
            m_Pending.countCalculationTaken();
            m_Pending.popFront();
            return true;
        }
        veskcore::Error dropped;
        handleMessage(pMsg, &dropped, kReplayedMessage);
        m_Pending.popFront();
        fed = true;
    }
    if (fed) {
        return true;
    }
    endReplay();
    return false;
}

void DataProcessor::endReplay()
{
    (void)m_pTool->recordCommandEnd(m_Replay.replayNumber);
    m_Replay.done = true;
    m_Replay.phase = kReplayed;
    if (m_Replay.databaseState == kDatabaseClosed) {
        m_Replay.phase = kReplayDiscarded;
        m_Pending.clear();
    }
}

void DataProcessor::executeCommands()
{
    VeskMonitorLock lock(m_Monitor);
    while (!m_Commands.empty()) {
        veskcore::IPosCmdAction* pCommand = m_Commands.front();
        // A map whose queries throw must not end the calculation thread.
        try {
            executeCommand(pCommand);
        } catch (const std::exception& e) {
            ZEL_LOG(logger(), LogLevel::Error,
                    veskcore::VeskTime::getTickCount() << ' ' << kCommandFailed << kExceptionCaught << e.what());
        }
        m_Commands.pop_front();
        pCommand->release();
    }
}

void DataProcessor::executeCommand(veskcore::IPosCmdAction* pCommand)
{
    if (const auto* pEvent = dynamic_cast<const veskcore::DatabaseEvent*>(pCommand)) {
        if (pEvent->getType() == veskcore::DatabaseEvent::kOpen) {
            if (vpNDSSetDatabase(pEvent->getRoutingQuery(), pEvent->getLaneQuery(), pEvent->getPlugin(),
                                 pEvent->getHybridMapService(), pEvent->getVersion()) < 0) {
                ZEL_LOG(logger(), LogLevel::Error, veskcore::VeskTime::getTickCount() << ' ' << kNoTileCache);
            }
            onDatabaseEvent(kDatabaseOpen);
            m_pTool->updateDatabase();
        } else if (pEvent->getType() == veskcore::DatabaseEvent::kClose) {
            onDatabaseEvent(kDatabaseClosed);
            if (pEvent->isSaveRuntime()) {
                saveRuntime(false);
            }
            m_HeadingCorrectionSum = 0;
            m_DistanceCorrectionSum = 0;
            m_pTool->releaseDatabase();
            vpNDSSetDatabase(pEvent->getRoutingQuery(), pEvent->getLaneQuery(), pEvent->getPlugin(),
                             pEvent->getHybridMapService(), pEvent->getVersion());
        }
    }
    pCommand->onProcessed();
    m_pTool->executeCommand(pCommand);
}

}  // namespace vesktools
