// Filters of log events; the burst filter lets a limited number of events pass per time window.
#pragma once

#include "zel/common/logging/LogEvent.h"

#include <cstdint>
#include <vector>

namespace zel::common::logging {

/// Results of a filter decision.
struct FilterResult {
    static constexpr std::int32_t Accept = 0;
    static constexpr std::int32_t Deny = 2;
};

class Filter {
public:
    virtual std::int32_t getOnMismatch() const = 0;
    virtual std::int32_t getOnMatch() const = 0;
    virtual std::int32_t decide(const LogEvent& event) = 0;

protected:
    ~Filter() = default;
};

class AbstractFilter : public Filter {
public:
    AbstractFilter(std::int32_t onMatch, std::int32_t onMismatch) : m_onMatch(onMatch), m_onMismatch(onMismatch) {}
    std::int32_t getOnMismatch() const override { return m_onMismatch; }
    std::int32_t getOnMatch() const override { return m_onMatch; }

protected:
    ~AbstractFilter() = default;

private:
    std::int32_t m_onMatch;
    std::int32_t m_onMismatch;
};

/// Token bucket of maxBurst tokens; a used token stays blocked for maxBurst / rate seconds.
class BurstFilter final : public AbstractFilter {
public:
    static constexpr float kDefaultRate = 10.0f;
    static constexpr std::uint32_t kDefaultMaxBurst = 100;

    BurstFilter(bool enabled, float rate, std::uint32_t maxBurst, std::int32_t onMatch, std::int32_t onMismatch);

    std::int32_t decide(const LogEvent& event) override;
    /// The decision for an event of `level` (the level does not change it).
    std::int32_t filter(LogLevel level);

    std::uint32_t getTokenTime() const noexcept { return m_tokenTime; }

private:
    /// Frees the tokens whose time has passed and takes one; -1 when none is free.
    std::int32_t acquireSlot();

    std::vector<std::uint32_t> m_slots;
    std::uint32_t m_lastTime = 0;
    std::uint32_t m_tokenTime;
    bool m_enabled;
};

}  // namespace zel::common::logging
