// Fuzz target: a recorded frame read into one of the table-driven sensor classes (the first byte
// picks the class, the swap flag and an older file version). Written again and read back, the
// frame must come out as it was written.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "fuzzcontext.h"
#include "zel/pos/vp/camerasensor.h"
#include "zel/pos/vp/vpaccelerometer.h"
#include "zel/pos/vp/vpangvel.h"
#include "zel/pos/vp/vpdiffspeedp.h"
#include "zel/pos/vp/vpexternalgyro.h"
#include "zel/pos/vp/vppressure.h"
#include "zel/pos/vp/vprev.h"
#include "zel/pos/vp/vpsas.h"
#include "zel/pos/vp/vpspeedp.h"
#include "zel/pos/vp/vptemp.h"

namespace {

// Has to equal the number of classes makeClass can return, cases 0 to 8 plus the default. A
// smaller value would leave the last classes unreached; a larger one would only pick CameraSensor
// more often.
constexpr size_t kClasses = 10;

ISensorObject* makeClass(size_t index)
{
    switch (index) {
    case 0: return new VPAngVel();
    case 1: return new VPSpeedPulse();
    case 2: return new VPReverse();
    case 3: return new VPSteerAngleSensor();
    case 4: return new VPPressureSensor();
    case 5: return new VPTemperature();
    case 6: return new VPAccelerometerSensor();
    case 7: return new VPDiffSpeedPulse();
    case 8: return new VPExternalGyro();
    default: return new zel::pos::vp::CameraSensor();
    }
}

// Lives for the whole process because creating twenty sensor objects per input would be slow. The
// context and the diag are declared before the pairs, so they are built first and destroyed after
// the sensors that were given pointers to them.
struct Objects {
    Objects()
    {
        (void)diag.Create(&context.utilities, nullptr);
        for (size_t i = 0; i < kClasses; ++i) {
            for (auto& slot : pairs[i]) {
                slot.reset(makeClass(i));
                if (slot->Create(&context.utilities, &diag, nullptr, nullptr) < 0 ||
                    slot->SetStringParam("VPBUFFERSIZE", "4000") < 0) {
                    std::abort();
                }
            }
        }
    }
    vp_fuzz::Utilities context;
    VPDiag diag;
    std::unique_ptr<ISensorObject> pairs[kClasses][2];
};

// The frames of the object's window.
std::vector<std::vector<uint8_t>> frames(vp_fuzz::Utilities& context, ISensorObject& object)
{
    std::vector<std::vector<uint8_t>> out;
    (void)object.CreateVesk(0);
    int more = 0;
    // The body runs at least once, so an object with an empty window must still write a frame
    // without an error. A positive result means another frame follows.
    do {
        uint16_t bytes = 0;
        uint8_t* frame = nullptr;
        more = object.WriteVeskToBuffer(context.hMem, &bytes, &frame, 257);
        if (more < 0) {
            std::abort();
        }
        out.emplace_back(frame, frame + bytes);
        (void)utMemFree(context.hMem, frame);
    } while (more > 0);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > VP_FRAME_MAX_BYTES + 1) {
        return 0;
    }
    static Objects objects;
    // Bits 0 and 1 are the swap flag and the version choice, so the class comes from the upper six
    // bits: 0x2C >> 2 is 11, and 11 % 10 picks VPSpeedPulse.
    const size_t index = (data[0] >> 2) % kClasses;
    // The pair is reused from earlier inputs, so both buffers are cleared before anything is read;
    // leftovers would otherwise end up in the comparison.
    ISensorObject& first = *objects.pairs[index][0];
    ISensorObject& second = *objects.pairs[index][1];
    (void)first.ClearBuffer();
    (void)second.ClearBuffer();
    const uint8_t ui8Swap = data[0] & 1;
    const uint16_t ui16Version = (data[0] & 2) != 0 ? VP_TEMP_AV0_FRAME_VERSION : 257;
    (void)first.ReadVeskFromBuffer(data + 1, static_cast<uint16_t>(size - 1), ui8Swap, &ui16Version);
    const std::vector<std::vector<uint8_t>> written = frames(objects.context, first);
    const uint16_t ui16Current = 257;
    // The frames were written as version 257 in host order, so they are read back with that
    // version and no swap, whatever the input's own flags were.
    for (const std::vector<uint8_t>& frame : written) {
        if (second.ReadVeskFromBuffer(frame.data(), static_cast<uint16_t>(frame.size()), 0, &ui16Current) != 0) {
            std::abort();
        }
    }
    // Compares the number of frames, their sizes and their bytes, so a different split into frames
    // fails too.
    if (frames(objects.context, second) != written) {
        std::abort();
    }
    return 0;
}
