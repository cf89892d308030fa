// The probe of the sources of TMirrorJob: which one is the reference, which may join it.

#include "platform/TickCount.h"
#include "platform/inet/InetRequest.h"
#include "public/DateTime.h"
#include "public/DownloadJob.h"
#include "public/FailureTexts.h"
#include "public/HttpValues.h"
#include "public/MirrorJob.h"
#include "public/RequestSteps.h"

namespace corvina {

namespace {

// What a probe's answer says; false when its Content-Length is there but unreadable.
bool ReadAnswer(const platform::inet::TRequest& request, std::int64_t& length, double& lastModified,
                std::string& tag) {
    length = -1;
    lastModified = 0;
    tag.clear();
    if (request.LengthUnreadable()) {
        return false;
    }
    request.QueryContentLength(length);
    std::time_t time = 0;
    if (request.QueryLastModified(time)) {
        lastModified = DateTimeFromUnix(static_cast<std::int64_t>(time));
    }
    std::string value;
    if (request.QueryHeader("ETag", value) && UsableTag(value)) {
        tag = value;
    }
    return true;
}

} // namespace

// The first source that answers is the reference; the others join when they agree with it.
bool TMirrorJob::ProbeSources() {
    for (std::size_t i = 0; i < FSources.size(); ++i) {
        TSource& source = FSources[i];
        if (!source.Usable) {
            continue;
        }
        if (!ProbeSource(source)) {
            if (FCore.Result() == DOWNLOAD_STOPPED) {
                return false;
            }
            continue;
        }
        if (FReference < 0) {
            FReference = static_cast<int>(i);
        } else {
            JoinSource(source, FSources[static_cast<std::size_t>(FReference)]);
        }
    }
    if (FReference < 0) {
        return FCore.Fail(FSources.size() == 1 ? FSources[0].LastFailure : AllSourcesFailed());
    }
    const TSource& reference = FSources[static_cast<std::size_t>(FReference)];
    if (reference.Length <= 0 || !reference.Ranges) {
        return OneConnection(reference.Url);
    }
    FSize = reference.Length;
    if (FSize > FCore.Settings().MaxFileSize) {
        return FCore.Fail(SizeLimit);
    }
    if (FCore.TargetComplete(FSize, reference.LastModified)) {
        return FCore.CompleteAtTarget();
    }
    return true;
}

// A reference that tells no size or serves no ranges: the file comes over one connection, as
// Download fetches it (resumable), and its reports go on in this call's stream.
bool TMirrorJob::OneConnection(const std::string& url) {
    FCore.ReleaseLock();
    // Without a callback of the caller's there is none for the inner call either.
    TDownloadProgressEvent forward;
    if (FCore.OnProgress()) {
        forward = [this](const THttpDownloadInfo& info, bool& cancel) {
            if (info.Status != dsBegin) {
                FCore.OnProgress()(info, cancel);
            }
        };
    }
    TDownloadJob job(FCore.Host(), FCore.Settings(), url, FCore.FileName(), forward, FCore.Tag(),
                     FHeaders);
    FCore.Delegate(job.Run());
    return false;
}

// HEAD, or GET where the server refuses HEAD; then, unless it says Accept-Ranges, one byte
// asked for as a range: a 206 says it serves ranges.
bool TMirrorJob::ProbeSource(TSource& source) {
    const auto open = [&](const char* verb) {
        platform::inet::TLastError error;
        auto request = platform::inet::TRequest::Open(source.Connection, verb, source.ObjectPath,
                                                      source.Https, error);
        if (request) {
            request->SetInterrupt([this] {
                return platform::TickCount() - FCore.LastReport() >= 500 &&
                       FCore.Report(dsProgress, 0, 0, "", 0, 0);
            });
        }
        return request;
    };
    const auto send = [&](platform::inet::TRequest* request, const std::string& range) {
        FCore.SetLastErrorText("");
        return request != nullptr && AddRequestHeaders(request, FHeaders, false, 0) &&
               (range.empty() || request->AddHeader("Range:" + range)) && FCore.Send(request);
    };
    auto probe = open("HEAD");
    bool sent = send(probe.get(), "");
    int status = 0;
    if (!sent && probe && !probe->Interrupted() && probe->QueryStatusCode(status) &&
        RefusesHead(status)) {
        probe = open("GET");
        sent = send(probe.get(), "");
    }
    if (probe && probe->Interrupted()) {
        return FCore.Stop();
    }
    if (probe && probe->QueryStatusCode(status)) {
        FCore.NoteStatus(status);
    }
    if (!sent || !ReadAnswer(*probe, source.Length, source.LastModified, source.ETag)) {
        source.Usable = false;
        source.LastFailure = !FCore.LastErrorText().empty() ? FCore.LastErrorText()
                             : probe && probe->LastError().Code != 0
                                 ? PackageInfoFailedPrefix + probe->LastError().Message
                                 : std::string(PackageInfoFailed);
        return false;
    }
    std::string accept;
    source.Ranges = probe->QueryHeader("Accept-Ranges", accept) && accept == "bytes";
    if (!source.Ranges && source.Length > 0) {
        auto part = open("GET");
        source.Ranges =
            send(part.get(), "bytes=0-0") && part->QueryStatusCode(status) && status == 206;
    }
    const bool strongTag = !source.ETag.empty() && source.ETag.rfind("W/", 0) != 0;
    source.IfRange = strongTag                  ? source.ETag
                     : source.LastModified != 0 ? HttpDate(UnixFromDateTime(source.LastModified))
                                                : "";
    return true;
}

// Another source joins when it tells the reference's size and time and serves ranges.
bool TMirrorJob::JoinSource(TSource& source, const TSource& reference) {
    if (source.Length == reference.Length && source.LastModified == reference.LastModified &&
        source.Ranges) {
        return true;
    }
    source.Usable = false;
    source.LastFailure = SourceDiffers;
    return false;
}

} // namespace corvina
