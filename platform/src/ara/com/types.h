// Types of the ara::com proxy interface that the clients name.
#pragma once

namespace ara::com {

/// How a fetch fills a notifier's cache: kNewestN replaces it by the newest new samples, at most
/// the cache size.
enum class EventCacheUpdatePolicy { kNewestN };

}  // namespace ara::com
