#pragma once

// The failure texts of the client library, as callers see them in reports, in GetLastErrorText
// and in response streams, and the one table that gives each failure kind its text
// (FailureTexts). Callers decide by the kind; tests compare against these names, never against
// copies. A "...Prefix" text is followed by the detail (a system or transfer message); the plain
// text of the same name stands alone when there is no detail. A "...Pattern" text takes a value
// where it says %s (or %d).

#include "public/face/FailureKind.h"

#include <string>
#include <utility>

namespace corvina {

// Download: preparing the target
inline constexpr char SavePathEmpty[] = "下载保存路径为空！";
inline constexpr char CreateFileFailed[] = "创建下载文件失败!";
inline constexpr char CreateFileFailedPrefix[] = "创建下载文件失败:";
inline constexpr char BufferFailedPrefix[] = "创建缓冲区失败:";

// Download: the size and date of the package, then the transfer
inline constexpr char PackageInfoFailed[] = "获取下载包信息失败!";
inline constexpr char PackageInfoFailedPrefix[] = "获取下载包信息失败:";
inline constexpr char RequestHeadersFailed[] = "组织请求头失败！";
inline constexpr char SendDownloadFailed[] = "发送下载请求失败!";
inline constexpr char SendDownloadFailedPrefix[] = "发送下载请求失败:";
inline constexpr char NetworkReadFailed[] = "从网络读取文件失败!";
inline constexpr char NetworkReadFailedPrefix[] = "从网络读取文件失败:";
inline constexpr char WriteFileFailedPrefix[] = "写文件失败:";
inline constexpr char SizeMismatch[] = "下载文件与服务器上记录的大小不一致，请重试!";
inline constexpr char SizeLimit[] = "超过下载文件大小限制！";
// The package's URL answered with a web page (a sign-in portal's) instead of the package.
inline constexpr char WebPageAnswer[] = "下载地址返回的是网页，不是安装包!";
// Several sources: a source whose file is not the first source's; a package that does not
// match its published digest; a source whose bytes differ where they overlap another's.
inline constexpr char SourceDiffers[] = "下载源的文件与首个下载源不一致!";
inline constexpr char DigestMismatch[] = "下载文件校验失败!";
inline constexpr char OverlapMismatch[] = "下载源的数据与其他下载源不一致!";
// With a manifest: a piece whose bytes do not hash as the manifest says (the reason a source
// is dropped after its second such piece); and the failure of a call whose every source was
// dropped by the package's checks (pieces, digest), when nothing could be verified.
inline constexpr char PieceMismatch[] = "下载文件的分块校验失败!";
inline constexpr char ChecksFailedEverywhere[] = "所有下载源的数据都未通过校验!";
// Not a failure: the call goes on from the start. Followed by the server's answer.
inline constexpr char ResumeRefusedPrefix[] = "服务器拒绝续传，从头下载:";
// Not a failure: the call goes on without one of its sources. Followed by the reason and the
// source's URL in brackets.
inline constexpr char SourceDroppedPrefix[] = "下载源已停用:";

// The texts that name a file: the name goes in brackets inside the text.
inline constexpr char FileInUsePattern[] = "[%s]正在被另一个下载使用!";
// Followed by the system's message.
inline constexpr char DeleteFailedPattern[] = "删除[%s]文件失败:";
inline constexpr char RenameFailedPattern[] = "重命名[%s]文件失败:";

// pattern with value in place of its %s.
inline std::string WithValue(const char* pattern, const std::string& value) {
    std::string text = pattern;
    return text.replace(text.find("%s"), 2, value);
}
inline std::string FileInUseText(const std::string& fileName) {
    return WithValue(FileInUsePattern, fileName);
}
inline std::string NotRegularFileText(const std::string& fileName) {
    return CreateFileFailedPrefix + ("[" + fileName + "]不是普通文件");
}
inline std::string DeleteFailedPrefix(const std::string& fileName) {
    return WithValue(DeleteFailedPattern, fileName);
}
inline std::string RenameFailedPrefix(const std::string& fileName) {
    return WithValue(RenameFailedPattern, fileName);
}

// Opening the connection for a URL
inline constexpr char UrlEmpty[] = "URL地址为空！";
inline constexpr char UrlParseFailed[] = "解析URL失败！";
inline constexpr char UrlNotHttp[] = "URL类型不是HTTP/HTTPS！";
inline constexpr char InternetOpenFailedPrefix[] = "打开一个Internet连接失败:";
// A printf pattern: the transfer code, then its message.
inline constexpr char ConnectFailedPattern[] = "打开HTTP连接失败:[%d]%s";

// Plain requests (the failure text goes into the response stream)
inline constexpr char SendRequestFailedPrefix[] = "发送请求失败:";
inline constexpr char ResponseHeadersFailedPrefix[] = "获取响应头失败:";
inline constexpr char ResponseReadFailedPrefix[] = "读取响应报文失败：";
inline constexpr char ResponseWriteFailedPrefix[] = "将响应报文写入流失败：";

// Unexpected errors of a download, reported after dsEnd: a target without a folder in its name,
// an exception that tells nothing.
inline constexpr char CreateFolderFailed[] = "Unable to create directory";
inline constexpr char UnknownError[] = "unknown error";
// Unexpected errors: followed by the error's own message.
inline constexpr char UnexpectedInConnect[] = "[THttpClient._CreateInternetConnect]";
inline constexpr char UnexpectedInRequest[] = "[THttpClient._HttpRequest]";

// Trust: no manifest that the caller's policy accepts, so nothing can be verified.
inline constexpr char NoVerifiedManifest[] = "no acceptable manifest";

// ---------------------------------------------------------------------------------------------
// The table: each kind's text alone (no detail), and the lead that a detail follows, in the
// order of the kinds. The texts of FileInUse, DeleteFailed, RenameFailed and Connect are
// patterns; SourcesFailed has none of its own (its text lists the sources' failures); a detail
// of ChecksFailedEverywhere comes after a space.
struct TFailureTexts {
    TFailureKind Kind;
    const char* Alone;
    const char* Lead;
};

inline constexpr TFailureTexts FailureTable[] = {
    {TFailureKind::None, "", ""},
    {TFailureKind::SavePathEmpty, SavePathEmpty, SavePathEmpty},
    {TFailureKind::FileInUse, FileInUsePattern, FileInUsePattern},
    {TFailureKind::CreateFile, CreateFileFailed, CreateFileFailedPrefix},
    {TFailureKind::Buffer, BufferFailedPrefix, BufferFailedPrefix},
    {TFailureKind::PackageInfo, PackageInfoFailed, PackageInfoFailedPrefix},
    {TFailureKind::RequestHeaders, RequestHeadersFailed, RequestHeadersFailed},
    {TFailureKind::SendFailed, SendDownloadFailed, SendDownloadFailedPrefix},
    {TFailureKind::NetworkRead, NetworkReadFailed, NetworkReadFailedPrefix},
    {TFailureKind::WriteFile, WriteFileFailedPrefix, WriteFileFailedPrefix},
    {TFailureKind::SizeMismatch, SizeMismatch, SizeMismatch},
    {TFailureKind::SizeLimit, SizeLimit, SizeLimit},
    {TFailureKind::WebPage, WebPageAnswer, WebPageAnswer},
    {TFailureKind::SourceDiffers, SourceDiffers, SourceDiffers},
    {TFailureKind::DigestMismatch, DigestMismatch, DigestMismatch},
    {TFailureKind::OverlapMismatch, OverlapMismatch, OverlapMismatch},
    {TFailureKind::PieceMismatch, PieceMismatch, PieceMismatch},
    {TFailureKind::ChecksFailedEverywhere, ChecksFailedEverywhere, ChecksFailedEverywhere},
    {TFailureKind::SourcesFailed, "", ""},
    {TFailureKind::DeleteFailed, DeleteFailedPattern, DeleteFailedPattern},
    {TFailureKind::RenameFailed, RenameFailedPattern, RenameFailedPattern},
    {TFailureKind::UrlEmpty, UrlEmpty, UrlEmpty},
    {TFailureKind::UrlParse, UrlParseFailed, UrlParseFailed},
    {TFailureKind::UrlNotHttp, UrlNotHttp, UrlNotHttp},
    {TFailureKind::InternetOpen, InternetOpenFailedPrefix, InternetOpenFailedPrefix},
    {TFailureKind::Connect, ConnectFailedPattern, ConnectFailedPattern},
    {TFailureKind::SendRequest, SendRequestFailedPrefix, SendRequestFailedPrefix},
    {TFailureKind::ResponseHeaders, ResponseHeadersFailedPrefix, ResponseHeadersFailedPrefix},
    {TFailureKind::ResponseRead, ResponseReadFailedPrefix, ResponseReadFailedPrefix},
    {TFailureKind::ResponseWrite, ResponseWriteFailedPrefix, ResponseWriteFailedPrefix},
    {TFailureKind::NoVerifiedManifest, NoVerifiedManifest, NoVerifiedManifest},
    {TFailureKind::CreateFolder, CreateFolderFailed, CreateFolderFailed},
    {TFailureKind::Unexpected, UnknownError, UnknownError},
};

// Every kind has its row, at its own place.
constexpr bool FailureTableInKindOrder() {
    int row = 0;
    for (const TFailureTexts& texts : FailureTable) {
        if (texts.Kind != static_cast<TFailureKind>(row++)) {
            return false;
        }
    }
    return row == FailureKindCount;
}
static_assert(FailureTableInKindOrder(), "FailureTable: one row per kind, in the kinds' order");

constexpr const TFailureTexts& FailureTexts(TFailureKind kind) {
    return FailureTable[static_cast<int>(kind)];
}

// The kind's text when there is no detail.
inline std::string FailureText(TFailureKind kind) {
    return FailureTexts(kind).Alone;
}

// A failure as the library reports it: its kind, and its text exactly as told.
struct TFailure {
    TFailureKind Kind = TFailureKind::None;
    std::string Text;

    TFailure() = default;
    // The kind's own text. Implicit: a failure without detail is written as its kind.
    TFailure(TFailureKind kind) : Kind(kind), Text(FailureTexts(kind).Alone) {}
    // A text of the kind composed where it happened (a transfer's "[code]message", a list).
    TFailure(TFailureKind kind, std::string text) : Kind(kind), Text(std::move(text)) {}
};

// The kind's lead followed by the detail (a system or transfer message).
inline TFailure FailureWith(TFailureKind kind, const std::string& detail) {
    return {kind, FailureTexts(kind).Lead + detail};
}

} // namespace corvina
