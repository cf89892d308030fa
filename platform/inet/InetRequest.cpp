#include "platform/inet/InetRequest.h"

#include "platform/Text.h"
#include "platform/inet/EasyOptions.h"
#include "platform/inet/ResponseHeaders.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <curl/curl.h>
#include <functional>
#include <mutex>
#include <string_view>

namespace corvina {

namespace platform::inet {

namespace {

// RAII holders for the libcurl handles.
struct TMultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct TEasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct TSlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using TMultiPtr = std::unique_ptr<CURLM, TMultiDeleter>;
using TEasyPtr = std::unique_ptr<CURL, TEasyDeleter>;
using TSlistPtr = std::unique_ptr<curl_slist, TSlistDeleter>;

void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

std::string CurlMessage(int code, const char* errorBuffer) {
    std::string message = curl_easy_strerror(static_cast<CURLcode>(code));
    if (errorBuffer != nullptr && errorBuffer[0] != '\0' && message != errorBuffer) {
        std::string extra = errorBuffer;
        while (!extra.empty() && (extra.back() == '\n' || extra.back() == '\r')) {
            extra.pop_back();
        }
        message += " (" + extra + ")";
    }
    return message;
}

// ---------------------------------------------------------------------------------------------
// TInternet

struct TInternet::TMulti {
    TMultiPtr Handle;
};

TInternet::TInternet() = default;
TInternet::~TInternet() = default;

std::shared_ptr<TInternet> TInternet::Open(const std::string& agent, int accessType,
                                           const std::string& proxy, TLastError& error) {
    error = {};
    if (accessType != otDirect && accessType != otPreconfig && accessType != otProxy &&
        accessType != otSystemProxy) {
        error.Code = CURLE_BAD_FUNCTION_ARGUMENT;
        error.Message = CurlMessage(error.Code);
        return nullptr;
    }
    GlobalInit();
    std::shared_ptr<TInternet> internet(new TInternet());
    internet->FMulti = std::make_unique<TMulti>();
    internet->FMulti->Handle.reset(curl_multi_init());
    if (!internet->FMulti->Handle) {
        error.Code = CURLE_OUT_OF_MEMORY;
        error.Message = CurlMessage(error.Code);
        return nullptr;
    }
    internet->FAgent = agent;
    internet->FAccessType = accessType;
    internet->FProxy = proxy;
    return internet;
}

// ---------------------------------------------------------------------------------------------
// TConnection

std::shared_ptr<TConnection> TConnection::Connect(const std::shared_ptr<TInternet>& internet,
                                                  const std::string& host, std::uint16_t port,
                                                  const std::string& userName,
                                                  const std::string& password, TLastError& error) {
    error = {};
    if (!internet) {
        error.Code = CURLE_BAD_FUNCTION_ARGUMENT;
        error.Message = CurlMessage(error.Code);
        return nullptr;
    }
    std::shared_ptr<TConnection> connection(new TConnection());
    connection->FInternet = internet;
    connection->FHost = host;
    connection->FPort = port;
    connection->FUserName = userName;
    connection->FPassword = password;
    return connection;
}

// ---------------------------------------------------------------------------------------------
// TRequest

namespace {

struct TResponse {
    int Code = 0;
    std::string Text;
    std::string Raw;
    std::vector<std::pair<std::string, std::string>> Headers;
    bool HasLocation = false;
};

} // namespace

struct TRequest::TImpl {
    std::shared_ptr<TConnection> Connection;
    CURLM* Multi = nullptr;
    TSlistPtr Slist; // declared before Easy: the handle goes first, then what it points to
    TEasyPtr Easy;
    std::string Verb;
    std::string Url;
    std::vector<char> Body;
    bool HasBody = false;
    std::vector<std::pair<std::string, std::string>> Headers; // name, whole line
    char ErrorBuffer[CURL_ERROR_SIZE] = {};
    std::function<bool()> Interrupt;
    bool Stopped = false;
    TInternet::THeaderTrace HeaderTrace;

    bool Attached = false;
    bool HeadersDone = false; // the final response's headers are in
    bool Done = false;        // the transfer has ended
    CURLcode Result = CURLE_OK;
    bool Paused = false;
    // libcurl hands over each response's header lines as one block that ends with an empty
    // line; the next line after it is the status line of the next response.
    bool AtResponseStart = true;
    TResponse Current;
    TResponse Final;

    // Body bytes taken from libcurl and not yet handed out: Buffer[BufferStart, Buffer.size()).
    std::vector<char> Buffer;
    std::size_t BufferStart = 0;
    // The caller's buffer while a Read drives the transfer.
    char* Dest = nullptr;
    std::size_t DestRoom = 0;
    std::size_t DestGot = 0;
    // The bound of every phase: nothing from the server (and no upload progress) for IdleMs
    // while Send or Read waits ends the transfer.
    std::int32_t IdleMs = TInternet::DefaultTimeoutMs;
    std::int64_t LastActivity = 0;
    curl_off_t LastUploaded = 0;

    ~TImpl() { Detach(); }

    std::size_t Buffered() const { return Buffer.size() - BufferStart; }

    void Detach() {
        if (Attached && Multi != nullptr) {
            curl_multi_remove_handle(Multi, Easy.get());
        }
        Attached = false;
    }

    void ResetResponse() {
        HeadersDone = false;
        Done = false;
        Result = CURLE_OK;
        Paused = false;
        Stopped = false;
        AtResponseStart = true;
        Current = {};
        Final = {};
        Buffer.clear();
        BufferStart = 0;
        Dest = nullptr;
        DestRoom = DestGot = 0;
        ErrorBuffer[0] = '\0';
        LastActivity = NowMs();
        LastUploaded = 0;
    }

    // The response whose header block just ended (or whose body began) is the final one unless
    // libcurl follows it elsewhere.
    void EndOfHeaderBlock() {
        long code = 0;
        curl_easy_getinfo(Easy.get(), CURLINFO_RESPONSE_CODE, &code);
        Current.Code = code > 0 ? static_cast<int>(code) : StatusCode(Current.Raw);
        AtResponseStart = true;
        const int c = Current.Code;
        const bool redirect = c >= 300 && c < 400 && c != 304 && Current.HasLocation;
        if (c >= 200 && !redirect) {
            Final = Current;
            HeadersDone = true;
        }
    }

    static size_t HeaderCallback(char* data, size_t size, size_t count, void* user) {
        auto* self = static_cast<TImpl*>(user);
        const size_t n = size * count;
        self->LastActivity = NowMs();
        if (self->HeadersDone) {
            return n; // trailers of the final response
        }
        std::string_view line(data, n);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
            line.remove_suffix(1);
        }
        TResponse& cur = self->Current;
        if (self->AtResponseStart) {
            if (line.empty()) {
                return n;
            }
            cur = {};
            cur.Raw.assign(line);
            cur.Raw += "\r\n";
            cur.Text = StatusText(line);
            self->AtResponseStart = false;
            return n;
        }
        cur.Raw.append(line);
        cur.Raw += "\r\n";
        if (line.empty()) {
            self->EndOfHeaderBlock();
            return n;
        }
        const size_t colon = line.find(':');
        if (colon != std::string_view::npos) {
            std::string_view name = Trim(line.substr(0, colon));
            std::string_view value = Trim(line.substr(colon + 1));
            cur.Headers.emplace_back(std::string(name), std::string(value));
            if (EqualNoCase(name, "Location") && !value.empty()) {
                cur.HasLocation = true;
            }
        }
        return n;
    }

    static size_t WriteCallback(char* data, size_t size, size_t count, void* user) {
        auto* self = static_cast<TImpl*>(user);
        const size_t n = size * count;
        self->LastActivity = NowMs();
        if (!self->HeadersDone) {
            // Body bytes come only after their response's headers: whatever libcurl took as
            // the headers is final now, so that a transfer never pauses with none.
            if (!self->AtResponseStart) {
                self->Current.Raw += "\r\n";
            }
            self->EndOfHeaderBlock();
            if (!self->HeadersDone) {
                self->Final = self->Current;
                self->HeadersDone = true;
            }
        }
        if (self->Buffered() == 0 && self->DestRoom > self->DestGot) {
            // Straight into the caller's buffer; what does not fit is kept whole.
            const size_t k = std::min(n, self->DestRoom - self->DestGot);
            std::memcpy(self->Dest + self->DestGot, data, k);
            self->DestGot += k;
            if (k < n) {
                self->Buffer.clear();
                self->BufferStart = 0;
                self->Buffer.insert(self->Buffer.end(), data + k, data + n);
            }
            return n;
        }
        if (self->Buffered() >= HighWater) {
            self->Paused = true;
            return CURL_WRITEFUNC_PAUSE;
        }
        if (self->BufferStart > 0 && self->BufferStart == self->Buffer.size()) {
            self->Buffer.clear();
            self->BufferStart = 0;
        } else if (self->BufferStart > 0 && self->Buffer.size() + n > self->Buffer.capacity()) {
            self->Buffer.erase(self->Buffer.begin(),
                               self->Buffer.begin() +
                                   static_cast<std::ptrdiff_t>(self->BufferStart));
            self->BufferStart = 0;
        }
        self->Buffer.insert(self->Buffer.end(), data, data + n);
        return n;
    }

    // Upload progress counts as activity: a large request body is not an idle server.
    static int ProgressCallback(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t up) {
        auto* self = static_cast<TImpl*>(user);
        if (up != self->LastUploaded) {
            self->LastUploaded = up;
            self->LastActivity = NowMs();
        }
        return 0;
    }

    // One step of the transfer: curl_multi_perform and the messages it left.
    void Perform() {
        int running = 0;
        curl_multi_perform(Multi, &running);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(Multi, &left)) {
            if (msg->msg == CURLMSG_DONE && msg->easy_handle == Easy.get()) {
                Done = true;
                Result = msg->data.result;
            }
        }
    }

    // One bounded wait on the sockets, then the checks that end a wait: the idle bound and the
    // caller's interrupt. False when the wait is to end.
    bool Wait(int milliseconds) {
        curl_multi_poll(Multi, nullptr, 0, std::max(1, milliseconds), nullptr);
        CheckIdle();
        if (!Done && Interrupt && Interrupt()) {
            Stopped = true;
            return false;
        }
        return !Done;
    }

    // libcurl's low-speed check averages over several seconds, so a stall right after a burst
    // is noticed late; this bound counts from the last sign of life.
    void CheckIdle() {
        if (IdleMs <= 0 || Done || NowMs() - LastActivity < IdleMs) {
            return;
        }
        Done = true;
        Result = CURLE_OPERATION_TIMEDOUT;
        std::snprintf(ErrorBuffer, sizeof ErrorBuffer, "no data received for %d milliseconds",
                      static_cast<int>(IdleMs));
    }

    // The header list of the request: ours, then no "Expect: 100-continue" wait for large
    // bodies. False when memory ran out.
    bool SetHeaderList() {
        curl_slist* list = nullptr;
        bool failed = false;
        for (const auto& header : Headers) {
            curl_slist* next = curl_slist_append(list, header.second.c_str());
            if (next == nullptr) {
                failed = true;
                break;
            }
            list = next;
        }
        if (!failed) {
            curl_slist* next = curl_slist_append(list, "Expect:");
            failed = next == nullptr;
            if (next != nullptr) {
                list = next;
            }
        }
        Slist.reset(list);
        if (failed) {
            return false;
        }
        curl_easy_setopt(Easy.get(), CURLOPT_HTTPHEADER, Slist.get());
        return true;
    }

    // The verb, and the body for the verbs that send one.
    void SetVerbAndBody() {
        CURL* easy = Easy.get();
        const std::string verb = UpperCase(Verb);
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, static_cast<char*>(nullptr));
        if (verb == "HEAD") {
            curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
        } else if ((HasBody && (!Body.empty() || verb == "PUT" || verb == "PATCH")) ||
                   verb == "POST") {
            curl_easy_setopt(easy, CURLOPT_NOBODY, 0L);
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(Body.size()));
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, Body.empty() ? "" : Body.data());
            if (verb != "POST") {
                curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, Verb.c_str());
            }
            curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &TImpl::ProgressCallback);
            curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
            curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
        } else {
            curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
            if (verb != "GET") {
                curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, Verb.c_str());
            }
        }
    }

    // Drives the transfer until the final response's headers are in or the transfer ended.
    void RunToFinalHeaders() {
        Perform();
        while (!HeadersDone && !Done && Wait(WaitSliceMs)) {
            Perform();
        }
        if (!HeadersDone && Done && Result == CURLE_OK && !AtResponseStart) {
            // The transfer ended inside a response's headers that libcurl accepted: final.
            EndOfHeaderBlock();
        }
        if (!HeadersDone && Done && Result == CURLE_OK && Current.Code > 0) {
            // The transfer ended on a response that libcurl did not follow further: it is final.
            Final = Current;
            HeadersDone = true;
        }
    }

    // Hands out up to `room` buffered body bytes into `out`; returns how many.
    std::size_t TakeBuffered(char* out, std::size_t room) {
        const std::size_t count = std::min(room, Buffered());
        std::memcpy(out, Buffer.data() + BufferStart, count);
        BufferStart += count;
        if (BufferStart == Buffer.size()) {
            Buffer.clear();
            BufferStart = 0;
        }
        return count;
    }

    // One step of the transfer that writes straight into `out`; returns how many bytes came.
    std::size_t StepInto(char* out, std::size_t room) {
        Dest = out;
        DestRoom = room;
        DestGot = 0;
        if (Paused) {
            // May call the write callback before it returns.
            Paused = false;
            curl_easy_pause(Easy.get(), CURLPAUSE_CONT);
        } else {
            Perform();
        }
        const std::size_t stepped = DestGot;
        Dest = nullptr;
        DestRoom = DestGot = 0;
        return stepped;
    }

    // The shared options, then this request's callbacks.
    void SetTransferOptions(const TConnection& connection, bool secure) {
        CURL* easy = Easy.get();
        TEasySetup::Apply(easy, connection, Url, secure, ErrorBuffer);
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &TImpl::HeaderCallback);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &TImpl::WriteCallback);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
        TEasySetup::ApplyTrace(easy, connection, HeaderTrace);
    }
};

TRequest::TRequest(std::unique_ptr<TImpl> impl) : FImpl(std::move(impl)) {}

TRequest::~TRequest() = default;

std::unique_ptr<TRequest> TRequest::Open(const std::shared_ptr<TConnection>& connection,
                                         const std::string& verb, const std::string& objectPath,
                                         bool secure, TLastError& error) {
    error = {};
    if (!connection) {
        error.Code = CURLE_BAD_FUNCTION_ARGUMENT;
        error.Message = CurlMessage(error.Code);
        return nullptr;
    }
    const TInternet& internet = *connection->FInternet;
    auto impl = std::make_unique<TImpl>();
    impl->Connection = connection;
    impl->Multi = internet.FMulti->Handle.get();
    impl->Easy.reset(curl_easy_init());
    if (!impl->Easy) {
        error.Code = CURLE_OUT_OF_MEMORY;
        error.Message = CurlMessage(error.Code);
        return nullptr;
    }
    impl->Verb = verb;
    impl->Url = TEasySetup::RequestUrl(*connection, objectPath, secure);
    impl->SetTransferOptions(*connection, secure);
    // The waits for headers and body bytes are bounded by CheckIdle.
    impl->IdleMs = TEasySetup::IdleBoundMs(*connection);
    return std::unique_ptr<TRequest>(new TRequest(std::move(impl)));
}

void TRequest::SetInterrupt(std::function<bool()> interrupt) {
    FImpl->Interrupt = std::move(interrupt);
}

bool TRequest::Interrupted() const {
    return FImpl->Stopped;
}

bool TRequest::AddHeader(const std::string& headerLine) {
    const size_t colon = headerLine.find(':');
    if (colon == std::string::npos || headerLine.find_first_of("\r\n") != std::string::npos) {
        return false; // a line break would smuggle further headers into the request
    }
    std::string name = headerLine.substr(0, colon);
    if (IsBlankText(name)) {
        return false;
    }
    std::string line = headerLine;
    if (IsBlankText(std::string_view(line).substr(colon + 1))) {
        // libcurl reads "Name:" as "remove this header"; "Name;" sends it with an empty value.
        line = name + ";";
    }
    for (auto& header : FImpl->Headers) {
        if (EqualNoCase(header.first, name)) {
            header.second = line;
            return true;
        }
    }
    FImpl->Headers.emplace_back(name, line);
    return true;
}

void TRequest::SetBody(std::vector<char> body) {
    FImpl->Body = std::move(body);
    FImpl->HasBody = true;
}

bool TRequest::Send() {
    TImpl& d = *FImpl;
    d.Detach();
    d.ResetResponse();
    FLastError = {};
    if (!d.SetHeaderList()) {
        FLastError = {CURLE_OUT_OF_MEMORY, CurlMessage(CURLE_OUT_OF_MEMORY)};
        return false;
    }
    d.SetVerbAndBody();
    const CURLMcode mc = curl_multi_add_handle(d.Multi, d.Easy.get());
    if (mc != CURLM_OK) {
        FLastError = {CURLE_FAILED_INIT, curl_multi_strerror(mc)};
        return false;
    }
    d.Attached = true;
    d.RunToFinalHeaders();
    if (d.HeadersDone) {
        return true;
    }
    const CURLcode code = d.Stopped ? CURLE_ABORTED_BY_CALLBACK
                                    : (d.Result != CURLE_OK ? d.Result : CURLE_GOT_NOTHING);
    FLastError = {static_cast<int>(code), CurlMessage(code, d.Stopped ? nullptr : d.ErrorBuffer)};
    return false;
}

bool TRequest::QueryStatusCode(int& code) const {
    if (!FImpl->HeadersDone || FImpl->Final.Code <= 0) {
        return false;
    }
    code = FImpl->Final.Code;
    return true;
}

bool TRequest::QueryStatusText(std::string& text) const {
    if (!FImpl->HeadersDone) {
        return false;
    }
    text = FImpl->Final.Text;
    return true;
}

std::string TRequest::EffectiveUrl() const {
    char* url = nullptr;
    if (!FImpl->HeadersDone ||
        curl_easy_getinfo(FImpl->Easy.get(), CURLINFO_EFFECTIVE_URL, &url) != CURLE_OK ||
        url == nullptr) {
        return {};
    }
    return url;
}

bool TRequest::QueryHeader(const std::string& name, std::string& value) const {
    if (!FImpl->HeadersDone) {
        return false;
    }
    return HeaderOf(FImpl->Final.Headers, name, value);
}

bool TRequest::QueryContentLength(std::int64_t& length) const {
    if (!FImpl->HeadersDone) {
        return false;
    }
    std::int64_t n = 0;
    if (ContentLengthOf(FImpl->Final.Headers, n) != 1) {
        return false;
    }
    length = n;
    return true;
}

bool TRequest::LengthUnreadable() const {
    std::int64_t n = 0;
    return FImpl->HeadersDone && ContentLengthOf(FImpl->Final.Headers, n) < 0;
}

bool TRequest::QueryLastModified(std::time_t& time) const {
    return FImpl->HeadersDone && LastModifiedOf(FImpl->Final.Headers, time);
}

const THeaderList* TRequest::FinalHeaders() const {
    return FImpl->HeadersDone ? &FImpl->Final.Headers : nullptr;
}

bool TRequest::QueryRawHeaders(std::string& block) const {
    if (!FImpl->HeadersDone) {
        return false;
    }
    block = FImpl->Final.Raw;
    return true;
}

std::size_t TRequest::BufferedBytes() const {
    return FImpl->Buffered();
}

bool TRequest::Read(void* buffer, std::size_t size, std::size_t& readCount) {
    TImpl& d = *FImpl;
    readCount = 0;
    if (!d.Attached) {
        FLastError = {CURLE_BAD_FUNCTION_ARGUMENT, CurlMessage(CURLE_BAD_FUNCTION_ARGUMENT)};
        return false;
    }
    char* out = static_cast<char*>(buffer);
    std::size_t got = 0;
    d.LastActivity = NowMs();     // time spent outside Read is the caller's, not the server's
    std::int64_t firstBytes = -1; // when this read first had bytes to hand out
    d.Stopped = false;
    while (got < size) {
        if (d.Buffered() > 0) {
            got += d.TakeBuffered(out + got, size - got);
            continue;
        }
        if (d.Done) {
            break;
        }
        const std::size_t stepped = d.StepInto(out + got, size - got);
        got += stepped;
        if (stepped > 0 || d.Buffered() > 0 || d.Done || d.Paused) {
            continue;
        }
        // Nothing came. Wait on the socket only now: a paused transfer's socket is not
        // watched, so a wait then would last its whole timeout. What has arrived goes out a
        // short while after its first bytes, so that a piece arriving in parts mostly goes out
        // whole; with nothing at all the caller's interrupt may end the wait.
        if (got > 0) {
            if (firstBytes < 0) {
                firstBytes = NowMs();
            }
            const std::int64_t left = ShortWaitMs - (NowMs() - firstBytes);
            if (left <= 0) {
                break;
            }
            curl_multi_poll(d.Multi, nullptr, 0, static_cast<int>(left), nullptr);
            continue;
        }
        if (!d.Wait(WaitSliceMs) && d.Stopped) {
            break;
        }
    }
    readCount = got;
    if (got == 0 && d.Stopped) {
        FLastError = {CURLE_ABORTED_BY_CALLBACK, CurlMessage(CURLE_ABORTED_BY_CALLBACK)};
        return false;
    }
    if (got == 0 && d.Done && d.Result != CURLE_OK) {
        FLastError = {static_cast<int>(d.Result), CurlMessage(d.Result, d.ErrorBuffer)};
        return false;
    }
    return true;
}

} // namespace platform::inet

} // namespace corvina
