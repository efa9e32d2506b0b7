// Plain (non-recursive) POSIX mutex calls that return the POSIX result unchecked.
#pragma once

#include <pthread.h>

namespace zel::common::system::posix {

/// Initialises with default attributes.
inline int initMutex(pthread_mutex_t& mutex) { return pthread_mutex_init(&mutex, nullptr); }
inline int destroyMutex(pthread_mutex_t& mutex) { return pthread_mutex_destroy(&mutex); }
inline int lockMutex(pthread_mutex_t& mutex) { return pthread_mutex_lock(&mutex); }
inline int unlockMutex(pthread_mutex_t& mutex) { return pthread_mutex_unlock(&mutex); }

}  // namespace zel::common::system::posix
