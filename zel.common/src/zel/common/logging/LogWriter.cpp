/*
 * Fans a log event out to the back ends registered for one logger. The list is kept sorted by
 * minimum level and guarded by the mutex, while an atomic copy of the lowest level lets callers
 * reject a statement without locking.
 */
#include "zel/common/logging/LogWriter.h"

#include "zel/common/system/MutexGuard.h"

namespace zel::common::logging {

LogWriter::LogWriter(std::string name)
    : m_name(std::move(name)), m_threshold(static_cast<std::int32_t>(LogLevel::Off))
{
}

void LogWriter::addBackEnd(std::shared_ptr<LogBackEnd> backEnd, LogLevel level)
{
    system::MutexGuard guard(m_mutex);
    if (!backEnd) {
        return;
    }
    auto position = m_backEnds.begin();
    while (position != m_backEnds.end() && position->second <= level) {
        ++position;
    }
    m_backEnds.insert(position, Entry(std::move(backEnd), level));
    // The threshold can only fall here; a level at or above the current one leaves it alone.
    if (level < getLevel()) {
        m_threshold.store(static_cast<std::int32_t>(level), std::memory_order_relaxed);
    }
}

bool LogWriter::isEnabledFor(LogLevel level) const
{
    if (level < getLevel()) {
        return false;
    }
    system::MutexGuard guard(m_mutex);
    if (m_backEnds.empty()) {
        return true;  // a statement at Off after clearBackEnds is still opened; nothing receives it
    }
    for (const Entry& entry : m_backEnds) {
        if (entry.second <= level && entry.first && entry.first->accepts(level)) {
            return true;
        }
    }
    return false;
}

void LogWriter::write(const LogEvent& event)
{
    system::MutexGuard guard(m_mutex);
    for (const Entry& entry : m_backEnds) {
        if (event.level < entry.second || !entry.first) {
            continue;
        }
        // Writers can share a back end, so its own mutex is taken as well. The order is writer
        // first, then back end.
        system::MutexGuard backEndGuard(entry.first->getMutex());
        entry.first->log(event);
    }
}

std::vector<LogWriter::Entry> LogWriter::getBackEnds() const
{
    system::MutexGuard guard(m_mutex);
    return m_backEnds;
}

void LogWriter::clearBackEnds()
{
    system::MutexGuard guard(m_mutex);
    // The pointers need no null check because addBackEnd refuses null.
    for (const Entry& entry : m_backEnds) {
        entry.first->close();
    }
    m_backEnds.clear();
    m_threshold.store(static_cast<std::int32_t>(LogLevel::Off), std::memory_order_relaxed);
}

}  // namespace zel::common::logging
