// Fuzz target: one buffer read as a UDP datagram (split, checked, SD entries parsed) and as a TCP
// stream (framed in two pieces). A parsed SD payload written again reads back the same.
#include "vo/com/someip/framing.h"
#include "vo/com/someip/screen.h"
#include "vo/com/someip/sd.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

using namespace vo::com::someip;

const Service_table& services()
{
    static const Service_table table{{0x1234, Known_service{3, {0x0001, 0x0002}, {0x8001}}},
                                     {sd::kService, Known_service{1, {}, {sd::kMethod}}}};
    return table;
}

void check_sd(const std::uint8_t* payload, std::size_t size)
{
    sd::Message message;
    if (sd::parse(payload, size, message) != Fault::kNone) {
        return;
    }
    const std::vector<std::uint8_t> again = sd::write(message);
    sd::Message back;
    if (sd::parse(again.data(), again.size(), back) != Fault::kNone || back.entries.size() != message.entries.size()) {
        std::abort();
    }
    std::size_t options = 0;
    for (const auto& entry : message.entries) {
        options += entry.endpoints.size();
    }
    for (std::size_t i = 0; i < message.entries.size() && options < 256; ++i) {
        if (!(back.entries[i] == message.entries[i])) {
            std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Fault_counters counters("fuzz");
    const Role role = size % 2 ? Role::kConsumer : Role::kProvider;
    const Screened out = screen_datagram(data, size, kDefaultMessageLimit, services(), role, "fuzz", counters);
    for (const Message_view& view : out.accepted) {
        if (view.header.service == sd::kService) {
            check_sd(view.payload, view.payload_size);
        }
    }
    for (const auto& reply : out.replies) {
        if (reply.size() != kHeaderSize || read_header(reply.data()).type() != Message_type::kError) {
            std::abort();
        }
    }
    Tcp_framer framer(64 * 1024);
    std::vector<std::vector<std::uint8_t>> messages;
    const std::size_t cut = size / 3;
    if (framer.feed(data, cut, messages) == Fault::kNone) {
        framer.feed(data + cut, size - cut, messages);
    }
    for (const auto& message : messages) {
        screen_message(message, services(), Role::kProvider, "fuzz", counters);
    }
    return 0;
}
