// The one table of failure texts: every kind has its text, and the texts callers have always
// seen stay byte for byte what they were.

#include "public/face/FailureTexts.h"

#include <gtest/gtest.h>
#include <string>

namespace corvina {

namespace {

TEST(FailureTexts, EveryKindHasItsText) {
    for (int i = 0; i < FailureKindCount; ++i) {
        const auto kind = static_cast<TFailureKind>(i);
        SCOPED_TRACE(i);
        // None is no failure; the several sources' failure is the list of theirs.
        const bool textless = kind == TFailureKind::None || kind == TFailureKind::SourcesFailed;
        const TFailureTexts texts = FailureTexts(kind);
        EXPECT_EQ(std::string(texts.Alone).empty(), textless);
        EXPECT_EQ(std::string(texts.Lead).empty(), textless);
        const TFailure alone(kind);
        EXPECT_EQ(alone.Kind, kind);
        EXPECT_EQ(alone.Text, texts.Alone);
        EXPECT_EQ(FailureText(kind), texts.Alone);
    }
}

TEST(FailureTexts, KeyTextsAreAsBefore) {
    struct TCase {
        TFailure Failure;
        std::string Text;
    };
    const TCase cases[] = {
        {TFailureKind::SavePathEmpty, "下载保存路径为空！"},
        {TFailureKind::SizeLimit, "超过下载文件大小限制！"},
        {TFailureKind::WebPage, "下载地址返回的是网页，不是安装包!"},
        {TFailureKind::SizeMismatch, "下载文件与服务器上记录的大小不一致，请重试!"},
        {TFailureKind::DigestMismatch, "下载文件校验失败!"},
        {TFailureKind::PieceMismatch, "下载文件的分块校验失败!"},
        {TFailureKind::PackageInfo, "获取下载包信息失败!"},
        {FailureWith(TFailureKind::PackageInfo, "[404]Not Found"),
         "获取下载包信息失败:[404]Not Found"},
        {FailureWith(TFailureKind::NetworkRead, "timeout"), "从网络读取文件失败:timeout"},
        {FailureWith(TFailureKind::ChecksFailedEverywhere, " " + std::string(PieceMismatch)),
         "所有下载源的数据都未通过校验! 下载文件的分块校验失败!"},
        {FailureWith(TFailureKind::SendRequest, "[404]Not Found"), "发送请求失败:[404]Not Found"},
        {{TFailureKind::FileInUse, FileInUseText("/d/T.exe")}, "[/d/T.exe]正在被另一个下载使用!"},
        {{TFailureKind::DeleteFailed, DeleteFailedPrefix("/d/T.exe")}, "删除[/d/T.exe]文件失败:"},
        {{TFailureKind::RenameFailed, RenameFailedPrefix("/d/T.tmp")}, "重命名[/d/T.tmp]文件失败:"},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(c.Failure.Text, c.Text);
    }
}

} // namespace

} // namespace corvina
