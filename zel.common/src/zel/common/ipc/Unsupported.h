// The answers of an IPC object to operations it does not support: the requests fail with NotSupported.
#pragma once

#include "zel/common/ipc/Request.h"

namespace zel::common::ipc {

/// Synchronous form: fails the request; returns true (the request is finished).
bool refuse(Request& request);
/// Asynchronous form: fails the request and posts it to the calling thread's arbiter.
void refuseAsync(Request& request);
/// Call or Reply: fails both requests; returns true.
bool refusePair(Request& first, Request& second);
/// CallAsync or ReplyAsync: fails both requests and posts `posted` (the call's request, or the
/// reply) to the calling thread's arbiter.
void refusePairAsync(Request& first, Request& second, Request& posted);

}  // namespace zel::common::ipc
