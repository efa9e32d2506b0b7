// A named object on the serving side of the transport tests: answers each call with "echo:" and its bytes.
#pragma once

#include <atomic>
#include <string>
#include <thread>

#include "zel/common/ipc/Object.h"
#include "zel/common/ipc/posix/SelectArbiter.h"
#include "zel/common/ipc/remote/NameRegistry.h"
#include "zel/common/ipc/remote/NameServer.h"
#include "zel/common/ipc/software/SoftwareConnection.h"

namespace remotetest {

/// Waits up to 50 ms for a call on a reader (an asynchronous receive: a synchronous one refuses
/// calls); false when none came.
inline bool receiveCall(zel::common::ipc::Object* reader, zel::common::ipc::Request& received) {
    using namespace zel::common::ipc;
    reader->ReceiveAsync(received);
    if (!currentArbiter()->WaitFor(received, 50)) {
        reader->Cancel(received);
        return false;
    }
    return received.state == RequestState::CallReceived;
}

class EchoService {
public:
    explicit EchoService(const std::string& name) {
        auto ends = zel::common::ipc::software::createSoftwareConnection();
        m_reader = ends.second;
        zel::common::ipc::registerObject(name.c_str(), ends.first, zel::common::ipc::impl::kNameReplace);
        m_thread = std::thread([this] { serve(); });
    }
    ~EchoService() {
        m_stop = true;
        m_thread.join();
        zel::common::ipc::releaseObject(m_reader);
    }

private:
    void serve() {
        using namespace zel::common::ipc;
        while (!m_stop) {
            char question[256];
            Request received;
            initRequest(received, question, sizeof question, nullptr);
            if (!receiveCall(m_reader, received)) {
                continue;
            }
            std::string answer = "echo:" + std::string(question, received.transferred);
            Request reply;
            initRequest(reply, answer.data(), answer.size(), nullptr);
            m_reader->Reply(received, reply, 5000);
        }
    }

    zel::common::ipc::Object* m_reader = nullptr;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

/// Calls the object with the text; the reply's text, or "" when the call failed.
inline std::string callText(zel::common::ipc::Object* object, const std::string& text, zel::common::ipc::RequestError* error = nullptr) {
    using namespace zel::common::ipc;
    std::string question = text;
    char answer[256] = {};
    Request call;
    Request reply;
    initRequest(call, question.data(), question.size(), nullptr);
    initRequest(reply, answer, sizeof answer, nullptr);
    if (!object->Call(call, reply, 10000) || call.state != RequestState::Done) {
        if (error != nullptr) *error = call.error;
        return "";
    }
    return std::string(answer, reply.transferred);
}

}  // namespace remotetest
