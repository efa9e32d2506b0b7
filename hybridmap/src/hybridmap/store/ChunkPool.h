// Object pool of fixed-size chunks behind a mutex: the storage of the link objects and of the lane
// lists of the link database.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace hybridmap {

/// Chunks the size of a T. The first block holds 32 chunks, each further block twice the previous
/// one (or what `reserve` asks for), no maximum. A freed chunk is handed out again before any
/// chunk that was never used, the last freed first, so which chunk a new object gets depends only
/// on the pool's own history, never on where the system put its blocks; a block's chunks are
/// touched only as they are handed out, so what a block holds beyond the objects in use costs
/// address space, not memory. The pool never gives memory back while it lives. Every allocation
/// and release holds the pool's mutex.
template <typename T>
class ChunkPool {
public:
    static constexpr std::size_t kFirstBlock = 32;

    ChunkPool() = default;
    ChunkPool(const ChunkPool&) = delete;
    ChunkPool& operator=(const ChunkPool&) = delete;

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

    /// Room for `chunks` objects in all: when the blocks hold fewer, the next block is taken at once
    /// with the rest (at least the doubled size), so that a store of known size takes one block.
    void reserve(std::size_t chunks)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (chunks > m_capacity) {
            addBlock(std::max(chunks - m_capacity, m_nextBlock));
        }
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
    /// A chunk: room for a T, or the link to the next freed chunk.
    union Chunk {
        Chunk* nextFree;
        alignas(T) unsigned char storage[sizeof(T)];
    };

    void* allocateLocked()
    {
        if (m_used >= m_chunkLimit) {
            return nullptr;
        }
        Chunk* chunk = m_freed;
        if (chunk != nullptr) {
            m_freed = chunk->nextFree;
        } else {
            if (m_fresh == m_freshEnd && !addBlock(m_nextBlock)) {
                return nullptr;
            }
            chunk = m_fresh++;
        }
        ++m_used;
        return chunk;
    }

    void freeLocked(void* object)
    {
        Chunk* chunk = static_cast<Chunk*>(object);
        chunk->nextFree = m_freed;
        m_freed = chunk;
        --m_used;
    }

    /// Takes a block of `chunks` chunks; its chunks become the fresh ones (those left of the block
    /// before stay unused: a block is taken only when they are used up or to reserve room).
    bool addBlock(std::size_t chunks)
    {
        std::unique_ptr<Chunk[]> block(new (std::nothrow) Chunk[chunks]);
        if (!block) {
            return false;
        }
        // The rest of the current block goes onto the freed list so that reserving loses nothing.
        while (m_fresh != m_freshEnd) {
            Chunk* rest = --m_freshEnd;
            rest->nextFree = m_freed;
            m_freed = rest;
        }
        m_fresh = block.get();
        m_freshEnd = m_fresh + chunks;
        m_blocks.push_back(std::move(block));
        m_capacity += chunks;
        m_nextBlock = 2 * std::max(chunks, m_nextBlock / 2);
        return true;
    }

    std::mutex m_mutex;
    std::vector<std::unique_ptr<Chunk[]>> m_blocks;
    Chunk* m_freed = nullptr;
    Chunk* m_fresh = nullptr;
    Chunk* m_freshEnd = nullptr;
    std::size_t m_nextBlock = kFirstBlock;
    std::size_t m_capacity = 0;
    std::size_t m_used = 0;
    std::size_t m_chunkLimit = static_cast<std::size_t>(-1);
};

}  // namespace hybridmap
