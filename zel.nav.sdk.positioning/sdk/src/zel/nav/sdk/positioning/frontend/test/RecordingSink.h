// Test double of the live sensor manager: keeps a copy of every message and counts requests.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "zel/nav/sdk/positioning/frontend/ISensorMessageSink.h"
#include "zel/pos/vp/records/vpsensormessage.h"

namespace sdktest {

class RecordingSink : public zel::nav::sdk::positioning::ISensorMessageSink {
public:
    void handleMessage(const ISensorMessage& message) override
    {
        messages.emplace_back(message.clone());
        if (onMessage) {
            onMessage(message);
        }
    }
    void triggerPositionCalculation() override { ++requests; }

    /// The message at index as its engine type.
    template <typename Msg>
    const Msg& at(std::size_t index) const
    {
        return dynamic_cast<const Msg&>(*messages.at(index));
    }

    std::vector<std::unique_ptr<ISensorMessage>> messages;
    int requests = 0;
    std::function<void(const ISensorMessage&)> onMessage;
};

}  // namespace sdktest
