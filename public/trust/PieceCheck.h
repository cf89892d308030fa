#pragma once

// The pieces of a download that a manifest describes: which have been hashed and found right,
// and which wait for their last bytes. A piece is hashed once all its bytes are on disk, before
// any record may name it; one that hashes wrong is the caller's to forget and fetch again.
// With hashing aside, a piece written in order from its first byte on is hashed from the bytes
// as they are written (public/trust/PieceStreams.h); any other is read back once complete. Either
// way a result counts only if no write touched the piece since the bytes it hashed.

#include "public/trust/ByteRanges.h"
#include "public/trust/HashWorker.h"
#include "public/trust/Manifest.h"
#include "public/trust/PieceStreams.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace corvina {

class TPieceCheck {
public:
    TPieceCheck() = default; // no manifest: nothing is checked
    explicit TPieceCheck(std::shared_ptr<const TManifest> manifest);

    bool Active() const { return FManifest != nullptr; }
    const TManifest* Manifest() const { return FManifest.get(); }
    // The first piece boundary at or after offset, the file's size at most; without a manifest
    // the offset itself.
    std::int64_t AlignUp(std::int64_t offset) const;
    // Bytes [first, end) were written: the pieces they touch are hashed once they are complete.
    void Written(std::int64_t first, std::int64_t end);
    // The same for bytes written from `bytes` at `first`, which pieces streaming in order are
    // hashed from; `bytes` is taken, and comes back empty.
    void Written(std::int64_t first, std::string& bytes);

    struct TChecked {
        TByteRange Range;
        bool Right = false;
    };
    // Hashes each piece written to that `complete` says is all on disk, and tells each once. A
    // wrong piece waits until it is written again; one that cannot be read is tried again later.
    // With hashing aside, the pieces go to the worker and its results are told: a result whose
    // piece was written again since, or is no longer all on disk, is not.
    std::vector<TChecked>
    CheckComplete(int fd, const std::function<bool(std::int64_t, std::int64_t)>& complete);

    // From now on pieces are hashed on threads of their own, reading fd; with `wholeFile` (a
    // digest of the whole is wanted beside the pieces) so is the whole file as far as its pieces
    // are complete from byte 0 on, a write below that starting it over.
    void HashAside(int fd, bool wholeFile);
    void StopHashing();
    // Pieces handed to the workers and not told yet.
    bool Busy() const { return !FSubmitted.empty(); }
    // The whole file's SHA-256 as the worker hashed it, once every piece is right; empty
    // without a worker or when it could not read the file.
    std::string WholeSha256();
    // Every piece the manifest lists was found right: its signature covers their hashes, so the
    // file is the manifest's and needs no hash of the whole. False without pieces.
    bool AllRight() const;

    // Hashes the pieces from byte 0 on that lie within [0, end), up to the first wrong one: the
    // end of those found right.
    std::int64_t CheckPrefix(int fd, std::int64_t end);
    // The bytes from `first` on are gone: their pieces are neither right nor waiting.
    void ForgetFrom(std::int64_t first);

    // The pieces found right, as joined ranges; and the end of those from byte 0 on.
    const TByteRanges& Verified() const;
    std::int64_t RightPrefix() const;

private:
    TByteRange PieceRange(std::int64_t index) const;
    // The piece found right or wrong by its hash.
    TChecked Tell(std::int64_t piece, const std::string& sha256);
    void SetRight(std::int64_t piece, bool right);
    // The tickets and the waiting pieces of a write of [first, end).
    void Note(std::int64_t first, std::int64_t end);
    void JoinRun(std::int64_t piece);
    void SplitRun(std::int64_t piece);
    void Submit(std::int64_t piece);
    std::vector<TChecked>
    TakeResults(const std::function<bool(std::int64_t, std::int64_t)>& complete);
    // The whole file's hash may go on over the pieces complete from its bound on.
    void AllowWhole(const std::function<bool(std::int64_t, std::int64_t)>& complete);

    std::shared_ptr<const TManifest> FManifest;
    std::vector<bool> FRight;
    std::map<std::int64_t, std::int64_t> FRuns; // the right pieces: first -> one past the last
    std::set<std::int64_t> FPending;            // written to, not found right yet
    std::vector<char> FBuffer;
    std::vector<std::uint64_t> FTickets;              // per piece: bumped by every write to it
    std::map<std::int64_t, std::uint64_t> FSubmitted; // with the workers: piece -> its ticket then
    // Before the workers: they use its buffers until they are gone.
    TPieceStreams FStreams;
    std::vector<std::int64_t> FEnded; // the streams a write ended, kept for its capacity
    bool FFedSinceCheck = false;      // bytes went to the streams since CheckComplete
    // The pieces, taken in turn by two threads, and the whole file (where asked for) on a third:
    // each keeps up with a fast line on its own.
    static constexpr std::size_t PieceThreads = 2;
    std::vector<std::unique_ptr<THashWorker>> FWorkers;
    std::size_t FNextWorker = 0;
    std::unique_ptr<THashWorker> FWholeWorker;
    std::int64_t FWholeBound = 0;  // the whole file's hash is allowed [0, FWholeBound)
    mutable TByteRanges FVerified; // Verified() from the runs, made again after a change
    mutable bool FVerifiedStale = false;
};

} // namespace corvina
