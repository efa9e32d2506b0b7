/*
 * Answers Read requests by fetching the matching record from the owning service and rearranging it
 * into the output structure of the interface. The service pointer must have been set beforehand.
 * The output structures are filled by position, so the order of the values here has to match the
 * member order in ReadOutputs.h.
 */
#include "xog/services/diag/service/DidSkeletonImpls.h"

#include "xog/services/diag/service/diagnosisServiceImpl.h"

#include <algorithm>

namespace diagnosisService {

namespace {

namespace did = xog::services::diag::did;

// Copies N bytes starting at `at`. There is no bounds check, so the caller must keep at + N within
// the record.
template <std::size_t N>
std::array<std::uint8_t, N> slice(const MmPositionRecord& record, std::size_t at)
{
    std::array<std::uint8_t, N> bytes{};
    std::copy_n(record.begin() + static_cast<std::ptrdiff_t>(at), N, bytes.begin());
    return bytes;
}

did::DataBusOutput dataBusOutput(const DataBusServiceRecord& record)
{
    // The inner braces put the single status byte into its one-element array.
    return did::DataBusOutput{{record.value}, record.data};
}

}  // namespace

zu::com::Future<InputsSkeletonImpl::ReadOutput> InputsSkeletonImpl::Read(const MetaInfo& /*metaInfo*/)
{
    // One call supplies all eleven values, so the reply is built from a single fetched record.
    const auto s = service->getInputStatus();
    return zu::com::make_ready_future(ReadOutput{s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7], s[8], s[9], s[10]});
}

zu::com::Future<OutputsSkeletonImpl::ReadOutput> OutputsSkeletonImpl::Read(const MetaInfo& /*metaInfo*/)
{
    const auto s = service->getOutputStatus();
    return zu::com::make_ready_future(ReadOutput{s[0], s[1], s[2]});
}

zu::com::Future<SystemSkeletonImpl::ReadOutput> SystemSkeletonImpl::Read(const MetaInfo& /*metaInfo*/)
{
    const auto s = service->getSystemStatus();
    // Joins two bytes with the lower one first: s[4] = 0x34 and s[5] = 0x12 give 0x1234. The shift
    // works on int, hence the cast back to 16 bits.
    const auto value16 = [&s](std::size_t at) {
        return static_cast<std::uint16_t>(s[at] | (s[at + 1] << 8));
    };
    // The 16-bit values take up indices 4 to 11, which is why the last two bytes come from 12 and
    // 13.
    return zu::com::make_ready_future(
        ReadOutput{s[0], s[1], s[2], s[3], value16(4), value16(6), value16(8), value16(10), s[12], s[13]});
}

zu::com::Future<MmPosSkeletonImpl::ReadOutput> MmPosSkeletonImpl::Read(const MetaInfo& /*metaInfo*/)
{
    const MmPositionRecord r = service->getMmPosition();
    // Each offset is the previous offset plus the previous length, for example 10 + 3 = 13, and
    // the last slice ends at 25. Swapping two slices of equal length would still compile.
    return zu::com::make_ready_future(ReadOutput{slice<5>(r, 0), slice<5>(r, 5), slice<3>(r, 10), slice<1>(r, 13),
                                                 slice<3>(r, 14), slice<1>(r, 17), slice<1>(r, 18), slice<1>(r, 19),
                                                 slice<1>(r, 20), slice<1>(r, 21), slice<1>(r, 22), slice<2>(r, 23)});
}

zu::com::Future<DbServiceNotAvailableSkeletonImpl::ReadOutput> DbServiceNotAvailableSkeletonImpl::Read(
    const MetaInfo& /*metaInfo*/)
{
    // The three data-bus Reads share the conversion and differ in the getter they call.
    return zu::com::make_ready_future(dataBusOutput(service->getDbServiceNotAvailable()));
}

zu::com::Future<DbServiceErrorValRecSkeletonImpl::ReadOutput> DbServiceErrorValRecSkeletonImpl::Read(
    const MetaInfo& /*metaInfo*/)
{
    return zu::com::make_ready_future(dataBusOutput(service->getDbServiceErrorValueReceived()));
}

zu::com::Future<DbServiceImplausibleSkeletonImpl::ReadOutput> DbServiceImplausibleSkeletonImpl::Read(
    const MetaInfo& /*metaInfo*/)
{
    return zu::com::make_ready_future(dataBusOutput(service->getDbServiceImplausible()));
}

}  // namespace diagnosisService
