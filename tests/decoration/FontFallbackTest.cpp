// On a desktop without CJK fonts (fontconfig sees DejaVu only) the embedded subset stands in, so
// that the program's fixed texts read correctly instead of as empty boxes.
#include "decoration/Fonts.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QList>
#include <QString>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace corvina {

namespace {

TEST(FontFallback, EmbeddedSubsetCoversTheFixedTexts) {
    ASSERT_FALSE(QFontDatabase::hasFamily(QString::fromLatin1(decoration::StandInFontFamily)))
        << "the test's font configuration must not offer the CJK font";
    const QFont before(QStringLiteral("微软雅黑"), 13);
    EXPECT_FALSE(QFontMetrics(before).inFontUcs4(U'确'));

    ASSERT_TRUE(decoration::InstallFontFallback());
    EXPECT_TRUE(decoration::InstallFontFallback()) << "once per process, the same answer";
    const QFont font(QStringLiteral("微软雅黑"), 13);
    const QFontMetrics metrics(font);
    const std::vector<const char*> texts = {
        "确定(&O)",
        "取消",
        "正在下载(37%)",
        "速度：1.50MB/s    剩余时间：00:02:05",
        "当前下载还没有完成，如果关闭软件，需要重新下载，确定关闭软件吗？",
        "网络异常，请检查网络后重试！",
        "无法自动打开下载的文件。",
        "安装包已保存在：/home/user/Downloads/Corvina/x.exe",
        "日志路径错误，日志类对象不能被创建",
    };
    for (const char* text : texts) {
        const QList<uint> codes = QString::fromUtf8(text).toUcs4();
        for (const uint c : codes) {
            EXPECT_TRUE(metrics.inFontUcs4(c)) << text << " U+" << std::hex << c;
        }
    }
}

} // namespace

} // namespace corvina
