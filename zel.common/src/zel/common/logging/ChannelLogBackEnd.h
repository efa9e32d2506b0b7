// Back end writing formatted events to standard output, optionally framed for a channel reader.
#pragma once

#include "zel/common/logging/LogBackEnd.h"

#include <cstdint>
#include <ostream>
#include <string>

namespace zel::common::logging {

class ChannelLogBackEnd : public LogBackEnd {
public:
    static constexpr std::size_t kMaxFramePayload = 252;
    static constexpr unsigned char kFrameMarker = 0x80;

    /// "<channel>[<separator><sub-channel>]"; unreadable parts stay 0.
    explicit ChannelLogBackEnd(const std::string& argument);
    /// The same, writing to `out` instead of standard output.
    ChannelLogBackEnd(const std::string& argument, std::ostream& out);

    void write(const std::string& text) override;
    void close() override {}

    std::uint32_t getChannel() const noexcept { return m_channel; }
    std::uint32_t getSubChannel() const noexcept { return m_subChannel; }

private:
    std::ostream& m_out;
    std::uint32_t m_channel = 0;
    std::uint32_t m_subChannel = 0;
};

}  // namespace zel::common::logging
