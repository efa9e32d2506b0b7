// Object pool of fixed-size chunks behind a mutex: the storage of the link objects and of the lane
// lists of the link database.
#pragma once

#include <boost/pool/pool.hpp>

#include <cstddef>
#include <mutex>
#include <new>

namespace hybridmap {

/// Chunks the size of a T, handed out and taken back in address order; the first block holds 32
/// chunks, each further block twice the previous one, no maximum. The pool never gives memory back
/// while it lives. Every allocation and release holds the pool's mutex.
template <typename T>
class ChunkPool {
public:
    static constexpr std::size_t kFirstBlock = 32;

    ChunkPool() : m_pool(sizeof(T), kFirstBlock, 0) {}
    ChunkPool(const ChunkPool&) = delete;
    ChunkPool& operator=(const ChunkPool&) = delete;

    std::mutex& mutex() { return m_mutex; }

    /// One chunk, or null when the system gives no memory; the caller holds `mutex()`.
    void* allocateLocked()
    {
        if (m_used >= m_chunkLimit) {
            return nullptr;
        }
        const std::size_t nextBlock = m_pool.get_next_size();
        void* chunk = m_pool.ordered_malloc();
        if (chunk != nullptr) {
            if (m_pool.get_next_size() != nextBlock) {
                m_capacity += nextBlock;
            }
            ++m_used;
        }
        return chunk;
    }

    /// Puts a chunk back at its address position; the caller holds `mutex()`.
    void freeLocked(void* chunk)
    {
        m_pool.ordered_free(chunk);
        --m_used;
    }

    /// A new T in a chunk, or null when the system gives no memory; a throwing constructor gives
    /// the chunk back and passes the error on.
    T* construct()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        void* chunk = allocateLocked();
        if (chunk == nullptr) {
            return nullptr;
        }
        try {
            return new (chunk) T();
        } catch (...) {
            freeLocked(chunk);
            throw;
        }
    }

    /// Destroys the object and puts its chunk back, both under the mutex.
    void destroy(T* object)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        object->~T();
        freeLocked(object);
    }

    /// Test hook: at most `limit` chunks handed out at a time, as if the system gave no more.
    void setChunkLimit(std::size_t limit)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_chunkLimit = limit;
    }

    /// Chunks of all blocks taken from the system so far.
    std::size_t capacity()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_capacity;
    }

    /// Chunks of those blocks that are not handed out.
    std::size_t freeCount()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_capacity - m_used;
    }

private:
    std::mutex m_mutex;
    boost::pool<> m_pool;
    std::size_t m_capacity = 0;
    std::size_t m_used = 0;
    std::size_t m_chunkLimit = static_cast<std::size_t>(-1);
};

}  // namespace hybridmap
