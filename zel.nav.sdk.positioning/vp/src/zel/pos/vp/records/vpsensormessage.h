// ISensorMessage and TSensorMsg: one typed sensor sample, whose struct begins with its u32
// time stamp in ms.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

class ISensorMessage {
public:
    virtual ~ISensorMessage() = default;
    /// The time stamp (the first field of the message struct).
    virtual uint32_t getTimeStamp() const = 0;
    /// The message type number.
    virtual int getMsgType() const = 0;
    /// A heap copy owned by the caller.
    virtual ISensorMessage* clone() const = 0;

protected:
    ISensorMessage() = default;
    ISensorMessage(const ISensorMessage&) = default;
    ISensorMessage& operator=(const ISensorMessage&) = default;
};

/// A message of struct `Msg` and type number `N`.
template <typename Msg, int N>
class TSensorMsg : public ISensorMessage {
    static_assert(std::is_trivially_copyable<Msg>::value, "message structs are plain data");

public:
    static constexpr int kMsgType = N;
    using MsgStruct = Msg;

    TSensorMsg() : m_msg{} {}
    explicit TSensorMsg(const Msg& msg) : m_msg(msg) {}
    TSensorMsg(const TSensorMsg&) = default;
    TSensorMsg& operator=(const TSensorMsg&) = default;

    uint32_t getTimeStamp() const override
    {
        uint32_t ui32TimeStamp;
        std::memcpy(&ui32TimeStamp, &m_msg, sizeof ui32TimeStamp);
        return ui32TimeStamp;
    }
    int getMsgType() const override { return N; }
    ISensorMessage* clone() const override { return new TSensorMsg(*this); }

    Msg m_msg;
};
