// Test double of the data processor: counts the message types and calculation requests it gets.
#pragma once

#include <atomic>
#include <mutex>
#include <vector>

#include "vesktools/IDataProcessor.h"
#include "zel/pos/vp/records/vpsensormessage.h"

namespace sdktest {

class ProcessorDouble : public vesktools::IDataProcessor {
public:
    void triggerPositionCalculation() override { ++triggers; }
    void handleMessage(const ISensorMessage* pMsg, veskcore::Error*, veskcore::Sint32) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        types.push_back(pMsg->getMsgType());
    }
    void setGyroProcessor(IPosProcessor*) override {}

    std::vector<int> received() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return types;
    }

    std::atomic<int> triggers{0};

private:
    mutable std::mutex mutex;
    std::vector<int> types;
};

}  // namespace sdktest
