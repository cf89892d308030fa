// corvina-mirror as a process, asked through libcurl.

#include "platform/UniqueFd.h"
#include "public/trust/FileDigest.h"
#include "public/trust/Manifest.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Files.h"
#include "tests/support/TempDir.h"
#include "tests/tools/support/HttpProbe.h"
#include "tests/tools/support/MirrorProcess.h"
#include "tools/mirror/ByteRange.h"
#include "tools/mirror/GeneratedPackage.h"

#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <vector>

namespace corvina {

using namespace testing;

namespace {

// Two full pieces of 131072 bytes and a third of 37856, so a whole download also crosses piece
// borders and ends in a partial one.
constexpr std::uint64_t KFileSize = 300000; // a few of the mirror's 128 KiB pieces
// The HTTP form of 1700000000, the --mtime that Serve() passes.
constexpr const char* KMTimeText = "Tue, 14 Nov 2023 22:13:20 GMT";

// The expected bytes at any offset, computed by the mirror's own generator. The content depends on
// the position alone, so a range can be checked without reading a file, also far beyond KFileSize.
std::string PackageBytes(std::uint64_t offset, std::size_t count) {
    std::string bytes(count, '\0');
    mirror::FillPackage(offset, std::span(bytes.data(), count));
    return bytes;
}

// Writes a package file of KFileSize generated bytes for each test and starts mirrors that serve
// it.
class MirrorTest : public ::testing::Test {
protected:
    // WritePackage returns an error text, empty on success. A failure here keeps the test body
    // from running.
    void SetUp() override { ASSERT_EQ(mirror::WritePackage(FFile, 0, KFileSize), ""); }
    // `extra` goes after the defaults, so a switch given again there comes later on the command
    // line; the --mtime case below relies on the later one winning.
    TMirrorProcess Serve(std::vector<std::string> extra = {}) {
        std::vector<std::string> args{"--file",          FFile.string(), "--path",
                                      MirrorPackagePath, "--mtime",      "1700000000"};
        args.insert(args.end(), extra.begin(), extra.end());
        return TMirrorProcess(CORVINA_MIRROR, args);
    }

    TTempDir FDir;
    std::filesystem::path FFile = FDir / "package.bin";
};

TEST_F(MirrorTest, GetAndHeadCarryLengthTimeAndRanges) {
    auto mirror = Serve();
    auto get = Probe({mirror.Url()});
    ASSERT_EQ(get.Code, CURLE_OK);
    EXPECT_EQ(get.Status, 200);
    EXPECT_EQ(get.Body, PackageBytes(0, KFileSize));
    EXPECT_EQ(get.Headers["content-length"], std::to_string(KFileSize));
    EXPECT_EQ(get.Headers["last-modified"], KMTimeText);
    EXPECT_EQ(get.Headers["accept-ranges"], "bytes");

    // HEAD must announce the same length and time as GET and still send no body.
    TProbeRequest head{mirror.Url()};
    head.Head = true;
    auto h = Probe(head);
    ASSERT_EQ(h.Code, CURLE_OK);
    EXPECT_EQ(h.Status, 200);
    EXPECT_EQ(h.Body, "");
    EXPECT_EQ(h.Headers["content-length"], std::to_string(KFileSize));
    EXPECT_EQ(h.Headers["last-modified"], KMTimeText);
}

TEST_F(MirrorTest, OtherPathsAreNotFound) {
    auto mirror = Serve();
    EXPECT_EQ(Probe({mirror.Url("/uploads/other.exe")}).Status, 404);
    // The undecoded form of the path is a different path.
    EXPECT_EQ(
        Probe({"http://127.0.0.1:" + std::to_string(mirror.Port()) + "/uploads/Corvina"}).Status,
        404);
}

// Each case goes through libcurl and is checked by status, Content-Range, length and the bytes
// themselves.
TEST_F(MirrorTest, SingleRangesAreAnswered) {
    // First and Length say which package bytes the body must hold; a 416 has an empty body, so its
    // Length is 0.
    struct TCase {
        std::string Range;
        long Status;
        std::string ContentRange;
        std::uint64_t First;
        std::uint64_t Length;
    };
    // Ends are inclusive, so 10-19 is 10 bytes. "-100" means the last 100, from 300000 - 100 =
    // 299900. A suffix longer than the file gives all of it, still as a 206, and an end beyond the
    // file is cut to 299999. A start of 300000 is one past the last byte and gives 416 with the
    // size alone.
    const std::vector<TCase> cases = {
        {"100000-", 206, "bytes 100000-299999/300000", 100000, 200000},
        {"0-", 206, "bytes 0-299999/300000", 0, KFileSize},
        {"10-19", 206, "bytes 10-19/300000", 10, 10},
        {"-100", 206, "bytes 299900-299999/300000", 299900, 100},
        {"-400000", 206, "bytes 0-299999/300000", 0, KFileSize},
        {"299990-400000", 206, "bytes 299990-299999/300000", 299990, 10},
        {"300000-", 416, "bytes */300000", 0, 0},
        {"999999-", 416, "bytes */300000", 0, 0},
    };
    auto mirror = Serve();
    for (const auto& c : cases) {
        SCOPED_TRACE("Range: bytes=" + c.Range);
        TProbeRequest request{mirror.Url()};
        request.Range = c.Range;
        auto r = Probe(request);
        ASSERT_EQ(r.Code, CURLE_OK);
        EXPECT_EQ(r.Status, c.Status);
        EXPECT_EQ(r.Headers["content-range"], c.ContentRange);
        EXPECT_EQ(r.Headers["content-length"], std::to_string(c.Length));
        EXPECT_EQ(r.Body, PackageBytes(c.First, static_cast<std::size_t>(c.Length)));
    }
}

// Calls ResolveRange directly, without a process, so that header texts can be tried as they are. A
// header that cannot be read as one range is ignored and not refused: "bytes=5-3" runs backwards,
// and "bytes=1-2,4-5" asks for two parts.
TEST(ByteRangeTest, MalformedOrMultipleRangesGiveTheWholeBody) {
    for (const char* header : {"items=0-5", "bytes=1-2,4-5", "bytes=5-3", "bytes=x-", "bytes=-",
                               "bytes=-y", "bytes 0-5", ""}) {
        SCOPED_TRACE(header);
        EXPECT_EQ(mirror::ResolveRange(header, 100).Kind, mirror::TByteRange::TKind::Whole);
    }
    // These are well formed but select no byte: the last 0 bytes of 100, and byte 0 of an empty
    // body. They are told apart from malformed ones, which get the whole body.
    EXPECT_EQ(mirror::ResolveRange("bytes=-0", 100).Kind, mirror::TByteRange::TKind::Unsatisfiable);
    EXPECT_EQ(mirror::ResolveRange("bytes=0-", 0).Kind, mirror::TByteRange::TKind::Unsatisfiable);
    // Blanks around the numbers are accepted; 4 to 6 is three bytes.
    auto spaced = mirror::ResolveRange(" bytes= 4 - 6 ", 100);
    EXPECT_EQ(spaced.Kind, mirror::TByteRange::TKind::Partial);
    EXPECT_EQ(spaced.First, 4u);
    EXPECT_EQ(spaced.Last, 6u);
}

// Each block starts a mirror of its own with one switch changed, so the effects do not mix.
TEST_F(MirrorTest, SwitchesChangeTheAnswer) {
    {
        SCOPED_TRACE("--ignore-range");
        auto mirror = Serve({"--ignore-range"});
        TProbeRequest request{mirror.Url()};
        // The client asks for a part and must get all 300000 bytes with a 200, as from a server
        // without range support.
        request.Range = "1000-";
        auto r = Probe(request);
        ASSERT_EQ(r.Code, CURLE_OK);
        EXPECT_EQ(r.Status, 200);
        EXPECT_FALSE(r.Has("content-range"));
        EXPECT_EQ(r.Headers["accept-ranges"], "none");
        EXPECT_EQ(r.Body, PackageBytes(0, KFileSize));
    }
    {
        SCOPED_TRACE("--no-content-length");
        auto mirror = Serve({"--no-content-length"});
        auto r = Probe({mirror.Url()});
        // CURLE_OK matters here: with no length announced, libcurl must still see the body end
        // properly and not as a broken connection.
        ASSERT_EQ(r.Code, CURLE_OK);
        EXPECT_EQ(r.Status, 200);
        EXPECT_FALSE(r.Has("content-length"));
        EXPECT_EQ(r.Body, PackageBytes(0, KFileSize));
        TProbeRequest head{mirror.Url()};
        head.Head = true;
        auto h = Probe(head);
        EXPECT_EQ(h.Status, 200);
        EXPECT_FALSE(h.Has("content-length"));
        TProbeRequest ranged{mirror.Url()};
        // Leaving out the length does not switch ranges off: from 299000 there are 1000 bytes
        // left.
        ranged.Range = "299000-";
        auto p = Probe(ranged);
        EXPECT_EQ(p.Status, 206);
        EXPECT_EQ(p.Body, PackageBytes(299000, 1000));
    }
    {
        SCOPED_TRACE("--no-last-modified");
        auto mirror = Serve({"--no-last-modified"});
        auto r = Probe({mirror.Url()});
        EXPECT_EQ(r.Status, 200);
        EXPECT_FALSE(r.Has("last-modified"));
    }
    {
        SCOPED_TRACE("--status 503");
        auto mirror = Serve({"--status", "503"});
        EXPECT_EQ(Probe({mirror.Url()}).Status, 503);
        // The fixed status goes before the path check, so a path the mirror does not serve gets
        // 503 as well and not 404.
        EXPECT_EQ(Probe({mirror.Url("/elsewhere")}).Status, 503);
    }
    {
        SCOPED_TRACE("--mtime");
        // Replaces the --mtime that Serve() has already put on the command line. 0 is a real time,
        // the start of 1970, and must not be taken for a switch that was not given.
        auto mirror = Serve({"--mtime", "0"});
        EXPECT_EQ(Probe({mirror.Url()}).Headers["last-modified"], "Thu, 01 Jan 1970 00:00:00 GMT");
    }
}

TEST_F(MirrorTest, FileTimeIsTheDefaultLastModified) {
    // from_sys converts Unix time to the file clock, whose epoch may be another one.
    std::filesystem::last_write_time(
        FFile, std::filesystem::file_time_type::clock::from_sys(
                   std::chrono::sys_seconds(std::chrono::seconds(1600000000))));
    // Built directly and not with Serve(), which would pass an --mtime and hide the file's own
    // time.
    TMirrorProcess mirror(CORVINA_MIRROR, {"--file", FFile.string(), "--path", "/p"});
    EXPECT_EQ(Probe({mirror.Url("/p")}).Headers["last-modified"], "Sun, 13 Sep 2020 12:26:40 GMT");
}

TEST_F(MirrorTest, DropAfterCutsTheGivenNumberOfBodies) {
    auto mirror = Serve({"--drop-after", "150000", "--drop-count", "1"});
    TProbeRequest head{mirror.Url()};
    head.Head = true;
    EXPECT_EQ(Probe(head).Code, CURLE_OK); // a HEAD has no body to cut and uses up no drop

    auto cut = Probe({mirror.Url()});
    // The length announced was 300000 and the connection ended after 150000, which libcurl reports
    // as a partial file.
    EXPECT_EQ(cut.Code, CURLE_PARTIAL_FILE);
    EXPECT_EQ(cut.Body, PackageBytes(0, 150000));

    // --drop-count 1 was used up by the cut body, so the same request now gets everything.
    auto whole = Probe({mirror.Url()});
    EXPECT_EQ(whole.Code, CURLE_OK);
    EXPECT_EQ(whole.Body, PackageBytes(0, KFileSize));
}

// A server that goes away: the body that reaches the bound is cut, every request after it gets
// 503, ranged or not.
TEST_F(MirrorTest, DownAfterCutsAndThenRefusesEverything) {
    auto mirror = Serve({"--down-after", "200000"});
    auto first = Probe({mirror.Url()});
    EXPECT_NE(first.Code, CURLE_OK);
    EXPECT_EQ(first.Body, PackageBytes(0, 200000));
    TProbeRequest ranged{mirror.Url()};
    // Asks for the rest from where the cut happened, as a client resuming the download would.
    ranged.Range = "200000-";
    EXPECT_EQ(Probe(ranged).Status, 503);
    EXPECT_EQ(Probe({mirror.Url()}).Status, 503);
}

// The manifest and its signature beside the package, as given and as spoiled on request; the
// package itself is served as before.
TEST_F(MirrorTest, ManifestIsServedBesideThePackageAndSpoiledOnRequest) {
    const std::string manifest = "<hash type=\"sha-256\">0123</hash>";
    const std::string signature = "untrusted comment: signature\n";
    WriteFile(FDir / "p.meta4", manifest);
    WriteFile(FDir / "p.meta4.minisig", signature);
    // Fault is null where no --manifest-fault is passed. The two texts are what each address must
    // return, and they are not looked at for the 404.
    struct TCase {
        const char* Fault;
        long Status;
        std::string Manifest; // empty: an HTML page in place of both
        std::string Signature;
    };
    // "tampered" changes the first digit of the hash, 0123 to 1123, and leaves the signature as
    // given, so the two no longer belong together.
    const std::vector<TCase> cases = {
        {nullptr, 200, manifest, signature},
        {"tampered", 200, "<hash type=\"sha-256\">1123</hash>", signature},
        {"html", 200, "", ""},
        {"missing", 404, "", ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Fault == nullptr ? "as given" : c.Fault);
        std::vector<std::string> args{"--manifest", (FDir / "p.meta4").string(), "--signature",
                                      (FDir / "p.meta4.minisig").string()};
        if (c.Fault != nullptr) {
            args.insert(args.end(), {"--manifest-fault", c.Fault});
        }
        auto mirror = Serve(args);
        // The manifest and the signature are asked for in turn, at the package's path with a
        // suffix added.
        for (const auto& [suffix, wanted] :
             {std::pair{".meta4", c.Manifest}, std::pair{".meta4.minisig", c.Signature}}) {
            auto r = Probe({mirror.Url(MirrorPackagePath + suffix)});
            EXPECT_EQ(r.Status, c.Status) << suffix;
            // A 200 with no wanted text is the HTML case: the page's exact wording is left open,
            // its type and tag are not.
            if (c.Status == 200 && wanted.empty()) {
                EXPECT_EQ(r.Headers["content-type"], "text/html") << suffix;
                EXPECT_NE(r.Body.find("<html>"), std::string::npos) << suffix;
            } else if (c.Status == 200) {
                EXPECT_EQ(r.Body, wanted) << suffix;
            }
        }
        EXPECT_EQ(Probe({mirror.Url()}).Body, PackageBytes(0, KFileSize));
    }
}

// The generated package's manifest is named after the path's last part and holds the digests of
// the bytes the mirror serves.
TEST_F(MirrorTest, WrittenManifestDescribesTheGeneratedPackage) {
    // RunProgram waits for the process to end, so with --write-manifest the mirror has to write
    // the file and exit without serving.
    const auto written = FDir / "package.meta4";
    const TExit exit = RunProgram({CORVINA_MIRROR, "--package", std::to_string(KFileSize), "--path",
                                   MirrorPackagePath, "--write-manifest", written.string(),
                                   "--published", "2026-01-02T03:04:05Z"});
    ASSERT_TRUE(exit.Exited && exit.Code == 0);
    TManifest manifest;
    ASSERT_EQ(ParseManifest(ReadFile(written), manifest), "");
    // The name has to come out as plain UTF-8 text and not percent-encoded.
    EXPECT_EQ(manifest.FileName, "Corvina（Vestamar）（完整安装包）.exe");
    EXPECT_EQ(manifest.Published, "2026-01-02T03:04:05Z");
    // The file from SetUp holds the same generated bytes at the same size, so hashing it with the
    // manifest's piece length must give the manifest's digests, piece by piece.
    const platform::TUniqueFd fd(::open(FFile.c_str(), O_RDONLY | O_CLOEXEC));
    TFileDigests digests;
    ASSERT_TRUE(FdSha256Pieces(fd.Get(), manifest.PieceLength, digests));
    EXPECT_EQ(manifest.Size, digests.Size);
    EXPECT_EQ(manifest.Sha256, digests.Sha256);
    EXPECT_EQ(manifest.PieceSha256, digests.PieceSha256);
}

// The bound counts body bytes sent and not the position in the package: starting at 5000, the cut
// comes after 1000 bytes, at 6000.
TEST_F(MirrorTest, DropAfterCountsFromTheRangeStartAndCutsChunkedBodies) {
    auto mirror = Serve({"--drop-after", "1000", "--no-content-length"});
    TProbeRequest request{mirror.Url()};
    request.Range = "5000-";
    auto r = Probe(request);
    // Which error libcurl gives is left open here; what matters is that the cut is not taken for a
    // proper end.
    EXPECT_NE(r.Code, CURLE_OK);
    EXPECT_EQ(r.Body, PackageBytes(5000, 1000));
}

TEST_F(MirrorTest, StallKeepsTheConnectionSilentUntilStopped) {
    auto mirror = Serve({"--stall-after", "1000"});
    TProbeRequest request{mirror.Url()};
    // The mirror keeps the connection open and sends nothing more, so it is the client's idle
    // limit that ends the request.
    request.IdleTimeoutSeconds = 1;
    auto r = Probe(request);
    EXPECT_EQ(r.Code, CURLE_OPERATION_TIMEDOUT);
    EXPECT_EQ(r.Body, PackageBytes(0, 1000));
    // A stalled response must not keep the mirror from ending on SIGTERM.
    auto exit = mirror.Process().Stop(std::chrono::seconds(5));
    EXPECT_TRUE(exit.Exited);
    EXPECT_EQ(exit.Code, 0);
}

TEST_F(MirrorTest, RateLimitPacesTheBody) {
    auto mirror = Serve({"--rate", "200000"});
    // Taken once the mirror has been started, so its start is not counted as transfer time.
    auto start = std::chrono::steady_clock::now();
    auto r = Probe({mirror.Url()});
    // The bound below is less than the computed 1.5 s, to leave room for an uneven start of the
    // pacing. There is no upper bound, since a busy machine may take longer.
    auto elapsed = std::chrono::steady_clock::now() - start;
    ASSERT_EQ(r.Code, CURLE_OK);
    EXPECT_EQ(r.Body.size(), KFileSize);
    // 300000 bytes at 200000 bytes/s cannot take much less than 1.5 s.
    EXPECT_GE(elapsed, std::chrono::milliseconds(1300));
}

// The 5 GiB are generated on request and need no file of that size on the disk, so offsets beyond
// 32 bits can be tested cheaply.
TEST(MirrorPackageTest, ServesAVirtualPackageBeyond4GiBAndRecordsRequests) {
    TTempDir dir;
    const auto log = dir / "requests.log";
    TMirrorProcess mirror(CORVINA_MIRROR,
                          {"--package", "5G", "--path", MirrorPackagePath, "--log", log.string()});
    // 5368709120; the shift has to be done in 64 bits, as the result does not fit in 32.
    const std::uint64_t size = 5ull << 30;

    TProbeRequest head{mirror.Url()};
    head.Head = true;
    auto h = Probe(head);
    EXPECT_EQ(h.Headers["content-length"], std::to_string(size));
    EXPECT_EQ(h.Headers["last-modified"], KMTimeText);

    TProbeRequest across{mirror.Url()};
    // 16 bytes, both ends included; 4294967296, the first offset that needs more than 32 bits, is
    // the seventh of them.
    across.Range = "4294967290-4294967305"; // crosses the 32-bit boundary
    EXPECT_EQ(Probe(across).Body, PackageBytes(4294967290ull, 16));

    TProbeRequest resume{mirror.Url()};
    // From 1 MiB on, 1048600 - 1048576 + 1 = 25 bytes.
    resume.Range = "1048576-1048600";
    EXPECT_EQ(Probe(resume).Body, PackageBytes(1048576, 25));

    TProbeRequest tail{mirror.Url()};
    tail.Range = "-70000";
    auto t = Probe(tail);
    // A suffix range is answered with absolute positions: the last byte is size - 1.
    EXPECT_EQ(t.Headers["content-range"], "bytes " + std::to_string(size - 70000) + "-" +
                                              std::to_string(size - 1) + "/" +
                                              std::to_string(size));
    EXPECT_EQ(t.Body, PackageBytes(size - 70000, 70000));

    EXPECT_EQ(Probe({mirror.Url("/nothing")}).Status, 404);
    // One line per request, in the order they were sent, with the range where there was one, and
    // the request that got a 404 included. The whole log is compared, so a request added above
    // needs its line here.
    EXPECT_EQ(ReadFile(log), "HEAD " + MirrorPackagePath + "\n" + "GET " + MirrorPackagePath +
                                 " Range:bytes=4294967290-4294967305\n" + "GET " +
                                 MirrorPackagePath + " Range:bytes=1048576-1048600\n" + "GET " +
                                 MirrorPackagePath + " Range:bytes=-70000\n" + "GET /nothing\n");
}

// Each command line must be refused before any serving starts, with status 64 and the usage text
// on standard error.
TEST(MirrorUsageTest, BadUsageExits64) {
    // Besides bad values, such as a port above 65535 or a path without its slash, these are
    // switches that exclude each other (--file with --package) or that need another one:
    // --signature and --manifest-fault need --manifest, and --published needs --write-manifest.
    // "--from 2K" starts beyond the end of a 1K package.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--file", "x", "--package", "1"},
        {"--package", "5X"},
        {"--package", "1K", "--port", "70000"},
        {"--package", "1K", "--bogus"},
        {"--package", "1K", "--path", "no-slash"},
        {"--package", "1K", "--status", "42"},
        {"--file", "x", "--write", "y"},
        {"--package", "1K", "--write", "y", "--from", "2K"},
        {"--package", "1K", "--drop-after"},
        {"--file", "x", "--write-manifest", "y"},
        {"--package", "1K", "--published", "2026-01-02T03:04:05Z"},
        {"--package", "1K", "--write-manifest", "y", "--published", "yesterday"},
        {"--package", "1K", "--signature", "s"},
        {"--package", "1K", "--manifest-fault", "tampered"},
        {"--package", "1K", "--manifest", "m", "--manifest-fault", "late"},
    };
    TTempDir dir;
    for (const auto& args : cases) {
        std::vector<std::string> argv{CORVINA_MIRROR};
        argv.insert(argv.end(), args.begin(), args.end());
        std::string shown;
        for (const auto& a : args) {
            shown += a + " ";
        }
        // All cases share one test, so the arguments are shown with a failure to tell which one it
        // was.
        SCOPED_TRACE(shown);
        TSpawnOptions options;
        options.StderrFile = dir / "stderr.txt";
        TChildProcess child(argv, options);
        // Arguments accepted by mistake would leave a mirror serving without end; the limit turns
        // that into a failure instead of a hang.
        auto exit = child.Wait(std::chrono::seconds(10));
        ASSERT_TRUE(exit);
        EXPECT_TRUE(exit->Exited);
        EXPECT_EQ(exit->Code, 64);
        EXPECT_NE(ReadFile(dir / "stderr.txt").find("usage: corvina-mirror"), std::string::npos);
    }
}

// The second process gets the port the first one is already listening on.
TEST_F(MirrorTest, APortInUseIsRefusedAndTheFirstMirrorKeepsServing) {
    TMirrorProcess first = Serve();
    const std::string port = std::to_string(first.Port());
    TSpawnOptions options;
    options.StderrFile = FDir / "second.err";
    TChildProcess second(
        {CORVINA_MIRROR, "--package", "1K", "--path", MirrorPackagePath, "--port", port}, options);
    auto exit = second.Wait(std::chrono::seconds(10));
    // An empty result means the second process was still running after 10 s.
    ASSERT_TRUE(exit) << "a second mirror is listening on port " << port;
    EXPECT_EQ(exit->Code, 1);
    EXPECT_NE(ReadFile(FDir / "second.err").find("cannot listen on 127.0.0.1:" + port),
              std::string::npos);
    TProbeRequest head(first.Url());
    head.Head = true;
    // 300000 is the first mirror's package; the second would have announced 1024, so this also
    // tells which of them answered.
    EXPECT_EQ(Probe(head).Headers["content-length"], std::to_string(KFileSize));
}

TEST(MirrorUsageTest, MissingFileFailsWithStatus1) {
    TChildProcess child({CORVINA_MIRROR, "--file", "/nonexistent/file", "--port", "0"});
    auto exit = child.Wait(std::chrono::seconds(10));
    ASSERT_TRUE(exit);
    // The arguments are well formed and the file is what is missing, so the status is 1 and not
    // the 64 of bad usage.
    EXPECT_EQ(exit->Code, 1);
}

} // namespace

} // namespace corvina
