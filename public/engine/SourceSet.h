#pragma once

// The sources of one download over several mirrors: what each told of the file, its state, and
// the time rules of its state. Which source is the reference, when a source that failed takes
// connections again, when it is dropped, what a refusal (503, 429) limits, and how many
// connections a source may have while others are still being asked. No I/O: the owner passes
// the time and acts on the answers (it ends a dropped source's connections).
//
// The states: Probing (its answer awaited), Active (takes connections), Waiting (takes none
// until NextTry, after a failure or a refusal), Dropped (out of this call). Each change goes
// through SetState, which traces it.

#include "platform/inet/InetRequest.h"
#include "platform/inet/MultiTransfer.h"
#include "public/engine/ConnectionScheduler.h"
#include "public/face/FailureTexts.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace corvina {

enum class TSourceState { Probing, Active, Waiting, Dropped };

// A source asked about the file: HEAD, GET where HEAD is refused, then a one-byte range where
// the answer does not say that ranges are served.
enum class TProbeStage { Head, Get, Range };
struct TProbe {
    TProbeStage Stage = TProbeStage::Head;
    platform::inet::TMultiTransfer::TId Id = 0;
    int AttemptsLeft = 1;
    bool Answered = false;
    platform::inet::TResponseHead Answer;
    std::uint64_t SentAt = 0;
};

struct TSource {
    std::string Url;
    std::shared_ptr<platform::inet::TInternet> Internet;
    std::shared_ptr<platform::inet::TConnection> Connection;
    std::string ObjectPath;
    bool Https = false;
    TSourceState State = TSourceState::Probing;
    TProbe Probe;
    TFailure LastFailure;
    int FailuresInRow = 0;
    int Strikes = 0; // wrong pieces it wrote
    std::uint64_t NextTry = 0;
    int Active = 0;
    int Limit = 1;    // connections it may have; lowered when it refuses more
    int Idle = 0;     // connections kept alive after their answer, for the next requests
    double Speed = 0; // bytes per second per connection, as last measured
    std::int64_t LatencyMs = -1;
    std::string IfRange;
    std::int64_t Length = -1;
    double LastModified = 0;
    std::string ETag;
    bool Ranges = false;
    bool WebPage = false;  // its answer is a web page (a sign-in portal's, say)
    std::string AnswerUrl; // the URL that answered its probe (the end of its redirects)
};

class TSourceSet {
public:
    using TTrace = std::function<void(const std::string&)>;

    // The first source is the reference when it answers within ReferenceGraceMs of the first
    // answer of any source and within ReferenceWaitMs; else the first source that answered.
    // Only a source that passed Judge answers: one that serves a web page or another size than
    // the manifest's is dropped before, and the first that agrees is the reference.
    static constexpr std::uint64_t ReferenceGraceMs = 250;
    static constexpr std::uint64_t ReferenceWaitMs = 2000;
    // The longest pause a Retry-After can ask for.
    static constexpr std::int64_t RetryAfterCapMs = 60000;

    // `perSource`: the connections a source may have; `retries`: the failures in a row that
    // drop it.
    TSourceSet(int perSource, int retries, TTrace trace);

    void Add(const std::string& url, const std::string& objectPath);
    // What a source's answer must be to serve the file: the manifest's size (-1: no manifest),
    // and no web page where `noPages`.
    void Demand(std::int64_t manifestSize, bool noPages);
    // A source that answered its probe: None where it may serve the file, else why not (a web
    // page, another size than the manifest's). A size not told is judged by the transfer.
    TFailure Judge(int index) const;
    int Count() const { return static_cast<int>(FSources.size()); }
    TSource& operator[](int index) { return FSources[static_cast<std::size_t>(index)]; }
    const TSource& operator[](int index) const { return FSources[static_cast<std::size_t>(index)]; }

    void SetState(int index, TSourceState state, const std::string& why);
    bool AnyLeft() const;
    // True when a source other than `index` is left (active or waiting).
    bool OthersLeft(int index) const;
    // Waiting sources whose pause has passed take connections again.
    void Wake(std::uint64_t now);

    // A failure in a row more: a pause growing from 0.5 s to 4 s (longer when the source asked
    // for it), or, for a fatal answer or the last retry, true: the owner drops the source.
    // Connections that fail while it waits count once.
    bool Failed(int index, const TFailure& failure, bool fatal, std::int64_t pauseMs,
                std::uint64_t now);
    // A source that refuses a connection while `active` others of it work allows no more than
    // those, and takes no new one for the pause it asked for (Retry-After). Refused with none
    // working, it has failed (the answer as Failed's).
    bool Refused(int index, const TFailure& failure, std::int64_t retryAfterMs, std::uint64_t now);
    // Dropped now (the owner ends its connections).
    void Drop(int index, const TFailure& failure);

    // The probes went out; a source's probe answered.
    void ProbesSent(std::uint64_t now) { FProbesSent = now; }
    void Answered(int index, std::uint64_t now);
    const std::vector<int>& AnswerOrder() const { return FAnswerOrder; }
    // The first source once it has answered; the first that answered when the first source is
    // out, or has not answered ReferenceGraceMs after that answer (nor ReferenceWaitMs after the
    // probes went out); -1 while it is not known yet.
    int ReferenceChoice(std::uint64_t now) const;
    void SetReference(int index);
    int Reference() const { return FReference; }
    // A source being probed that answered joins when it tells the reference's size and time and
    // serves ranges: true, and it is active; false when it differs (the owner drops it).
    bool Join(int index);

    // Sources still being asked shortly after the first answer are likely to answer soon: until
    // then, a source that answered takes no more than its share of the `inAll` connections, so
    // that those that join find room instead of taking a running connection over.
    int JoinShare(std::uint64_t now, int inAll) const;
    // What the scheduler decides on. Slots a source gave up by refusing go to the others.
    std::vector<schedule::TSourceFigures> Figures(std::uint64_t now, int inAll) const;

    // Every source dropped by the checks of the package's bytes (pieces, seams).
    bool AllFailedChecks() const;
    // Every source dropped with a failure of one of these kinds.
    bool AllDroppedFor(std::initializer_list<TFailureKind> kinds) const;
    // Every source with its last failure: "[url]text; [url]text".
    std::string AllFailedText() const;

private:
    std::vector<TSource> FSources;
    const int FPerSource;
    const int FRetries;
    const TTrace FTrace;
    std::int64_t FManifestSize = -1;
    bool FNoPages = false;
    int FReference = -1;
    std::uint64_t FProbesSent = 0;
    std::uint64_t FFirstAnswerAt = 0;
    std::vector<int> FAnswerOrder; // sources in the order their probes answered
};

} // namespace corvina
