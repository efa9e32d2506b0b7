/*
 * Extracts drawable tracks and the receiver's clock origin from drive records. Records are picked
 * by service and field index, then their payloads go through the TLV or GNSS decoder, whose
 * exceptions become an empty result instead of reaching the caller. The track builder, the clock
 * and the count of undecodable records share one position decoder, so they agree on which payloads
 * are readable. No state is kept between calls.
 */
#include "drive/track/RecordingTracks.h"

#include "drive/generate/RecordingGenerator.h"

#include "xog/services/common/tlv/TlvDeserialize.h"
#include "xog/services/common/values/PreciseLocalTime.h"
#include "xog/services/gnss/datatypes/GnssDecoders.h"
#include "xog/services/gnss/proxy/GNSS.h"
#include "xog/services/lvm2/Lvm2.h"

#include <algorithm>
#include <exception>

namespace pos::drive {

namespace {

namespace gdt = xog::services::gnss::datatypes;
namespace ldt = xog::services::lvm2::datatypes;
namespace tlv = xog::services::common::tlv;

bool is(const DriveRecord& record, RecordService service, std::uint16_t field)
{
    return record.service == service && record.field == field;
}

bool isGnssPositions(const DriveRecord& record)
{
    return is(record, RecordService::Gnss, xog::services::gnss::GNSS::positions::Notify::kIndex);
}

/// The positions of a GNSS positions record; none when its payload cannot be decoded (the
/// recording's reader counts those, see `undecodableGnssRecords`).
std::optional<std::vector<gdt::DT_positions_struct>> positionsOf(const DriveRecord& record)
{
    try {
        return gdt::decodePositions(record.payload.data(), record.payload.size());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void addLinks(DriveTracks& tracks, const DriveRecord& record)
{
    try {
        for (const auto& layer : tlv::decodeVector<ldt::DT_linkLayerShortRange_struct>(record.payload)) {
            if (!layer.linkLayerShortRange) {
                continue;
            }
            for (const ldt::DT_link_struct& link : *layer.linkLayerShortRange) {
                std::vector<GeoPoint> line;
                if (link.shapePoints && link.shapePoints->arrayMember) {
                    for (const auto& c : *link.shapePoints->arrayMember) {
                        if (c.longitude && c.latitude) {
                            line.push_back({fromLayerUnits(*c.longitude), fromLayerUnits(*c.latitude)});
                        }
                    }
                }
                // A link without usable shape points still adds an empty line, so the lines keep
                // the order and number of the decoded links.
                tracks.mapLinks.push_back(std::move(line));
            }
        }
    } catch (const std::exception&) {
        // An empty list after a failure is what makes the caller try the next link layer record.
        tracks.mapLinks.clear();
    }
}

void addGnss(DriveTracks& tracks, const DriveRecord& record)
{
    if (const auto positions = positionsOf(record)) {
        for (const auto& p : *positions) {
            // An entry that lacks a coordinate, or whose latitude is not marked as a physical
            // value, adds no point.
            if (p.latitude && p.longitude && p.latitudeValueType == gdt::ValueType::PhysicalValue) {
                tracks.gnss.push_back({*p.longitude, *p.latitude});
            }
        }
    }
}

}  // namespace

DriveTracks tracksOfRecording(const std::vector<DriveRecord>& records)
{
    using xog::services::lvm2::Lvm2;
    DriveTracks tracks;
    for (const DriveRecord& record : records) {
        // Once one layer has yielded links, later link layers match neither branch and are passed
        // over.
        if (tracks.mapLinks.empty() && is(record, RecordService::Lvm2, Lvm2::linkLayerShortRange::Notify::kIndex)) {
            addLinks(tracks, record);
        } else if (isGnssPositions(record)) {
            addGnss(tracks, record);
        }
    }
    return tracks;
}

std::optional<std::uint64_t> gnssEpochUs(const std::vector<DriveRecord>& records)
{
    for (const DriveRecord& record : records) {
        if (!isGnssPositions(record)) {
            continue;
        }
        if (const auto positions = positionsOf(record)) {
            for (const auto& p : *positions) {
                if (p.preciseLocalTimeSeconds) {
                    const auto us = static_cast<std::uint64_t>(xog::services::common::preciseLocalTimeUs(p));
                    // Widened before multiplying: a 32-bit product would wrap above 4,294,967 ms,
                    // about 71 minutes.
                    const std::uint64_t offsetUs = std::uint64_t{record.timeOffsetMs} * 1000u;
                    // The first timed position decides, even when the answer is none: an offset
                    // larger than its time would wrap the unsigned difference. A time of 1002.5 s
                    // at offset 2500 ms gives 1,002,500,000 - 2,500,000 = 1,000,000,000 us.
                    return us >= offsetUs ? std::optional<std::uint64_t>(us - offsetUs) : std::nullopt;
                }
            }
        }
    }
    return std::nullopt;
}

std::size_t undecodableGnssRecords(const std::vector<DriveRecord>& records)
{
    // A payload that decodes to an empty list is not counted, because the optional then still
    // holds a value.
    return static_cast<std::size_t>(std::count_if(records.begin(), records.end(), [](const DriveRecord& record) {
        return isGnssPositions(record) && !positionsOf(record);
    }));
}

}  // namespace pos::drive
