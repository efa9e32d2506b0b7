// The mark a software object leaves in a request it has finished with something the caller must not lose.
#pragma once

#include "zel/common/ipc/Request.h"

namespace zel::common::ipc::software {

/// Objects that take no calls keep the mark in the peer word. A cancel that finds its request
/// already posted with the mark gives back what the request had been handed (a grant, an expiry).
constexpr unsigned kDeliveryWord = RequestWord::Peer;

/// Marks the request as finished by `object` with something handed over.
inline void markDelivered(Request& request, const void* object) noexcept
{
    setWordPointer(request, kDeliveryWord, object);
}

/// Clears the mark (a request that waits, or one that hands nothing over).
inline void clearDelivered(Request& request) noexcept
{
    setWordPointer(request, kDeliveryWord, nullptr);
}

/// The request carries the mark of `object`.
inline bool wasDeliveredBy(const Request& request, const void* object) noexcept
{
    return wordPointer<const void>(request, kDeliveryWord) == object;
}

}  // namespace zel::common::ipc::software
