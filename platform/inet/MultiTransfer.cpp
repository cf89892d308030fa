#include "platform/inet/MultiTransfer.h"

#include "platform/Text.h"
#include "platform/UniqueFd.h"
#include "platform/inet/EasyOptions.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <curl/curl.h>
#include <string_view>
#include <sys/epoll.h>
#include <thread>

namespace corvina {

namespace platform::inet {

namespace {

struct TEasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct TSlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct TMultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};

std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A wake that brought less than TrickleBytes in all, TrickleGap or less after the one before,
// is a trickle: packets one by one. The next wait then begins TrickleGap after the last wake, so
// that the kernel gathers them (at 64 MiB/s, 64 KiB a millisecond) and each wake reads many.
constexpr std::size_t TrickleBytes = std::size_t{64} << 10;
constexpr auto TrickleGap = std::chrono::microseconds(1000);

} // namespace

bool TResponseHead::Header(const std::string& name, std::string& value) const {
    return HeaderOf(Headers, name, value);
}

// The multi handle on libcurl's socket interface: libcurl says which sockets to watch for what
// and when its next timeout is due, an epoll set watches them, and only sockets that are ready
// are handed back. (Driving it with curl_multi_perform would have libcurl poll every socket of
// every transfer at each step, whether or not anything arrived.) The epoll set is declared
// first, so that it outlives the multi handle's cleanup, which still reports sockets.
struct TMultiTransfer::TMultiHandle {
    TUniqueFd Epoll{::epoll_create1(EPOLL_CLOEXEC)};
    std::int64_t TimerDue = -1; // when libcurl wants to run its timeouts; -1: not at all
    std::size_t Arrived = 0;    // body bytes since the last wake
    std::chrono::steady_clock::time_point LastWake;
    std::unique_ptr<CURLM, TMultiDeleter> Handle;

    TMultiHandle() : Handle(curl_multi_init()) {
        if (Handle && Epoll.Valid()) {
            curl_multi_setopt(Handle.get(), CURLMOPT_SOCKETFUNCTION, &TMultiHandle::OnSocket);
            curl_multi_setopt(Handle.get(), CURLMOPT_SOCKETDATA, this);
            curl_multi_setopt(Handle.get(), CURLMOPT_TIMERFUNCTION, &TMultiHandle::OnTimer);
            curl_multi_setopt(Handle.get(), CURLMOPT_TIMERDATA, this);
        } else {
            Handle.reset();
        }
    }

    static int OnSocket(CURL*, curl_socket_t socket, int what, void* user, void*) {
        const int epoll = static_cast<TMultiHandle*>(user)->Epoll.Get();
        if (what == CURL_POLL_REMOVE) {
            ::epoll_ctl(epoll, EPOLL_CTL_DEL, socket, nullptr); // it may be closed already
            return 0;
        }
        epoll_event event{};
        event.events = ((what & CURL_POLL_IN) != 0 ? EPOLLIN : 0u) |
                       ((what & CURL_POLL_OUT) != 0 ? EPOLLOUT : 0u);
        event.data.fd = socket;
        if (::epoll_ctl(epoll, EPOLL_CTL_ADD, socket, &event) != 0 && errno == EEXIST) {
            ::epoll_ctl(epoll, EPOLL_CTL_MOD, socket, &event);
        }
        return 0;
    }

    static int OnTimer(CURLM*, long timeoutMs, void* user) {
        static_cast<TMultiHandle*>(user)->TimerDue = timeoutMs < 0 ? -1 : NowMs() + timeoutMs;
        return 0;
    }

    // libcurl's timeouts, once they are due.
    void RunTimer() {
        if (TimerDue >= 0 && NowMs() >= TimerDue) {
            TimerDue = -1;
            int running = 0;
            curl_multi_socket_action(Handle.get(), CURL_SOCKET_TIMEOUT, 0, &running);
        }
    }

    // Waits up to waitMs (less when a timeout is due first) for sockets that are ready, and
    // hands each to libcurl.
    void Wait(int waitMs) {
        if (TimerDue >= 0) {
            waitMs = static_cast<int>(std::clamp<std::int64_t>(TimerDue - NowMs(), 0, waitMs));
        }
        const auto gathered = LastWake + TrickleGap;
        if (Arrived < TrickleBytes && waitMs > 0 && std::chrono::steady_clock::now() < gathered) {
            std::this_thread::sleep_until(gathered);
            waitMs = std::max(waitMs - 1, 0);
        }
        epoll_event events[64];
        const int ready = ::epoll_wait(Epoll.Get(), events, 64, waitMs);
        LastWake = std::chrono::steady_clock::now();
        Arrived = 0;
        for (int i = 0; i < ready; ++i) {
            const std::uint32_t got = events[i].events;
            const int bits = ((got & EPOLLIN) != 0 ? CURL_CSELECT_IN : 0) |
                             ((got & EPOLLOUT) != 0 ? CURL_CSELECT_OUT : 0) |
                             ((got & (EPOLLERR | EPOLLHUP)) != 0 ? CURL_CSELECT_ERR : 0);
            int running = 0;
            curl_multi_socket_action(Handle.get(), events[i].data.fd, bits, &running);
        }
    }
};

// One easy handle and what its callbacks need. The handle is declared last, so that it goes
// first (removed from the multi handle by the owner before that).
struct TMultiTransfer::TTransfer {
    TTransferRequest Request;
    std::string Url;
    char ErrorBuffer[CURL_ERROR_SIZE] = {};
    std::unique_ptr<curl_slist, TSlistDeleter> Slist;
    // Header blocks: libcurl hands over each response's header lines, ending with an empty line.
    TResponseHead Block;
    TResponseHead Final;
    bool InBlock = false;
    bool HeadSeen = false;
    bool Refused = false; // the owner's handler ended the transfer
    std::int64_t LastActivity = 0;
    int IdleMs = 0;
    TInternet::THeaderTrace HeaderTrace;
    std::size_t* Arrived = nullptr; // the multi handle's count of body bytes
    std::unique_ptr<CURL, TEasyDeleter> Easy;

    bool DeliverHead() {
        HeadSeen = true;
        long code = 0;
        curl_easy_getinfo(Easy.get(), CURLINFO_RESPONSE_CODE, &code);
        Final.Status = static_cast<int>(code);
        char* url = nullptr;
        if (curl_easy_getinfo(Easy.get(), CURLINFO_EFFECTIVE_URL, &url) == CURLE_OK &&
            url != nullptr) {
            Final.Url = url;
        }
        if (Request.OnHead && !Request.OnHead(Final)) {
            Refused = true;
            return false;
        }
        return true;
    }

    static size_t HeaderCallback(char* data, size_t size, size_t count, void* user) {
        auto* self = static_cast<TTransfer*>(user);
        const size_t n = size * count;
        self->LastActivity = NowMs();
        std::string_view line(data, n);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
            line.remove_suffix(1);
        }
        if (!self->InBlock) {
            if (!line.empty()) {
                self->Block = {}; // a status line: a new response
                self->Block.Reason = StatusText(line);
                self->InBlock = true;
            }
            return n;
        }
        if (line.empty()) {
            self->Final = self->Block;
            self->InBlock = false;
            return n;
        }
        const size_t colon = line.find(':');
        if (colon != std::string_view::npos) {
            self->Block.Headers.emplace_back(std::string(Trim(line.substr(0, colon))),
                                             std::string(Trim(line.substr(colon + 1))));
        }
        return n;
    }

    static size_t WriteCallback(char* data, size_t size, size_t count, void* user) {
        auto* self = static_cast<TTransfer*>(user);
        const size_t n = size * count;
        self->LastActivity = NowMs();
        if (!self->HeadSeen && !self->DeliverHead()) {
            return 0;
        }
        *self->Arrived += n;
        if (self->Request.OnBody && !self->Request.OnBody(data, n)) {
            self->Refused = true;
            return 0;
        }
        return n;
    }

    bool Setup(TLastError& error);
};

bool TMultiTransfer::TTransfer::Setup(TLastError& error) {
    Easy.reset(curl_easy_init());
    curl_slist* list = nullptr;
    bool ok = Easy != nullptr;
    for (const std::string& line : Request.HeaderLines) {
        curl_slist* next = ok ? curl_slist_append(list, line.c_str()) : nullptr;
        ok = next != nullptr;
        list = ok ? next : list;
    }
    Slist.reset(list);
    if (!ok) {
        error = {CURLE_OUT_OF_MEMORY, CurlMessage(CURLE_OUT_OF_MEMORY)};
        return false;
    }
    CURL* easy = Easy.get();
    Url = TEasySetup::RequestUrl(*Request.Connection, Request.ObjectPath, Request.Secure);
    TEasySetup::Apply(easy, *Request.Connection, Url, Request.Secure, ErrorBuffer);
    TEasySetup::ApplyTrace(easy, *Request.Connection, HeaderTrace);
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    if (Request.HeadOnly) {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    }
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, Slist.get());
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &TTransfer::HeaderCallback);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &TTransfer::WriteCallback);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy, CURLOPT_PRIVATE, this);
    if (Request.First >= 0) {
        const std::string range =
            std::to_string(Request.First) + "-" +
            (Request.Last >= 0 ? std::to_string(Request.Last) : std::string());
        curl_easy_setopt(easy, CURLOPT_RANGE, range.c_str()); // copied by libcurl
    }
    IdleMs = TEasySetup::IdleBoundMs(*Request.Connection);
    LastActivity = NowMs();
    return true;
}

TMultiTransfer::TMultiTransfer() : FMulti(std::make_unique<TMultiHandle>()) {}

TMultiTransfer::~TMultiTransfer() {
    while (!FTransfers.empty()) {
        Remove(FTransfers.begin()->first);
    }
}

TMultiTransfer::TId TMultiTransfer::Add(TTransferRequest request, TLastError& error) {
    error = {};
    if (!FMulti->Handle || !request.Connection) {
        error = {CURLE_FAILED_INIT, CurlMessage(CURLE_FAILED_INIT)};
        return 0;
    }
    auto transfer = std::make_unique<TTransfer>();
    transfer->Request = std::move(request);
    transfer->Arrived = &FMulti->Arrived;
    if (!transfer->Setup(error)) {
        return 0;
    }
    const CURLMcode mc = curl_multi_add_handle(FMulti->Handle.get(), transfer->Easy.get());
    if (mc != CURLM_OK) {
        error = {CURLE_FAILED_INIT, curl_multi_strerror(mc)};
        return 0;
    }
    const TId id = FNextId++;
    FTransfers.emplace(id, std::move(transfer));
    return id;
}

void TMultiTransfer::Remove(TId id) {
    const auto it = FTransfers.find(id);
    if (it == FTransfers.end()) {
        return;
    }
    // Detach first: erasing the entry cleans up the easy handle, which must no longer belong to
    // the multi handle by then.
    curl_multi_remove_handle(FMulti->Handle.get(), it->second->Easy.get());
    FTransfers.erase(it);
}

std::vector<TMultiTransfer::TDone> TMultiTransfer::Step(int waitMs) {
    if (!FMulti->Handle) {
        return {};
    }
    FMulti->RunTimer(); // a transfer just added starts here
    std::vector<TDone> done = Collect();
    if (done.empty() && !FTransfers.empty()) {
        FMulti->Wait(std::max(waitMs, 0));
        FMulti->RunTimer();
        done = Collect();
    }
    CheckIdle(done);
    return done;
}

// The transfers that libcurl says have ended, taken out of the multi handle.
std::vector<TMultiTransfer::TDone> TMultiTransfer::Collect() {
    std::vector<TDone> done;
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(FMulti->Handle.get(), &left)) {
        if (msg->msg != CURLMSG_DONE) {
            continue;
        }
        for (auto& [id, transfer] : FTransfers) {
            if (transfer->Easy.get() != msg->easy_handle) {
                continue;
            }
            const CURLcode code = msg->data.result;
            if (code == CURLE_OK && !transfer->HeadSeen) {
                transfer->DeliverHead(); // a response without a body
            }
            done.push_back(
                {id, static_cast<int>(code),
                 code == CURLE_OK ? std::string() : CurlMessage(code, transfer->ErrorBuffer),
                 transfer->HeadSeen});
            break;
        }
    }
    // Removal waits until the loop is over, because a libcurl message is valid only until its
    // handle is removed, and the map must not change while it is being searched.
    for (const TDone& d : done) {
        Remove(d.Id);
    }
    return done;
}

// libcurl's low-speed check averages over several seconds; this bound counts from the last
// sign of life of each transfer.
void TMultiTransfer::CheckIdle(std::vector<TDone>& done) {
    const std::int64_t now = NowMs();
    // Ids are listed first, since Remove would invalidate the iterator of the running loop. With a
    // bound of 60000, a transfer last active at 5000 is ended by the first check at 65000 or
    // later.
    std::vector<TId> idle;
    for (const auto& [id, transfer] : FTransfers) {
        if (now - transfer->LastActivity >= transfer->IdleMs) {
            idle.push_back(id);
        }
    }
    for (TId id : idle) {
        const int ms = FTransfers[id]->IdleMs;
        done.push_back({id, CURLE_OPERATION_TIMEDOUT,
                        CurlMessage(CURLE_OPERATION_TIMEDOUT) + " (no data received for " +
                            std::to_string(ms) + " milliseconds)",
                        FTransfers[id]->HeadSeen});
        Remove(id);
    }
}

} // namespace platform::inet

} // namespace corvina
