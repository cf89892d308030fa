// THttpClient: settings, shared instance, file names, the request engine and the string and
// stream requests.

#include "public/HttpClientImpl.h"

#include "platform/ProgramPath.h"
#include "platform/Uuid.h"
#include "platform/inet/InetRequest.h"
#include "public/DateTime.h"
#include "public/RequestJob.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace corvina {

namespace {

// TempDir, read once when the module starts.
const std::string GTempDir = THttpClient::TempDirFromEnvironment();

// Changes only the ASCII letters a to z, so bytes of UTF-8 text and the result itself do not
// depend on the locale.
std::string Upper(std::string s) {
    for (char& c : s) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return s;
}

// Compares upper-cased copies, so "HTTPS" equals "https"; non-ASCII letters match only byte for
// byte.
bool EqualNoCase(const std::string& a, const std::string& b) {
    return Upper(a) == Upper(b);
}

// Delphi's Trim: leading and trailing spaces and control characters.
std::string TrimControls(const std::string& s) {
    std::size_t b = 0;
    std::size_t e = s.size();
    // The cast matters where char is signed: a UTF-8 byte such as 0xE5 would be negative there,
    // count as below the space and be cut off.
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') {
        ++b;
    }
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') {
        --e;
    }
    // A text of nothing but blanks ends with b == e and gives the empty string, which
    // _AddRequestHeaders takes as "no name".
    return s.substr(b, e - b);
}

// Pattern must take an int and then a string, in that order. The 32 extra bytes hold the digits of
// Code and the final zero: "[%d]%s" with 404 and "Not Found" gets 6 + 9 + 32 = 47 bytes for the 14
// characters of "[404]Not Found".
std::string Format(const char* Pattern, int Code, const std::string& Message) {
    std::vector<char> text(std::strlen(Pattern) + Message.size() + 32);
    std::snprintf(text.data(), text.size(), Pattern, Code, Message.c_str());
    return text.data();
}

// A whole header line, name and value in one, as AddHeader takes it. It goes out with each request
// that _AddRequestHeaders prepares; FAgent is separate and is given to TInternet::Open.
const char* const FixedUserAgent =
    "User-Agent:Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0) "
    "AppleWebKit/537.36 (KHTML, like Gecko) Chrome/30.0.1599.101 Safari/537.36";
const char* const FixedContentType = "Content-type:application/octet-stream";

} // namespace

// ---------------------------------------------------------------------------------------------
// Instance, settings

THttpClient::THttpClient() {
    Reset();
}

THttpClient::~THttpClient() = default;

// Puts the settings back to their defaults but leaves FOnBeforeDownload and FLastError as they
// are. The constructor runs this too, so these values win over the initialisers in the class; a
// changed default belongs in both places.
void THttpClient::Reset() {
    FAgent = platform::ProgramFileName();
    FAccessType = atPreconfig;
    FProxy.clear();
    FProxyUserName.clear();
    FProxyPassword.clear();
    FResume = false;
    FMaxFileSize = 2097152000;
    FBufferSize = 131072;
    FSendAttempts = 1;
    FTimeout = 60000;
}

// The copy starts with defaults and then gets each field by hand, so a new setting must be added
// here or clones silently fall back to its default. The callback and the last error text are
// copied as well; later changes to one client do not reach the other.
std::shared_ptr<IHttpClient> THttpClient::Clone() const {
    auto copy = std::make_shared<THttpClient>();
    copy->FAgent = FAgent;
    copy->FAccessType = FAccessType;
    copy->FTimeout = FTimeout;
    copy->FProxy = FProxy;
    copy->FProxyUserName = FProxyUserName;
    copy->FProxyPassword = FProxyPassword;
    copy->FMaxFileSize = FMaxFileSize;
    copy->FBufferSize = FBufferSize;
    copy->FSendAttempts = FSendAttempts;
    copy->FResume = FResume;
    copy->FOnBeforeDownload = FOnBeforeDownload;
    copy->FLastError = FLastError;
    return copy;
}

// Creates the client at the first call and returns the same one from then on, so a setting changed
// by one caller holds for the others. The lock covers creation and the copy of the pointer, not
// later use of the client; Clone gives a caller settings of its own.
IHttpClientPtr GetHttpClient() {
    static std::mutex guard;
    static IHttpClientPtr instance;
    std::lock_guard<std::mutex> lock(guard);
    if (!instance) {
        instance = std::make_shared<THttpClient>();
    }
    return instance;
}

// ---------------------------------------------------------------------------------------------
// File names

std::string THttpClient::TempDirFromEnvironment() {
    const char* temp = std::getenv("TEMP");
    std::string dir = temp != nullptr ? temp : "";
    // "/var/tmp" becomes "/var/tmp/" and "/var/tmp/" stays as it is. With TEMP unset or empty the
    // result is "/".
    if (dir.empty() || dir.back() != '/') {
        dir += '/';
    }
    return dir;
}

// Returns the value taken at start, so a later change of TEMP shows only in
// TempDirFromEnvironment.
const std::string& THttpClient::TempDir() {
    return GTempDir;
}

std::string THttpClient::GetTempDownloadName(const std::string& Name) {
    return Name + ".tmp";
}

std::string THttpClient::GetInfoFileName(const std::string& Name) {
    // The extension starts at the last full stop after the last path separator or drive colon.
    const std::size_t pos = Name.find_last_of(".:/\\");
    // A full stop counts only when no separator follows it: "/d/a.exe.tmp" gives "/d/a.exe.sdc",
    // while in "/d.1/setup" the last hit is the slash and ".sdc" is appended.
    if (pos != std::string::npos && Name[pos] == '.') {
        return Name.substr(0, pos) + ".sdc";
    }
    return Name + ".sdc";
}

// For "/d/a.exe" the names are "/d/a.exe", "/d/a.exe.tmp" and "/d/a.exe.sdc". The info file's name
// comes from the temporary name, not the target's, which would give "/d/a.sdc". The result is true
// even when a file is absent or cannot be removed.
bool THttpClient::DeleteDownloadFiles(const std::string& FileName) {
    for (const std::string& name : {FileName, GetTempDownloadName(FileName),
                                    GetInfoFileName(GetTempDownloadName(FileName))}) {
        struct stat st {};
        // lstat looks at a link itself, so a link whose target is gone is still found and removed;
        // a link's target is left alone.
        if (::lstat(name.c_str(), &st) == 0) {
            ::unlink(name.c_str());
        }
    }
    return true;
}

std::int64_t THttpClient::GetDownloadedSize(const std::string& FileName) {
    // Existence by attributes: a folder counts (its size is 0).
    auto sizeOf = [](const std::string& name, std::int64_t& size) {
        struct stat st {};
        if (::stat(name.c_str(), &st) != 0) {
            return false;
        }
        size = S_ISREG(st.st_mode) ? static_cast<std::int64_t>(st.st_size) : 0;
        return true;
    };
    std::int64_t size = 0;
    // The temporary file comes first, even at size 0: with 300 bytes in the ".tmp" file and 1000
    // in the finished one, the answer is 300. A result of 0 can thus mean an empty file, a folder
    // or no file.
    if (sizeOf(GetTempDownloadName(FileName), size) || sizeOf(FileName, size)) {
        return size;
    }
    return 0;
}

// Only builds a name and creates nothing. The GUID goes in front, so Name keeps its extension and
// equal names do not collide.
std::string THttpClient::MakeTempFileName(const std::string& Name) {
    return TempDir() + platform::NewGuidString() + Name;
}

// ---------------------------------------------------------------------------------------------
// The request engine

bool THttpClient::_CreateInternetConnect(std::string& Url,
                                         std::shared_ptr<inet::TInternet>& Internet,
                                         std::shared_ptr<inet::TConnection>& Connection,
                                         std::string& ErrorText, bool& IsHttps) {
    // Both handles are emptied first and on each failure path, so the caller gets both or neither.
    // The reason for a failure goes to ErrorText; FLastError is not touched here.
    Internet.reset();
    Connection.reset();
    ErrorText.clear();
    try {
        if (Url.empty()) {
            ErrorText = "URL地址为空！";
            return false;
        }
        TURLParts parts;
        if (!CrackUrl(Url, parts)) {
            ErrorText = "解析URL失败！";
            return false;
        }
        if (parts.Scheme != INTERNET_SCHEME_HTTP && parts.Scheme != INTERNET_SCHEME_HTTPS) {
            ErrorText = "URL类型不是HTTP/HTTPS！";
            return false;
        }
        // Set only once the scheme has been accepted; after an earlier failure IsHttps still holds
        // the caller's value.
        IsHttps = EqualNoCase(parts.SchemeName, "https");
        inet::TLastError error;
        Internet = inet::TInternet::Open(FAgent, FAccessType, FProxy, error);
        if (Internet && FAccessType == atProxy) {
            // The proxy credentials go to the proxy only, never to the origin server.
            if (!FProxyUserName.empty()) {
                Internet->SetProxyUserName(FProxyUserName);
            }
            if (!FProxyPassword.empty()) {
                Internet->SetProxyPassword(FProxyPassword);
            }
        }
        if (!Internet) {
            ErrorText = "打开一个Internet连接失败:" + error.Message;
            return false;
        }
        // 0 (or less) is the default bound, never "wait for ever".
        Internet->SetTimeout(FTimeout);
        Connection = inet::TConnection::Connect(Internet, parts.HostName, parts.Port,
                                                parts.UserName, parts.Password, error);
        if (!Connection) {
            ErrorText = Format("打开HTTP连接失败:[%d]%s", error.Code, error.Message);
            // Without a connection the session is given up too, which keeps the both-or-neither
            // rule.
            Internet.reset();
            return false;
        }
        // On success Url changes from the full address to the object path for the request, so the
        // same string must not be passed in again. HTTP needs a leading slash: an empty path with
        // "?q=1" becomes "/?q=1". On failure Url is unchanged.
        Url = parts.UrlPath.empty() ? "/" + parts.ExtraInfo : parts.UrlPath + parts.ExtraInfo;
        return true;
    } catch (const std::exception& e) {
        Connection.reset();
        Internet.reset();
        ErrorText = std::string("[THttpClient._CreateInternetConnect]") + e.what();
        return false;
    }
}

// Adds the fixed headers, then the range, then the caller's, and stops at the first one refused;
// those added before it stay on the request, so after false it should not be sent.
bool THttpClient::_AddRequestHeaders(inet::TRequest* Request, const IHttpHeadersPtr& Headers,
                                     bool UseRange, std::int64_t RangeStart) {
    if (Request == nullptr) {
        return false;
    }
    if (!Request->AddHeader(FixedUserAgent) || !Request->AddHeader(FixedContentType)) {
        return false;
    }
    // A start of 0 means the whole file and needs no range even with UseRange set. A start of 1000
    // gives "Range:bytes=1000-", from that byte to the end.
    if (UseRange && RangeStart > 0) {
        if (!Request->AddHeader("Accept-Ranges:bytes") ||
            !Request->AddHeader("Range:bytes=" + std::to_string(RangeStart) + "-")) {
            return false;
        }
    }
    if (Headers) {
        const std::int32_t count = Headers->Count();
        for (std::int32_t i = 0; i < count; ++i) {
            // Names are trimmed and blank ones skipped without failing the request; values go out
            // just as the caller gave them.
            const std::string name = TrimControls(Headers->Names(i));
            if (name.empty()) {
                continue;
            }
            if (!Request->AddHeader(name + ":" + Headers->Values(i))) {
                return false;
            }
        }
    }
    return true;
}

bool THttpClient::_SendRequest(inet::TRequest* Request, std::int32_t Attempts,
                               const IByteStreamPtr& RequestBody) {
    // The whole body is read into memory before the first attempt, so repeated sends need not
    // rewind the stream. Trouble with the stream is thrown, not returned as false.
    std::vector<char> body;
    bool hasBody = false;
    if (RequestBody) {
        std::int64_t size = 0;
        const int rc = RequestBody->Stat(size);
        if (rc != 0) {
            throw std::runtime_error(std::string("Stat: ") + std::strerror(rc));
        }
        // An empty stream still counts as a body, of length 0; only a null stream leaves the
        // request without one.
        hasBody = true;
        if (size > 0) {
            // Read until the stream's size is reached or the stream ends: one read may return
            // less.
            body.resize(static_cast<std::size_t>(size));
            std::size_t total = 0;
            while (total < body.size()) {
                std::size_t got = 0;
                const int r = RequestBody->Read(body.data() + total, body.size() - total, got);
                if (r != 0) {
                    throw std::runtime_error(std::string("Read: ") + std::strerror(r));
                }
                if (got == 0) {
                    break;
                }
                total += got;
            }
            // If the stream ends early, the body shrinks to what was read: 600 bytes out of an
            // announced 1000 are sent as 600, not padded with zeros.
            body.resize(total);
        }
    }
    if (Request != nullptr && hasBody) {
        Request->SetBody(std::move(body));
    }
    bool result = false;
    while (Request != nullptr && Attempts > 0) {
        // Counted before the send, so each kind of failure uses up one attempt; Attempts of 0 or
        // less sends nothing and gives false. There is no pause between attempts.
        --Attempts;
        if (!Request->Send()) {
            if (Request->Interrupted()) {
                return false; // the caller stopped: no further attempt, no failure text
            }
            FLastError = Format("[%d]%s", Request->LastError().Code, Request->LastError().Message);
            continue;
        }
        int code = 0;
        // An answer without a readable status costs the attempt and leaves FLastError as it was.
        if (!Request->QueryStatusCode(code)) {
            continue;
        }
        // 206 is the answer to a range request. Other codes, 204 and 404 alike, are failures and
        // are tried again while attempts remain. Success does not clear the text of an earlier
        // attempt, so the returned value decides, not FLastError.
        if (code == 200 || code == 206) {
            result = true;
            break;
        }
        std::string text;
        if (Request->QueryStatusText(text)) {
            FLastError = "[" + std::to_string(code) + "]" + text;
        } else {
            FLastError.clear();
        }
        result = false;
    }
    return result;
}

void THttpClient::_QueryContentInfo(inet::TRequest* Request, std::int64_t& ContentLength,
                                    double& LastModified) {
    // Zero stands for "not told", so a missing length cannot be told apart from an empty body.
    ContentLength = 0;
    LastModified = 0;
    if (Request == nullptr) {
        return;
    }
    std::int64_t length = 0;
    if (Request->QueryContentLength(length)) {
        ContentLength = length;
    }
    std::time_t time = 0;
    if (Request->QueryLastModified(time)) {
        LastModified = corvina::DateTimeFromUnix(static_cast<std::int64_t>(time));
    }
}

// The string and stream requests below all end here. The job lives for this one call and works on
// this client, whose settings and FLastError it can reach as a friend.
bool THttpClient::_HttpRequest(const std::string& Verb, const std::string& Url,
                               const IHttpHeadersPtr& Headers,
                               const IHttpResponseInfoPtr& ResponseInfo,
                               const IByteStreamPtr& RequestBody, const IByteStreamPtr& Response) {
    TRequestJob job(*this, Verb, Url, Headers, ResponseInfo, RequestBody, Response);
    return job.Run();
}

// ---------------------------------------------------------------------------------------------
// String and stream requests

namespace {

// Gives a stream even for an empty text, so such a request has an empty body, not none.
IByteStreamPtr TextStream(const std::string& Text) {
    return std::make_shared<TMemoryStream>(Text);
}

} // namespace

// Passes neither response info nor a response stream, so the caller learns only whether the
// request succeeded.
bool THttpClient::Head(const std::string& Url, const IHttpHeadersPtr& Headers) {
    return _HttpRequest("HEAD", Url, Headers, nullptr, nullptr, nullptr);
}

bool THttpClient::Get(const std::string& Url, const IHttpHeadersPtr& Headers,
                      const IHttpResponseInfoPtr& ResponseInfo, std::string& Response) {
    // Emptied before Url is used, so Response must not be the same string as Url.
    Response.clear();
    auto stream = std::make_shared<TMemoryStream>();
    const bool result = _HttpRequest("GET", Url, Headers, ResponseInfo, nullptr, stream);
    // Taken over after a failure too, so the text counts as the answer only when the result is
    // true.
    Response = stream->Data();
    return result;
}

// Unlike the string form, this clears nothing: the caller's stream is passed on in whatever state
// it is.
bool THttpClient::Get(const std::string& Url, const IHttpHeadersPtr& Headers,
                      const IHttpResponseInfoPtr& ResponseInfo, const IByteStreamPtr& Response) {
    return _HttpRequest("GET", Url, Headers, ResponseInfo, nullptr, Response);
}

bool THttpClient::Post(const std::string& Url, const IHttpHeadersPtr& Headers,
                       const IHttpResponseInfoPtr& ResponseInfo, const std::string& RequestText,
                       std::string& ResponseText) {
    // ResponseText must be a different variable from RequestText: it is emptied before TextStream
    // reads the request.
    ResponseText.clear();
    auto stream = std::make_shared<TMemoryStream>();
    const bool result =
        _HttpRequest("POST", Url, Headers, ResponseInfo, TextStream(RequestText), stream);
    ResponseText = stream->Data();
    return result;
}

// RequestStream is passed on directly, so null means no body here, where the text form has at
// least an empty one.
bool THttpClient::Post(const std::string& Url, const IHttpHeadersPtr& Headers,
                       const IHttpResponseInfoPtr& ResponseInfo,
                       const IByteStreamPtr& RequestStream, std::string& ResponseText) {
    ResponseText.clear();
    auto stream = std::make_shared<TMemoryStream>();
    const bool result = _HttpRequest("POST", Url, Headers, ResponseInfo, RequestStream, stream);
    ResponseText = stream->Data();
    return result;
}

bool THttpClient::Post(const std::string& Url, const IHttpHeadersPtr& Headers,
                       const IHttpResponseInfoPtr& ResponseInfo, const std::string& RequestText,
                       const IByteStreamPtr& Response) {
    return _HttpRequest("POST", Url, Headers, ResponseInfo, TextStream(RequestText), Response);
}

bool THttpClient::Post(const std::string& Url, const IHttpHeadersPtr& Headers,
                       const IHttpResponseInfoPtr& ResponseInfo,
                       const IByteStreamPtr& RequestStream, const IByteStreamPtr& Response) {
    return _HttpRequest("POST", Url, Headers, ResponseInfo, RequestStream, Response);
}

// Verb is passed on unchecked. The text becomes a body stream whatever the verb, so even "GET"
// with an empty RequestText carries an empty body. As in Post, ResponseText must not be
// RequestText itself.
bool THttpClient::Request(const std::string& Verb, const std::string& Url,
                          const IHttpHeadersPtr& Headers, const IHttpResponseInfoPtr& ResponseInfo,
                          const std::string& RequestText, std::string& ResponseText) {
    ResponseText.clear();
    auto stream = std::make_shared<TMemoryStream>();
    const bool result =
        _HttpRequest(Verb, Url, Headers, ResponseInfo, TextStream(RequestText), stream);
    ResponseText = stream->Data();
    return result;
}

} // namespace corvina
