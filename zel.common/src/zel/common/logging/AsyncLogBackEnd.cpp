/*
 * Decouples logging callers from a possibly slow inner back end. Callers put copies into a bounded
 * queue under m_queueMutex, and the thread, or whoever calls close, drains it. Events that find
 * the queue full are merged per logger name and come out as one summary each, after the queued
 * events.
 */
#include "zel/common/logging/AsyncLogBackEnd.h"

#include "zel/common/system/MutexGuard.h"

namespace zel::common::logging {

namespace {
const char* const kFullBufferPrefix = "Discarded ";
const char* const kFullBufferSuffix = " messages due to a full event buffer including: ";
}  // namespace

void AsyncLogBackEnd::DiscardEntry::add(const LogEvent& next)
{
    if (event.level < next.level) {
        event = next;
    }
    ++count;
}

AsyncLogBackEnd::AsyncLogBackEnd(std::shared_ptr<LogBackEnd> inner)
    : system::Thread(kThreadName), m_wakeUp(0), m_inner(std::move(inner)), m_running(true)
{
    start();
}

AsyncLogBackEnd::~AsyncLogBackEnd()
{
    m_running = false;
    // Posted after the flag is cleared; the other way round the thread could wake, still see
    // m_running set and wait again, and join would hang.
    m_wakeUp.post();
    join();
    try {
        drain();
    } catch (...) {
        // a destructor never throws; what the inner back end refused is lost
    }
}

void AsyncLogBackEnd::log(const LogEvent& event)
{
    system::MutexGuard guard(m_queueMutex);
    const std::size_t queued = m_queue.size();
    if (queued < m_capacity) {
        m_queue.push_back(event);
        // One post per change from empty to filled is enough, because a drain takes the whole
        // queue.
        if (queued == 0) {
            m_wakeUp.post();
        }
        return;
    }
    const auto found = m_discards.find(event.loggerName);
    if (found != m_discards.end()) {
        found->second.add(event);
    } else {
        m_discards.emplace(event.loggerName, DiscardEntry(event));
    }
}

void AsyncLogBackEnd::close()
{
    drain();
}

void AsyncLogBackEnd::run()
{
    while (m_running) {
        m_wakeUp.wait();
        if (!m_running) {
            return;
        }
        drain();
    }
}

void AsyncLogBackEnd::drain()
{
    std::vector<LogEvent> events;
    {
        // The lock covers only the hand-over, so log is not held up while the inner back end
        // writes.
        system::MutexGuard guard(m_queueMutex);
        events.assign(std::make_move_iterator(m_queue.begin()), std::make_move_iterator(m_queue.end()));
        m_queue.clear();
        for (const auto& [name, entry] : m_discards) {
            LogEvent summary = entry.event;
            summary.message = kFullBufferPrefix + std::to_string(entry.count) + kFullBufferSuffix + entry.event.message;
            events.push_back(std::move(summary));
        }
        m_discards.clear();
    }
    if (!m_inner) {
        return;
    }
    for (const LogEvent& event : events) {
        system::MutexGuard guard(m_inner->getMutex());
        m_inner->log(event);
    }
}

}  // namespace zel::common::logging
