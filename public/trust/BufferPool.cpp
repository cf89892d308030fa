/*
 * Hands out a bounded set of buffers by swapping strings in and out, and takes each back when its
 * last reader releases it.
 */
#include "public/trust/BufferPool.h"

#include <utility>

namespace corvina {

TBufferPool::TBufferPool(std::size_t most) : FMost(most) {
    FAll.reserve(most);
    FFree.reserve(most);
}

TBufferPool::TBuffer* TBufferPool::Take(std::string& bytes, std::size_t readers) {
    TBuffer* buffer = nullptr;
    {
        const std::lock_guard<std::mutex> lock(FMutex);
        if (!FFree.empty()) {
            buffer = FFree.back();
            FFree.pop_back();
        } else if (FAll.size() < FMost) {
            buffer = FAll.emplace_back(std::make_unique<TBuffer>()).get();
        } else {
            return nullptr;
        }
    }
    buffer->Readers.store(readers);
    std::swap(buffer->Bytes, bytes);
    bytes.clear();
    return buffer;
}

void TBufferPool::Release(TBuffer& buffer) {
    // fetch_sub gives the count before the subtraction: with two readers the first sees 2 and
    // leaves, the second sees 1 and hands the buffer back.
    if (buffer.Readers.fetch_sub(1) != 1) {
        return;
    }
    const std::lock_guard<std::mutex> lock(FMutex);
    FFree.push_back(&buffer);
}

} // namespace corvina
