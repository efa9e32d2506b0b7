// An IPC object for the remote-object tests that supports nothing and counts its destruction.
#pragma once

#include "zel/common/ipc/Object.h"

namespace remotetest {

using zel::common::ipc::Object;
using zel::common::ipc::Request;
using zel::common::ipc::RequestError;

// Finishes each request on the spot as Failed with NotSupported, so nothing stays pending and the
// time arguments have no use.
class TestObject : public Object {
public:
    // The counter belongs to the caller and must outlive the object; null means no counting.
    explicit TestObject(int* destroyed = nullptr) : m_destroyed(destroyed) {}
    ~TestObject() override {
        if (m_destroyed != nullptr) ++*m_destroyed;
    }
    bool Send(Request& r, uint32_t) override { return refuse(r); }
    void SendAsync(Request& r) override { refuse(r); }
    // The result of refuse() is always true, so && goes on to fail the reply as well.
    bool Call(Request& r, Request& reply, uint32_t) override { return refuse(r) && refuse(reply); }
    void CallAsync(Request& r, Request& reply) override { refuse(r) && refuse(reply); }
    bool Receive(Request& r, uint32_t) override { return refuse(r); }
    void ReceiveAsync(Request& r) override { refuse(r); }
    bool Reply(Request& r, Request& reply, uint32_t) override { return refuse(r) && refuse(reply); }
    void ReplyAsync(Request& r, Request& reply) override { refuse(r) && refuse(reply); }
    void Cancel(Request&) override {}

private:
    // True stands for a finished request, not for success.
    static bool refuse(Request& r) {
        zel::common::ipc::failRequest(r, RequestError::NotSupported);
        return true;
    }

    int* m_destroyed;
};

}  // namespace remotetest
