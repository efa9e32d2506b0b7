/*
 * Writes text unchanged when the channel is 0, otherwise cut into frames of marker, channel,
 * length and payload. A sub-channel adds a second header of the same form inside the first.
 */
#include "zel/common/logging/ChannelLogBackEnd.h"

#include <algorithm>
#include <iostream>
#include <sstream>

namespace zel::common::logging {

ChannelLogBackEnd::ChannelLogBackEnd(const std::string& argument) : ChannelLogBackEnd(argument, std::cout) {}

ChannelLogBackEnd::ChannelLogBackEnd(const std::string& argument, std::ostream& out) : m_out(out)
{
    std::istringstream in(argument);
    if (!(in >> m_channel)) {
        m_channel = 0;
        return;
    }
    char separator = 0;
    // "5,2" gives channel 5 and sub-channel 2; "5" alone leaves the sub-channel 0.
    if (in >> separator && !(in >> m_subChannel)) {
        m_subChannel = 0;
    }
}

void ChannelLogBackEnd::write(const std::string& text)
{
    if (m_channel == 0) {
        m_out.write(text.data(), static_cast<std::streamsize>(text.size()));
        return;
    }
    std::size_t offset = 0;
    // The body runs at least once, so an empty text still sends a frame of length 0; 300 bytes
    // become frames of 252 and 48.
    do {
        const std::size_t n = std::min(kMaxFramePayload, text.size() - offset);
        std::string frame;
        frame += static_cast<char>(kFrameMarker);
        frame += static_cast<char>(m_channel & 0xFF);
        if (m_subChannel == 0) {
            frame += static_cast<char>(n);
        } else {
            // The outer length includes the three inner header bytes; 252 + 3 = 255 just fits one
            // byte.
            frame += static_cast<char>(n + 3);
            frame += static_cast<char>(kFrameMarker);
            frame += static_cast<char>(m_subChannel & 0xFF);
            frame += static_cast<char>(n);
        }
        frame.append(text, offset, n);
        m_out.write(frame.data(), static_cast<std::streamsize>(frame.size()));
        offset += n;
    } while (offset < text.size());
    m_out.flush();
}

}  // namespace zel::common::logging
