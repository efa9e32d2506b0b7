/*
 * Turns drive records into one block of bytes and back, and moves such blocks to and from files.
 * Writer and reader share the byte helpers and size constants, so a change of a member's order or
 * width has to be made in both, including the offsets the reader uses. The reader checks size,
 * magic, version, checksum and record count before it walks the records, and then holds each
 * record against the bytes left. Faults detected here are thrown as RecordingError.
 */
#include "drive/recording/DriveRecording.h"

#include "vo/fs/whole_file.h"

#include <boost/crc.hpp>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace pos::drive {

namespace {

// Header: magic, version (big-endian), record count. Record: time offset, service, field, status,
// payload length (16 bits), payload. Trailer: CRC-32 of everything before it.
constexpr std::size_t kHeaderSize = sizeof kRecordingMagic + 2 + 4;
// These 12 bytes must match the offsets in readRecording: time at 0, service at 4, field at 5,
// status at 6, payload length at 10.
constexpr std::size_t kRecordHeaderSize = 4 + 1 + 1 + 4 + 2;
constexpr std::size_t kTrailerSize = 4;

// Writes the highest byte first: 0x1234 with width 2 becomes 0x12, 0x34. Bits above the width are
// dropped silently, which is why writeRecording checks field and payload length beforehand.
void put(std::vector<std::uint8_t>& out, std::uint64_t value, std::size_t width)
{
    for (std::size_t i = width; i-- > 0;) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

// Reads no more than 4 bytes into its result without losing the upper ones, and checks no bounds;
// the caller has to make sure that width bytes are there.
std::uint32_t get(const std::uint8_t* data, std::size_t width)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < width; ++i) {
        value = (value << 8) | data[i];
    }
    return value;
}

// Tests a range, so a service added after LaneMarkings is refused on reading until the upper bound
// moves.
bool knownService(std::uint8_t value)
{
    return value >= static_cast<std::uint8_t>(RecordService::Gnss) &&
           value <= static_cast<std::uint8_t>(RecordService::LaneMarkings);
}

}  // namespace

std::uint32_t crc32(const std::uint8_t* data, std::size_t size)
{
    boost::crc_32_type crc;
    crc.process_bytes(data, size);
    return crc.checksum();
}

std::vector<std::uint8_t> writeRecording(const std::vector<DriveRecord>& records)
{
    std::vector<std::uint8_t> out(std::begin(kRecordingMagic), std::end(kRecordingMagic));
    put(out, kRecordingVersion, 2);
    put(out, records.size(), 4);
    std::uint32_t last = 0;
    for (const DriveRecord& record : records) {
        // Equal offsets pass, so several records may share a millisecond; the reader applies the
        // same rule.
        if (record.timeOffsetMs < last) {
            throw RecordingError("record at " + std::to_string(record.timeOffsetMs) + " ms follows one at " +
                                 std::to_string(last) + " ms");
        }
        if (record.field > kMaxRecordField) {
            throw RecordingError("field " + std::to_string(record.field) + " does not fit a record");
        }
        if (record.payload.size() > kMaxRecordPayload) {
            throw RecordingError("payload of " + std::to_string(record.payload.size()) + " bytes is too long");
        }
        last = record.timeOffsetMs;
        put(out, record.timeOffsetMs, 4);
        put(out, static_cast<std::uint8_t>(record.service), 1);
        put(out, record.field, 1);
        put(out, record.status, 4);
        put(out, record.payload.size(), 2);
        out.insert(out.end(), record.payload.begin(), record.payload.end());
    }
    // The checksum is computed before put appends anything, so it covers header and records but
    // not itself.
    put(out, crc32(out.data(), out.size()), 4);
    return out;
}

std::vector<DriveRecord> readRecording(const std::uint8_t* data, std::size_t size)
{
    // Makes the reads at fixed positions and the subtractions below valid. A recording without
    // records has exactly this minimum size.
    if (size < kHeaderSize + kTrailerSize) {
        throw RecordingError("recording of " + std::to_string(size) + " bytes is too short");
    }
    if (!std::equal(std::begin(kRecordingMagic), std::end(kRecordingMagic), data)) {
        throw RecordingError("not a drive recording (magic)");
    }
    const std::uint32_t version = get(data + sizeof kRecordingMagic, 2);
    if (version != kRecordingVersion) {
        throw RecordingError("recording version " + std::to_string(version) + " is not supported");
    }
    const std::size_t body = size - kTrailerSize;
    if (get(data + body, 4) != crc32(data, body)) {
        throw RecordingError("recording CRC-32 mismatch");
    }
    const std::uint32_t count = get(data + sizeof kRecordingMagic + 2, 4);
    // A record takes at least 12 bytes, so 30 bytes after the header allow 2 at most. This bounds
    // the reserve below by the size of the data.
    if (count > (body - kHeaderSize) / kRecordHeaderSize) {
        throw RecordingError("record count " + std::to_string(count) + " exceeds the file");
    }
    std::vector<DriveRecord> records;
    records.reserve(count);
    std::size_t offset = kHeaderSize;
    std::uint32_t last = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::string where = "record " + std::to_string(i) + ": ";
        // Offset never passes body, so the difference cannot wrap. The count check alone is not
        // enough, since payloads use up space too.
        if (body - offset < kRecordHeaderSize) {
            throw RecordingError(where + "truncated header");
        }
        const std::uint8_t* p = data + offset;
        DriveRecord record;
        record.timeOffsetMs = get(p, 4);
        const std::uint8_t service = p[4];
        record.field = p[5];
        record.status = get(p + 6, 4);
        const std::uint32_t length = get(p + 10, 2);
        offset += kRecordHeaderSize;
        if (!knownService(service)) {
            throw RecordingError(where + "unknown service " + std::to_string(service));
        }
        if (record.timeOffsetMs < last) {
            throw RecordingError(where + "time offset goes back");
        }
        // Comparing with the bytes left, after the record header was skipped, keeps the payload
        // from reaching into the checksum.
        if (length > body - offset) {
            throw RecordingError(where + "payload of " + std::to_string(length) + " bytes exceeds the file");
        }
        record.service = static_cast<RecordService>(service);
        record.payload.assign(data + offset, data + offset + length);
        offset += length;
        last = record.timeOffsetMs;
        records.push_back(std::move(record));
    }
    if (offset != body) {
        throw RecordingError(std::to_string(body - offset) + " bytes after the last record");
    }
    return records;
}

std::vector<DriveRecord> readRecording(const std::vector<std::uint8_t>& bytes)
{
    return readRecording(bytes.data(), bytes.size());
}

std::vector<std::uint8_t> readFileBytes(const std::string& path, std::size_t limit)
{
    const vo::fs::Whole_file file = vo::fs::read_whole_file(path, limit);
    if (!file.bytes) {
        throw RecordingError(file.fault(path));
    }
    return std::vector<std::uint8_t>(file.bytes->begin(), file.bytes->end());
}

void writeFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    // The new content is written beside the target and then renamed over it, so a failed write
    // leaves an existing file as it was.
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // Closing before the test brings out errors of the final flush, which the destructor would
        // swallow. A failed open shows up in the same test.
        out.close();
        if (!out) {
            std::remove(temporary.c_str());
            throw RecordingError("cannot write " + temporary);
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        throw RecordingError("cannot replace " + path);
    }
}

}  // namespace pos::drive
