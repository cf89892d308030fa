#include "platform/inet/InetRequest.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <curl/curl.h>
#include <mutex>

namespace inet {

namespace {

// RAII holders for the libcurl handles.
struct TMultiDeleter {
    void operator()(CURLM* Multi) const { curl_multi_cleanup(Multi); }
};
struct TEasyDeleter {
    void operator()(CURL* Easy) const { curl_easy_cleanup(Easy); }
};
struct TSlistDeleter {
    void operator()(curl_slist* List) const { curl_slist_free_all(List); }
};
using TMultiPtr = std::unique_ptr<CURLM, TMultiDeleter>;
using TEasyPtr = std::unique_ptr<CURL, TEasyDeleter>;
using TSlistPtr = std::unique_ptr<curl_slist, TSlistDeleter>;

void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() &&
           (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
        s.remove_suffix(1);
    }
    return s;
}

std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string Upper(std::string s) {
    for (char& c : s) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return s;
}

// The object path as libcurl accepts it in a URL: bytes that cannot stand in a request line
// (controls, space, DEL) are percent-encoded; everything else goes as it is.
std::string RequestTarget(const std::string& Path) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(Path.size());
    for (unsigned char c : Path) {
        if (c <= 0x20 || c == 0x7f) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

} // namespace

std::string CurlMessage(int Code, const char* ErrorBuffer) {
    std::string message = curl_easy_strerror(static_cast<CURLcode>(Code));
    if (ErrorBuffer != nullptr && ErrorBuffer[0] != '\0' && message != ErrorBuffer) {
        std::string extra = ErrorBuffer;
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

std::shared_ptr<TInternet> TInternet::Open(const std::string& Agent, int AccessType,
                                           const std::string& Proxy, TLastError& Error) {
    Error = {};
    if (AccessType != otDirect && AccessType != otPreconfig && AccessType != otProxy) {
        Error.Code = CURLE_BAD_FUNCTION_ARGUMENT;
        Error.Message = CurlMessage(Error.Code);
        return nullptr;
    }
    GlobalInit();
    std::shared_ptr<TInternet> internet(new TInternet());
    internet->FMulti = std::make_unique<TMulti>();
    internet->FMulti->Handle.reset(curl_multi_init());
    if (!internet->FMulti->Handle) {
        Error.Code = CURLE_OUT_OF_MEMORY;
        Error.Message = CurlMessage(Error.Code);
        return nullptr;
    }
    internet->FAgent = Agent;
    internet->FAccessType = AccessType;
    internet->FProxy = Proxy;
    return internet;
}

// ---------------------------------------------------------------------------------------------
// TConnection

std::shared_ptr<TConnection> TConnection::Connect(const std::shared_ptr<TInternet>& Internet,
                                                  const std::string& Host, std::uint16_t Port,
                                                  const std::string& UserName,
                                                  const std::string& Password, TLastError& Error) {
    Error = {};
    if (!Internet) {
        Error.Code = CURLE_BAD_FUNCTION_ARGUMENT;
        Error.Message = CurlMessage(Error.Code);
        return nullptr;
    }
    std::shared_ptr<TConnection> connection(new TConnection());
    connection->FInternet = Internet;
    connection->FHost = Host;
    connection->FPort = Port;
    connection->FUserName = UserName;
    connection->FPassword = Password;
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

    bool Attached = false;
    bool HeadersDone = false; // the final response's headers are in
    bool Done = false;        // the transfer has ended
    CURLcode Result = CURLE_OK;
    bool Paused = false;
    TResponse Current;
    TResponse Final;

    // Body bytes taken from libcurl and not yet handed out: Buffer[BufferStart, Buffer.size()).
    std::vector<char> Buffer;
    std::size_t BufferStart = 0;
    // The caller's buffer while a Read drives the transfer.
    char* Dest = nullptr;
    std::size_t DestRoom = 0;
    std::size_t DestGot = 0;
    // The idle bound of the body: no byte for IdleMs while a Read waits ends the transfer.
    std::int32_t IdleMs = 0;
    std::int64_t LastActivity = 0;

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
        Current = {};
        Final = {};
        Buffer.clear();
        BufferStart = 0;
        Dest = nullptr;
        DestRoom = DestGot = 0;
        ErrorBuffer[0] = '\0';
    }

    static size_t HeaderCallback(char* Data, size_t Size, size_t Count, void* User) {
        auto* self = static_cast<TImpl*>(User);
        const size_t n = Size * Count;
        if (self->HeadersDone) {
            return n; // trailers of the final response
        }
        std::string_view line(Data, n);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
            line.remove_suffix(1);
        }
        TResponse& cur = self->Current;
        if (line.size() >= 5 && line.substr(0, 5) == "HTTP/") {
            cur = {};
            cur.Raw.assign(line);
            cur.Raw += "\r\n";
            // "HTTP/1.1 404 Not Found"
            size_t sp = line.find(' ');
            if (sp != std::string_view::npos) {
                std::string_view rest = line.substr(sp + 1);
                size_t i = 0;
                int code = 0;
                while (i < rest.size() && i < 3 &&
                       std::isdigit(static_cast<unsigned char>(rest[i]))) {
                    code = code * 10 + (rest[i] - '0');
                    ++i;
                }
                cur.Code = i == 3 ? code : 0;
                if (i < rest.size() && rest[i] == ' ') {
                    ++i;
                }
                cur.Text.assign(rest.substr(std::min(i, rest.size())));
            }
        } else if (line.empty()) {
            cur.Raw += "\r\n";
            const int code = cur.Code;
            const bool redirect = code >= 300 && code < 400 && code != 304 && cur.HasLocation;
            if (code >= 200 && !redirect) {
                self->Final = cur;
                self->HeadersDone = true;
            }
        } else {
            cur.Raw.append(line);
            cur.Raw += "\r\n";
            size_t colon = line.find(':');
            if (colon != std::string_view::npos) {
                std::string_view name = Trim(line.substr(0, colon));
                std::string_view value = Trim(line.substr(colon + 1));
                cur.Headers.emplace_back(std::string(name), std::string(value));
                if (EqualNoCase(name, "Location") && !value.empty()) {
                    cur.HasLocation = true;
                }
            }
        }
        return n;
    }

    static size_t WriteCallback(char* Data, size_t Size, size_t Count, void* User) {
        auto* self = static_cast<TImpl*>(User);
        const size_t n = Size * Count;
        self->LastActivity = NowMs();
        if (self->Buffered() == 0 && self->DestRoom > self->DestGot) {
            // Straight into the caller's buffer; what does not fit is kept whole.
            const size_t k = std::min(n, self->DestRoom - self->DestGot);
            std::memcpy(self->Dest + self->DestGot, Data, k);
            self->DestGot += k;
            if (k < n) {
                self->Buffer.clear();
                self->BufferStart = 0;
                self->Buffer.insert(self->Buffer.end(), Data + k, Data + n);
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
        self->Buffer.insert(self->Buffer.end(), Data, Data + n);
        return n;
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

    void Wait() { curl_multi_poll(Multi, nullptr, 0, 1000, nullptr); }

    // libcurl's low-speed check averages over several seconds, so a stall right after a burst
    // is noticed late; this bound counts from the last byte.
    void CheckIdle() {
        if (IdleMs <= 0 || Done || NowMs() - LastActivity < IdleMs) {
            return;
        }
        Done = true;
        Result = CURLE_OPERATION_TIMEDOUT;
        std::snprintf(ErrorBuffer, sizeof ErrorBuffer, "no data received for %d milliseconds",
                      static_cast<int>(IdleMs));
    }
};

TRequest::TRequest(std::unique_ptr<TImpl> Impl) : FImpl(std::move(Impl)) {}

TRequest::~TRequest() = default;

std::unique_ptr<TRequest> TRequest::Open(const std::shared_ptr<TConnection>& Connection,
                                         const std::string& Verb, const std::string& ObjectPath,
                                         bool Secure, TLastError& Error) {
    Error = {};
    if (!Connection) {
        Error.Code = CURLE_BAD_FUNCTION_ARGUMENT;
        Error.Message = CurlMessage(Error.Code);
        return nullptr;
    }
    const TInternet& internet = *Connection->FInternet;
    auto impl = std::make_unique<TImpl>();
    impl->Connection = Connection;
    impl->Multi = internet.FMulti->Handle.get();
    impl->Easy.reset(curl_easy_init());
    if (!impl->Easy) {
        Error.Code = CURLE_OUT_OF_MEMORY;
        Error.Message = CurlMessage(Error.Code);
        return nullptr;
    }
    impl->Verb = Verb;
    std::string host = Connection->FHost;
    impl->Url = std::string(Secure ? "https://" : "http://") + host + ":" +
                std::to_string(Connection->FPort) + RequestTarget(ObjectPath);

    CURL* easy = impl->Easy.get();
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, impl->ErrorBuffer);
    curl_easy_setopt(easy, CURLOPT_URL, impl->Url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(easy, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, 64L * 1024L);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, internet.FAgent.c_str());
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &TImpl::HeaderCallback);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, impl.get());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &TImpl::WriteCallback);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, impl.get());
    if (Secure) {
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    }
    switch (internet.FAccessType) {
    case otDirect:
        curl_easy_setopt(easy, CURLOPT_PROXY, "");
        break;
    case otProxy:
        curl_easy_setopt(easy, CURLOPT_PROXY, internet.FProxy.c_str());
        if (!internet.FProxyUserName.empty()) {
            curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, internet.FProxyUserName.c_str());
        }
        if (!internet.FProxyPassword.empty()) {
            curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, internet.FProxyPassword.c_str());
        }
        break;
    default:
        break; // otPreconfig: libcurl reads the proxy environment
    }
    if (!Connection->FUserName.empty()) {
        curl_easy_setopt(easy, CURLOPT_USERNAME, Connection->FUserName.c_str());
    }
    if (!Connection->FPassword.empty()) {
        curl_easy_setopt(easy, CURLOPT_PASSWORD, Connection->FPassword.c_str());
    }
    impl->IdleMs = internet.FTimeoutMs;
    if (internet.FTimeoutMs > 0) {
        const long seconds = std::max(1L, (static_cast<long>(internet.FTimeoutMs) + 999L) / 1000L);
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, seconds);
    }
    return std::unique_ptr<TRequest>(new TRequest(std::move(impl)));
}

bool TRequest::AddHeader(const std::string& Line) {
    const size_t colon = Line.find(':');
    if (colon == std::string::npos || Line.find_first_of("\r\n") != std::string::npos) {
        return false; // a line break would smuggle further headers into the request
    }
    std::string name = Line.substr(0, colon);
    if (Trim(name).empty()) {
        return false;
    }
    std::string line = Line;
    if (Trim(std::string_view(line).substr(colon + 1)).empty()) {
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

void TRequest::SetBody(std::vector<char> Body) {
    FImpl->Body = std::move(Body);
    FImpl->HasBody = true;
}

bool TRequest::Send() {
    TImpl& d = *FImpl;
    CURL* easy = d.Easy.get();
    d.Detach();
    d.ResetResponse();
    FLastError = {};

    // The headers: ours, then no "Expect: 100-continue" wait for large bodies.
    curl_slist* list = nullptr;
    bool failed = false;
    for (const auto& header : d.Headers) {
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
    d.Slist.reset(list);
    if (failed) {
        FLastError = {CURLE_OUT_OF_MEMORY, CurlMessage(CURLE_OUT_OF_MEMORY)};
        return false;
    }
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, d.Slist.get());

    const std::string verb = Upper(d.Verb);
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, static_cast<char*>(nullptr));
    if (verb == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if ((d.HasBody && (!d.Body.empty() || verb == "PUT" || verb == "PATCH")) ||
               verb == "POST") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 0L);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(d.Body.size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, d.Body.empty() ? "" : d.Body.data());
        if (verb != "POST") {
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, d.Verb.c_str());
        }
    } else {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        if (verb != "GET") {
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, d.Verb.c_str());
        }
    }

    const CURLMcode mc = curl_multi_add_handle(d.Multi, easy);
    if (mc != CURLM_OK) {
        FLastError = {CURLE_FAILED_INIT, curl_multi_strerror(mc)};
        return false;
    }
    d.Attached = true;

    while (!d.HeadersDone && !d.Done) {
        d.Perform();
        if (!d.HeadersDone && !d.Done) {
            d.Wait();
        }
    }
    if (!d.HeadersDone && d.Done && d.Result == CURLE_OK && d.Current.Code > 0) {
        // The transfer ended on a response that libcurl did not follow further: it is final.
        d.Final = d.Current;
        d.HeadersDone = true;
    }
    if (d.HeadersDone) {
        return true;
    }
    const CURLcode code = d.Result != CURLE_OK ? d.Result : CURLE_GOT_NOTHING;
    FLastError = {static_cast<int>(code), CurlMessage(code, d.ErrorBuffer)};
    return false;
}

bool TRequest::QueryStatusCode(int& Code) const {
    if (!FImpl->HeadersDone || FImpl->Final.Code <= 0) {
        return false;
    }
    Code = FImpl->Final.Code;
    return true;
}

bool TRequest::QueryStatusText(std::string& Text) const {
    if (!FImpl->HeadersDone) {
        return false;
    }
    Text = FImpl->Final.Text;
    return true;
}

bool TRequest::QueryHeader(const std::string& Name, std::string& Value) const {
    if (!FImpl->HeadersDone) {
        return false;
    }
    for (const auto& header : FImpl->Final.Headers) {
        if (EqualNoCase(header.first, Name)) {
            Value = header.second;
            return true;
        }
    }
    return false;
}

bool TRequest::QueryContentLength(std::int64_t& Length) const {
    std::string value;
    if (!QueryHeader("Content-Length", value) || value.empty()) {
        return false;
    }
    std::int64_t n = 0;
    for (char c : value) {
        if (!std::isdigit(static_cast<unsigned char>(c))) {
            return false;
        }
        if (n > (INT64_MAX - 9) / 10) {
            return false;
        }
        n = n * 10 + (c - '0');
    }
    Length = n;
    return true;
}

bool TRequest::QueryLastModified(std::time_t& Time) const {
    std::string value;
    if (!QueryHeader("Last-Modified", value)) {
        return false;
    }
    const std::time_t t = curl_getdate(value.c_str(), nullptr);
    if (t == -1) {
        return false;
    }
    Time = t;
    return true;
}

bool TRequest::QueryRawHeaders(std::string& Block) const {
    if (!FImpl->HeadersDone) {
        return false;
    }
    Block = FImpl->Final.Raw;
    return true;
}

std::size_t TRequest::BufferedBytes() const {
    return FImpl->Buffered();
}

bool TRequest::Read(void* Buffer, std::size_t Size, std::size_t& ReadCount) {
    TImpl& d = *FImpl;
    ReadCount = 0;
    if (!d.Attached) {
        FLastError = {CURLE_BAD_FUNCTION_ARGUMENT, CurlMessage(CURLE_BAD_FUNCTION_ARGUMENT)};
        return false;
    }
    char* out = static_cast<char*>(Buffer);
    std::size_t got = 0;
    d.LastActivity = NowMs(); // time spent outside Read is the caller's, not the server's
    while (got < Size) {
        if (d.Buffered() > 0) {
            const size_t k = std::min(Size - got, d.Buffered());
            std::memcpy(out + got, d.Buffer.data() + d.BufferStart, k);
            d.BufferStart += k;
            got += k;
            if (d.BufferStart == d.Buffer.size()) {
                d.Buffer.clear();
                d.BufferStart = 0;
            }
            continue;
        }
        if (d.Done) {
            break;
        }
        d.Dest = out + got;
        d.DestRoom = Size - got;
        d.DestGot = 0;
        if (d.Paused) {
            // May call the write callback before it returns.
            d.Paused = false;
            curl_easy_pause(d.Easy.get(), CURLPAUSE_CONT);
        } else {
            d.Perform();
            // Wait on the socket only when the step produced nothing to hand out: a paused
            // transfer's socket is not watched, so a wait then would last its whole timeout.
            if (d.DestGot == 0 && d.Buffered() == 0 && !d.Done && !d.Paused) {
                d.Wait();
                d.CheckIdle();
            }
        }
        got += d.DestGot;
        d.Dest = nullptr;
        d.DestRoom = d.DestGot = 0;
    }
    ReadCount = got;
    if (got == 0 && d.Done && d.Result != CURLE_OK) {
        FLastError = {static_cast<int>(d.Result), CurlMessage(d.Result, d.ErrorBuffer)};
        return false;
    }
    return true;
}

} // namespace inet
