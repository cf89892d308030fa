#pragma once

// Buffers that travel from the download's thread to the hash workers and come back: the bytes
// a connection wrote move into a buffer of the pool (no copy), and the connection gets an empty
// one with the capacity of an earlier write, so that steady writing allocates nothing and
// faults in no new pages. Several readers (one write's bytes, shared by the pieces it spans)
// may hold a buffer; the last one gives it back.

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace corvina {

class TBufferPool {
public:
    struct TBuffer {
        std::string Bytes;
        std::atomic<std::size_t> Readers{0};
    };
    // At most `most` buffers are out at once: the workers' backlog is bounded.
    explicit TBufferPool(std::size_t most);

    // A buffer for `readers` readers with what `bytes` held; `bytes` is left empty (an earlier
    // buffer's storage). Null, `bytes` untouched, while `most` buffers are out.
    TBuffer* Take(std::string& bytes, std::size_t readers);
    // Thread-safe: one reader is done with the buffer.
    void Release(TBuffer& buffer);

private:
    const std::size_t FMost;
    std::mutex FMutex;
    std::vector<std::unique_ptr<TBuffer>> FAll;
    std::vector<TBuffer*> FFree; // reserved for FMost: a release never allocates
};

} // namespace corvina
