// Test helpers of the sensor objects: creation over a test context, frames as byte vectors and a
// little-endian frame builder.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "vptestcontext.h"
#include "zel/pos/vp/vpdiag.h"
#include "zel/pos/vp/vpsensorobject.h"

namespace vp_test {

/// Engine utilities, a diagnosis object and the helpers the sensor tests share.
class SensorTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(0, diag.Create(&ctx.utilities, "Diag")); }

    int Make(ISensorObject& object, const char* name = nullptr)
    {
        return object.Create(&ctx.utilities, &diag, name, ctx.messageLock.handle());
    }

    /// The next frame of the object's window.
    std::vector<uint8_t> Frame(ISensorObject& object, int expected = 0)
    {
        uint16_t bytes = 0;
        uint8_t* data = nullptr;
        EXPECT_EQ(expected, object.WriteVeskToBuffer(ctx.hMem, &bytes, &data, 257));
        std::vector<uint8_t> frame(data, data + bytes);
        EXPECT_GE(utMemFree(ctx.hMem, data), 0);
        return frame;
    }

    int Read(ISensorObject& object, const std::vector<uint8_t>& frame, uint16_t version = 257)
    {
        return object.ReadVeskFromBuffer(frame.data(), static_cast<uint16_t>(frame.size()), 0, &version);
    }

    VPTestContext ctx;
    VPDiag diag;
};

/// Builds a frame in the machine's byte order (the writers' order).
struct FrameBytes {
    FrameBytes& u8(uint32_t v)
    {
        data.push_back(static_cast<uint8_t>(v));
        return *this;
    }
    FrameBytes& u16(uint32_t v)
    {
        const auto x = static_cast<uint16_t>(v);
        const auto* p = reinterpret_cast<const uint8_t*>(&x);
        data.insert(data.end(), p, p + 2);
        return *this;
    }
    FrameBytes& u32(uint32_t v)
    {
        const auto* p = reinterpret_cast<const uint8_t*>(&v);
        data.insert(data.end(), p, p + 4);
        return *this;
    }
    std::vector<uint8_t> data;
};

/// u32 at a byte offset of a frame.
inline uint32_t U32At(const std::vector<uint8_t>& frame, size_t offset)
{
    uint32_t v = 0;
    std::memcpy(&v, frame.data() + offset, 4);
    return v;
}

}  // namespace vp_test
