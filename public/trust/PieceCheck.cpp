/*
 * Follows a download piece by piece. Writes raise the tickets of the pieces they touch, and
 * CheckComplete turns waiting pieces into verdicts against the manifest's hashes: in the call
 * itself without workers, or, after HashAside, by handing them over and collecting what is
 * finished. Verdicts pass through SetRight, which keeps the per-piece flags and the joined runs in
 * step; AllRight, Verified and RightPrefix read the runs. Byte ranges and runs are half-open.
 */
#include "public/trust/PieceCheck.h"

#include "public/trust/FileDigest.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace corvina {

// Members are initialised in declaration order, so FManifest is set before its sizes are read, and
// FRight before FTickets and FStreams take its size.
TPieceCheck::TPieceCheck(std::shared_ptr<const TManifest> manifest)
    : FManifest(std::move(manifest)),
      FRight(FManifest != nullptr ? FManifest->PieceSha256.size() : 0, false),
      FTickets(FRight.size(), 0),
      FStreams(FManifest != nullptr
                   ? TPieceStreams(FManifest->Size, FManifest->PieceLength, FRight.size())
                   : TPieceStreams()) {}

std::int64_t TPieceCheck::AlignUp(std::int64_t offset) const {
    if (!Active()) {
        return offset;
    }
    // Rounds up, then caps: with pieces of 100 in a file of 250, 101 gives 200 and 201 gives 250,
    // not 300.
    const std::int64_t length = FManifest->PieceLength;
    return std::min((offset + length - 1) / length * length, FManifest->Size);
}

void TPieceCheck::Written(std::int64_t first, std::int64_t end) {
    if (!Active() || end <= first) {
        return;
    }
    Note(first, end);
    FStreams.Break(first, end);
}

void TPieceCheck::Written(std::int64_t first, std::string& bytes) {
    const std::int64_t end = first + static_cast<std::int64_t>(bytes.size());
    if (!Active() || !FStreams.Running() || end <= first) {
        Written(first, end);
        bytes.clear();
        return;
    }
    // The tickets go up before the feed, so that it carries the ticket this write made; in the
    // other order TakeResults would drop the result as outdated.
    Note(first, end);
    FEnded.clear();
    FStreams.Feed(first, bytes, FTickets, FEnded);
    FFedSinceCheck = true;
    for (const std::int64_t piece : FEnded) {
        // A piece its stream has ended needs no reading back, so it leaves the waiting set and
        // counts as submitted under its present ticket.
        if (!FRight[static_cast<std::size_t>(piece)]) { // else told already
            FPending.erase(piece);
            FSubmitted[piece] = FTickets[static_cast<std::size_t>(piece)];
        }
    }
}

void TPieceCheck::Note(std::int64_t first, std::int64_t end) {
    // The whole-file hash may already have read past this byte, so it starts over and AllowWhole
    // raises the bound again from 0.
    if (FWholeWorker && first < FWholeBound) {
        FWholeBound = 0;
        FWholeWorker->RestartWhole();
    }
    // A write ending at 200 with pieces of 100 touches piece 1, not 2. Without pieces the cap is
    // -1 and the loop does not run.
    const std::int64_t last = std::min<std::int64_t>((end - 1) / FManifest->PieceLength,
                                                     static_cast<std::int64_t>(FRight.size()) - 1);
    for (std::int64_t piece = first / FManifest->PieceLength; piece <= last; ++piece) {
        ++FTickets[static_cast<std::size_t>(piece)];
        if (!FRight[static_cast<std::size_t>(piece)]) {
            FPending.insert(piece);
        }
    }
}

std::vector<TPieceCheck::TChecked>
TPieceCheck::CheckComplete(int fd,
                           const std::function<bool(std::int64_t, std::int64_t)>& complete) {
    std::vector<TChecked> checked;
    for (auto it = FPending.begin(); it != FPending.end();) {
        const TByteRange range = PieceRange(*it);
        if (!complete(range.First, range.End)) {
            ++it;
            continue;
        }
        if (!FWorkers.empty()) {
            Submit(*it);
            it = FPending.erase(it);
            continue;
        }
        const std::string hash = FdRangeSha256(fd, range.First, range.End, FBuffer);
        if (hash.empty()) {
            ++it;
            continue;
        }
        checked.push_back(Tell(*it, hash));
        it = FPending.erase(it);
    }
    if (FWorkers.empty()) {
        return checked;
    }
    if (!std::exchange(FFedSinceCheck, false)) {
        FStreams.Hurry(); // the bytes stopped, for now: what the streams have is hashed
    }
    AllowWhole(complete);
    // Comes after the submissions above, so a piece handed in again already has its new ticket
    // when an older result turns up.
    return TakeResults(complete);
}

void TPieceCheck::HashAside(int fd, bool wholeFile) {
    if (!Active()) {
        return;
    }
    std::vector<THashWorker*> streamers;
    for (std::size_t i = 0; i < PieceThreads; ++i) {
        streamers.push_back(FWorkers.emplace_back(std::make_unique<THashWorker>(fd)).get());
    }
    FStreams.Start(std::move(streamers));
    if (!wholeFile) {
        return;
    }
    FWholeWorker = std::make_unique<THashWorker>(fd);
    FWholeBound = RightPrefix();
    FWholeWorker->AllowWhole(FWholeBound);
}

void TPieceCheck::StopHashing() {
    // The workers use the streams' buffers, which Stop frees, so they must be gone first.
    FWorkers.clear();
    FWholeWorker.reset();
    FStreams.Stop();
}

void TPieceCheck::Submit(std::int64_t piece) {
    const std::uint64_t ticket = FTickets[static_cast<std::size_t>(piece)];
    FSubmitted[piece] = ticket;
    FWorkers[FNextWorker]->Submit(piece, ticket, PieceRange(piece));
    FNextWorker = (FNextWorker + 1) % FWorkers.size();
}

void TPieceCheck::AllowWhole(const std::function<bool(std::int64_t, std::int64_t)>& complete) {
    if (!FWholeWorker) {
        return;
    }
    const std::int64_t start = FWholeBound;
    // Moves by whole pieces and stops at the first gap: with pieces of 100 in 250 bytes the bound
    // goes 0, 100, 200, 250.
    while (FWholeBound < FManifest->Size) {
        const TByteRange range = PieceRange(FWholeBound / FManifest->PieceLength);
        if (!complete(range.First, range.End)) {
            break;
        }
        FWholeBound = range.End;
    }
    if (FWholeBound > start) {
        FWholeWorker->AllowWhole(FWholeBound);
    }
}

std::vector<TPieceCheck::TChecked>
TPieceCheck::TakeResults(const std::function<bool(std::int64_t, std::int64_t)>& complete) {
    std::vector<THashWorker::TResult> results;
    for (const auto& worker : FWorkers) {
        for (THashWorker::TResult& result : worker->Take()) {
            results.push_back(std::move(result));
        }
    }
    std::vector<TChecked> checked;
    for (const THashWorker::TResult& result : results) {
        // Say piece 3 was submitted under ticket 5 and then written, which makes its ticket 6. If
        // it was submitted again, FSubmitted holds 6 and the result for 5 is dropped. If not,
        // FSubmitted still holds 5, and the comparison with FTickets below sends the piece back to
        // waiting. A piece forgotten meanwhile has no entry here.
        const auto it = FSubmitted.find(result.Piece);
        if (it == FSubmitted.end() || it->second != result.Ticket) {
            continue; // handed in again since: the newer result counts
        }
        FSubmitted.erase(it);
        const TByteRange range = PieceRange(result.Piece);
        if (result.Sha256.empty() ||
            FTickets[static_cast<std::size_t>(result.Piece)] != result.Ticket ||
            !complete(range.First, range.End)) {
            FPending.insert(result.Piece); // hashed while it changed: again once complete
            continue;
        }
        checked.push_back(Tell(result.Piece, result.Sha256));
    }
    return checked;
}

std::string TPieceCheck::WholeSha256() {
    return FWholeWorker ? FWholeWorker->WholeSha256(FManifest->Size) : std::string();
}

bool TPieceCheck::AllRight() const {
    return Active() && !FRight.empty() && FRuns.size() == 1 && FRuns.begin()->first == 0 &&
           FRuns.begin()->second == static_cast<std::int64_t>(FRight.size());
}

std::int64_t TPieceCheck::CheckPrefix(int fd, std::int64_t end) {
    if (!Active()) {
        return 0;
    }
    // With pieces of 100 in 250 bytes and end at 220, piece 2 would reach 250, so the answer is
    // 200 at most.
    for (std::int64_t piece = 0; piece < static_cast<std::int64_t>(FRight.size()); ++piece) {
        const TByteRange range = PieceRange(piece);
        if (range.End > end || FdRangeSha256(fd, range.First, range.End, FBuffer) !=
                                   FManifest->PieceSha256[static_cast<std::size_t>(piece)]) {
            return range.First;
        }
        SetRight(piece, true);
    }
    return FManifest->Size;
}

void TPieceCheck::ForgetFrom(std::int64_t first) {
    if (!Active()) {
        return;
    }
    // Rounds down, so the piece holding first goes too: 150 with pieces of 100 forgets from piece
    // 1 on. Without its submitted entry, a result still under way is ignored.
    for (auto piece = static_cast<std::size_t>(first / FManifest->PieceLength);
         piece < FRight.size(); ++piece) {
        SetRight(static_cast<std::int64_t>(piece), false);
        FPending.erase(static_cast<std::int64_t>(piece));
        FSubmitted.erase(static_cast<std::int64_t>(piece));
    }
}

TPieceCheck::TChecked TPieceCheck::Tell(std::int64_t piece, const std::string& sha256) {
    const bool right = sha256 == FManifest->PieceSha256[static_cast<std::size_t>(piece)];
    SetRight(piece, right);
    return {PieceRange(piece), right};
}

void TPieceCheck::SetRight(std::int64_t piece, bool right) {
    std::vector<bool>::reference slot = FRight[static_cast<std::size_t>(piece)];
    // JoinRun and SplitRun count on a real change: joining a piece already inside a run would add
    // a second, overlapping run.
    if (slot == right) {
        return;
    }
    slot = right;
    FVerifiedStale = true;
    if (right) {
        JoinRun(piece);
    } else {
        SplitRun(piece);
    }
}

// The piece, now right, joins the runs that end just before it and begin just after it.
void TPieceCheck::JoinRun(std::int64_t piece) {
    // With runs 0 to 3 and 4 to 6, piece 3 takes end 6 from the run after it and first 0 from the
    // one before, leaving a single run 0 to 6.
    std::int64_t first = piece;
    std::int64_t end = piece + 1;
    const auto after = FRuns.find(end);
    if (after != FRuns.end()) {
        end = after->second;
        FRuns.erase(after);
    }
    auto before = FRuns.lower_bound(piece);
    if (before != FRuns.begin() && std::prev(before)->second == piece) {
        --before;
        first = before->first;
    }
    FRuns[first] = end;
}

// The piece, no longer right, cuts the run it lay in in two.
void TPieceCheck::SplitRun(std::int64_t piece) {
    // The run that can hold the piece is the one before upper_bound. Cutting piece 3 out of 0 to 6
    // leaves 0 to 3 and 4 to 6; an empty half is not stored.
    auto run = FRuns.upper_bound(piece);
    if (run == FRuns.begin()) {
        return;
    }
    --run;
    const std::int64_t first = run->first;
    const std::int64_t end = run->second;
    FRuns.erase(run);
    if (first < piece) {
        FRuns[first] = piece;
    }
    if (piece + 1 < end) {
        FRuns[piece + 1] = end;
    }
}

std::int64_t TPieceCheck::RightPrefix() const {
    const TByteRanges& right = Verified();
    return !right.empty() && right.front().First == 0 ? right.front().End : 0;
}

const TByteRanges& TPieceCheck::Verified() const {
    if (!FVerifiedStale) {
        return FVerified;
    }
    FVerifiedStale = false;
    FVerified.clear();
    for (const auto& [first, end] : FRuns) {
        FVerified.push_back({PieceRange(first).First, PieceRange(end - 1).End});
    }
    return FVerified;
}

TByteRange TPieceCheck::PieceRange(std::int64_t index) const {
    const std::int64_t first = index * FManifest->PieceLength;
    return {first, std::min(first + FManifest->PieceLength, FManifest->Size)};
}

} // namespace corvina
