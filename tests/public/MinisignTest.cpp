// The minisign checks against keys and signatures that minisign itself makes at test time:
// prehashed and legacy signatures, each part of a signature file changed in turn, other keys and
// texts that are no keys or signatures at all.

#include "public/trust/Minisign.h"

#include "tests/support/ChildProcess.h"
#include "tests/support/Files.h"
#include "tests/support/TempDir.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <string>

namespace corvina {
using testing::TTempDir;

namespace {

const char* const Comment = "timestamp:1714979289 file:package.exe.meta4";

// The lines of a text, and the text of lines again, each ended by "\n".
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

std::string JoinLines(const std::vector<std::string>& lines, const char* end = "\n") {
    std::string text;
    for (const auto& line : lines) {
        text += line + end;
    }
    return text;
}

// Runs minisign with the arguments in `dir`; false when it failed.
bool Minisign(const TTempDir& dir, std::vector<std::string> args) {
    args.insert(args.begin(), testing::FindProgram("minisign").string());
    testing::TSpawnOptions options;
    options.StdoutFile = dir / "minisign.out";
    options.StderrFile = dir / "minisign.err";
    const testing::TExit exit = testing::RunProgram(args, options);
    return exit.Exited && exit.Code == 0;
}

// What a case changes before the check, and what the check gives.
struct TSigned {
    std::string Message;
    std::string Signature; // the .minisig file
    TMinisignKey Key;      // the signer's
    TMinisignKey OtherKey; // of another key pair
};

// Two key pairs without passwords, and a message signed with the first.
class MinisignTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (testing::FindProgram("minisign").empty()) {
            GTEST_SKIP() << "minisign is not installed (tools/install-deps.sh installs it)";
        }
        for (const char* name : {"a", "b"}) {
            const std::string n = name;
            ASSERT_TRUE(
                Minisign(Dir, {"-G", "-W", "-p", Dir / (n + ".pub"), "-s", Dir / (n + ".key")}));
        }
        Signed.Message = testing::MakeContent(5000);
        Signed.Message[10] = '\0';
        testing::WriteFile(Dir / "message", Signed.Message);
        ASSERT_EQ(ParseMinisignKey(testing::ReadFile(Dir / "a.pub"), Signed.Key), "");
        ASSERT_EQ(ParseMinisignKey(testing::ReadFile(Dir / "b.pub"), Signed.OtherKey), "");
    }

    // The message's signature file, prehashed or legacy.
    std::string Sign(bool legacy) {
        std::vector<std::string> args{
            "-S", "-s",   Dir / "a.key", "-m", Dir / "message", "-x", Dir / "message.minisig",
            "-t", Comment};
        if (legacy) {
            args.emplace_back("-l");
        }
        EXPECT_TRUE(Minisign(Dir, args));
        return testing::ReadFile(Dir / "message.minisig");
    }

    TTempDir Dir;
    TSigned Signed;
};

// One base64 character of a line of the signature file replaced: inside the key id, the
// signature or the global signature, according to where it stands.
void Replace(std::string& signature, std::size_t line, std::size_t at, char with) {
    auto lines = SplitLines(signature);
    lines[line][at] = lines[line][at] == with ? 'A' : with;
    signature = JoinLines(lines);
}

struct TVerifyCase {
    const char* Name;
    bool Legacy;
    std::function<void(TSigned&)> Change;
    std::string Reason;
};

const TVerifyCase VerifyCases[] = {
    {"Prehashed", false, [](TSigned&) {}, ""},
    {"Legacy", true, [](TSigned&) {}, ""},
    {"CrLfLineEnds", false,
     [](TSigned& s) { s.Signature = JoinLines(SplitLines(s.Signature), "\r\n"); }, ""},
    {"NoFinalLineEnd", false, [](TSigned& s) { s.Signature.pop_back(); }, ""},
    {"PrehashedMessageChanged", false, [](TSigned& s) { s.Message[4000] ^= 1; },
     MinisignWrongSignature},
    {"LegacyMessageChanged", true, [](TSigned& s) { s.Message += "x"; }, MinisignWrongSignature},
    {"SignatureChanged", false, [](TSigned& s) { Replace(s.Signature, 1, 50, 'B'); },
     MinisignWrongSignature},
    {"LegacySignatureChanged", true, [](TSigned& s) { Replace(s.Signature, 1, 90, 'B'); },
     MinisignWrongSignature},
    {"TrustedCommentChanged", false,
     [](TSigned& s) {
         auto lines = SplitLines(s.Signature);
         lines[2] += " version:9";
         s.Signature = JoinLines(lines);
     },
     MinisignWrongComment},
    {"GlobalSignatureChanged", false, [](TSigned& s) { Replace(s.Signature, 3, 10, 'B'); },
     MinisignWrongComment},
    {"KeyIdChanged", false, [](TSigned& s) { Replace(s.Signature, 1, 6, 'B'); }, MinisignOtherKey},
    {"AnotherKey", false, [](TSigned& s) { s.Key = s.OtherKey; }, MinisignOtherKey},
    {"AnotherKeyWithTheSignersId", false,
     [](TSigned& s) { s.Key.PublicKey = s.OtherKey.PublicKey; }, MinisignWrongSignature},
    // "RU" → "RV": the algorithm reads "ET".
    {"UnknownAlgorithm", false, [](TSigned& s) { Replace(s.Signature, 1, 1, 'V'); },
     MinisignBadSignature},
    {"SignatureLineCut", false,
     [](TSigned& s) {
         auto lines = SplitLines(s.Signature);
         lines[1].erase(40, 4);
         s.Signature = JoinLines(lines);
     },
     MinisignBadSignature},
    {"NoTrustedComment", false,
     [](TSigned& s) {
         auto lines = SplitLines(s.Signature);
         s.Signature = JoinLines({lines[0], lines[1]});
     },
     MinisignBadSignature},
    {"NoUntrustedCommentLine", false,
     [](TSigned& s) { s.Signature.erase(0, s.Signature.find('\n') + 1); }, MinisignBadSignature},
    {"Garbage", false, [](TSigned& s) { s.Signature = "garbage\n\x01\x02\n"; },
     MinisignBadSignature},
    {"Empty", false, [](TSigned& s) { s.Signature.clear(); }, MinisignBadSignature},
};

void PrintTo(const TVerifyCase& verify, std::ostream* os) {
    *os << verify.Name;
}

class MinisignVerifyTest : public MinisignTest,
                           public ::testing::WithParamInterface<TVerifyCase> {};

TEST_P(MinisignVerifyTest, ReasonFitsTheSignature) {
    Signed.Signature = Sign(GetParam().Legacy);
    GetParam().Change(Signed);
    std::string trusted = "left over";
    const std::string reason =
        VerifyMinisign(Signed.Key, Signed.Message, Signed.Signature, trusted);
    EXPECT_EQ(reason, GetParam().Reason);
    EXPECT_EQ(trusted, reason.empty() ? Comment : "");
}

INSTANTIATE_TEST_SUITE_P(Signatures, MinisignVerifyTest, ::testing::ValuesIn(VerifyCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// The key id as minisign prints it in the key's comment: its 8 bytes from the last.
TEST_F(MinisignTest, KeyIdIsTheOneMinisignNames) {
    const std::string comment = SplitLines(testing::ReadFile(Dir / "a.pub"))[0];
    const std::string printed = comment.substr(comment.rfind(' ') + 1);
    std::string id;
    for (auto byte = Signed.Key.KeyId.rbegin(); byte != Signed.Key.KeyId.rend(); ++byte) {
        id += "0123456789ABCDEF"[*byte >> 4];
        id += "0123456789ABCDEF"[*byte & 15];
    }
    // The tool prints the id as a number: without its leading zeros.
    id.erase(0, std::min(id.find_first_not_of('0'), id.size() - 1));
    EXPECT_EQ(id, printed);
}

TEST_F(MinisignTest, KeyTexts) {
    const std::string file = testing::ReadFile(Dir / "a.pub");
    const auto lines = SplitLines(file);
    std::string wrongAlgorithm = lines[1];
    wrongAlgorithm[1] = 'U'; // "RW" → "RU": "ED", a signature's algorithm, not a key's
    const std::pair<std::string, bool> cases[] = {
        {file, true},
        {lines[1], true},
        {"  " + lines[1] + " \n\n", true},
        {JoinLines(lines, "\r\n"), true},
        {"", false},
        {wrongAlgorithm, false},
        {lines[1].substr(0, 40), false},
        {lines[1] + "AAAA", false},
        {"comment\n" + lines[1], false},
        {file + lines[1], false},
        {lines[1].substr(0, 20) + "!" + lines[1].substr(21), false},
    };
    for (const auto& [text, valid] : cases) {
        TMinisignKey key;
        const std::string reason = ParseMinisignKey(text, key);
        EXPECT_EQ(reason, valid ? "" : MinisignBadKey) << text;
        if (valid) {
            EXPECT_EQ(key.KeyId, Signed.Key.KeyId) << text;
            EXPECT_EQ(key.PublicKey, Signed.Key.PublicKey) << text;
        }
    }
}

} // namespace

} // namespace corvina
