// A graph media for the tests of the in-memory output: the nine arrays, a 24-byte header whose
// word 3 takes the status 2 once the media is laid out, and readers of what a dump left.
#pragma once

#include "goc/output/DonuGraphRecords.h"
#include "util/MediaArrayNEx.h"

#include <cstring>

namespace goc::output::testsupport {

/// A packed record field as a value: the records are not aligned, so no reference may bind to one.
template <typename T>
T copyOf(T value)
{
    return value;
}

class TestGraphMedia : public GraphMedia {
public:
    static constexpr std::uint64_t kHeaderSize = 24;
    static constexpr std::size_t kStatusWord = 1 + 2;
    static constexpr std::uint32_t kLaidOut = 2;

    TestGraphMedia() : GraphMedia(kHeaderSize)
    {
        addChild(&poses);
        addChild(&positions);
        addChild(&landmarks);
        for (auto& array : countedOnly) {
            addChild(&array);
        }
        addChild(&edges);
    }

    bool serialize(std::uint8_t* buffer) override
    {
        const bool laidOut = GraphMedia::serialize(buffer);
        if (laidOut) {
            std::memcpy(buffer + 4 * kStatusWord, &kLaidOut, sizeof kLaidOut);
        }
        return laidOut;
    }

    std::uint32_t status() const { return read<std::uint32_t>(4 * kStatusWord); }
    /// The int64 right after the status word.
    std::int64_t finishedMark() const { return read<std::int64_t>(4 * (kStatusWord + 1)); }
    /// The bytes of one element of an array.
    std::vector<std::uint8_t> bytes(const util::MediaArrayBaseNEx& array, std::uint32_t index) const
    {
        const std::uint8_t* at = array.getData() + index * array.getElementSize();
        return std::vector<std::uint8_t>(at, at + array.getElementSize());
    }

    util::MediaArrayNEx<DonuPoseRecord> poses;
    util::MediaArrayNEx<DonuPositionRecord> positions;
    util::MediaArrayNEx<DonuLandmarkRecord> landmarks;
    util::MediaArrayNEx<std::uint64_t> countedOnly[5];  ///< arrays 4 to 8
    util::MediaArrayNEx<DonuEdgeRecord> edges;

private:
    template <typename T>
    T read(std::size_t offset) const
    {
        T value{};
        std::memcpy(&value, getBuffer() + offset, sizeof value);
        return value;
    }
};

}  // namespace goc::output::testsupport
