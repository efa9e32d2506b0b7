// Fuzz target: the engine's portable typed reads over a binary stream. Each value is announced by
// a selector character read from the stream; every value read is written to a second stream, which
// reads back to the same values.
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "FuzzContext.h"

using namespace qvut_fuzz;

namespace {

typedef int32_t (*ReadOp)(utIO_o *, void *);
typedef int32_t (*WriteOp)(utIO_o *, const void *);

struct TypedOp {
    ReadOp pfRead;
    WriteOp pfWrite;
};

const TypedOp kOps[] = {
    {utIOReadChar, utIOWriteChar},       {utIOReadShort, utIOWriteShort},   {utIOReadInt, utIOWriteInt},
    {utIOReadLong, utIOWriteLong},       {utIOReadFloat, utIOWriteFloat},   {utIOReadDouble, utIOWriteDouble},
    {utIOReadCharTraced, utIOWriteCharTraced}, {utIOReadIntTraced, utIOWriteIntTraced},
    {utIOReadLongTraced, utIOWriteLongTraced},
};
constexpr size_t kOpCount = sizeof(kOps) / sizeof(kOps[0]);
constexpr size_t kStringOp = kOpCount;  /* the selector after the table: a string */
constexpr size_t kMaxValues = 128;
constexpr size_t kStringBuffer = 65536;

/* One value read: its selector and its bytes (a string without its terminator). */
struct Value {
    size_t op;
    std::string bytes;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<unsigned char> input(data, data + size);
    input.push_back(0);
    FuzzContext ctx;
    std::vector<Value> values;
    std::vector<char> text(kStringBuffer);
    {
        MemoryIO in(ctx, input.data(), static_cast<uint32_t>(input.size()), static_cast<uint32_t>(size),
                    UT_IO_DATA_BINARY, UT_IO_MODE_READ);
        unsigned char selector = 0;
        while (values.size() < kMaxValues && utIOReadChar(in.hIO, &selector) == 1) {
            const size_t op = selector % (kOpCount + 1);
            unsigned char raw[8] = {};
            int32_t i32Read = 0;
            if (op == kStringOp) {
                i32Read = utIOReadString(in.hIO, text.data());
            } else {
                i32Read = kOps[op].pfRead(in.hIO, raw);
            }
            if (i32Read < 0) {
                break;
            }
            if (op == kStringOp) {
                Check(i32Read >= 2 && text[static_cast<size_t>(i32Read) - 2] == '\0');
                values.push_back({op, std::string(text.data())});  /* a string ends at its first NUL */
            } else {
                Check(i32Read >= 1 && i32Read <= 8);
                values.push_back({op, std::string(reinterpret_cast<char *>(raw), static_cast<size_t>(i32Read))});
            }
        }
    }

    std::vector<unsigned char> written(size * 2 + 16);
    MemoryIO out(ctx, written.data(), static_cast<uint32_t>(written.size()), 0, UT_IO_DATA_BINARY,
                 UT_IO_MODE_WRITE_PLUS);
    for (const Value &value : values) {
        int32_t i32Written = 0;
        if (value.op == kStringOp) {
            i32Written = utIOWriteString(out.hIO, value.bytes.c_str());
        } else {
            i32Written = kOps[value.op].pfWrite(out.hIO, value.bytes.data());
        }
        Check(i32Written >= 0);
    }
    Check(utIOSetPosition(out.hIO, UT_IO_SEEK_START, 0) == 0);
    for (const Value &value : values) {
        unsigned char raw[8] = {};
        if (value.op == kStringOp) {
            Check(utIOReadString(out.hIO, text.data()) == static_cast<int32_t>(value.bytes.size() + 2));
            Check(value.bytes == text.data());
        } else {
            Check(kOps[value.op].pfRead(out.hIO, raw) == static_cast<int32_t>(value.bytes.size()));
            Check(memcmp(raw, value.bytes.data(), value.bytes.size()) == 0);
        }
    }
    return 0;
}
