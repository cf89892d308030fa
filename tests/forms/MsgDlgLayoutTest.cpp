// The message dialog's size rules, measured with the label's real font, and its controls per kind.

#include "decoration/Fonts.h"
#include "decoration/artwork/Artwork.h"
#include "decoration/f_BrelImageButton.h"
#include "forms/ModalSpeedButton.h"
#include "forms/Picture.h"
#include "forms/f_MsgDlgBox.h"
#include "tests/forms/DialogTestSupport.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <QTextEdit>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <string>

namespace corvina {

namespace {

int MessageWidth(const QFont& font, const QString& msg) {
    return QFontMetrics(font).horizontalAdvance(msg + QStringLiteral("  "));
}

QFont LabelFont() {
    Tfrm_MsgDlg dialog;
    return Control<QLabel>(&dialog, "lblMsg")->font();
}

// A message of Chinese characters and a few Latin letters whose one-line width with the two
// trailing spaces is exactly `target` in the label's font.
std::optional<std::string> MessageOfWidth(const QFont& font, int target) {
    for (int cjk = target / 15; cjk >= 0; --cjk) {
        for (int i = 0; i <= 12; ++i) {
            for (int a = 0; a <= 4; ++a) {
                for (int w = 0; w <= 3; ++w) {
                    const QString msg = QString(cjk, QChar(0x4E2D)) + QString(i, QLatin1Char('i')) +
                                        QString(a, QLatin1Char('a')) + QString(w, QLatin1Char('W'));
                    if (MessageWidth(font, msg) == target) {
                        return msg.toStdString();
                    }
                }
            }
        }
    }
    return std::nullopt;
}

struct TWidthCase {
    int Width; // measured one-line width of the message with its trailing spaces
    int DialogWidth;
    int LabelHeight;
    int DialogHeight;
};

std::ostream& operator<<(std::ostream& os, const TWidthCase& c) {
    return os << "w " << c.Width;
}

class MsgDlgWidth : public testing::TestWithParam<TWidthCase> {};

TEST_P(MsgDlgWidth, FollowsTheMeasuredMessage) {
    const TWidthCase& c = GetParam();
    const std::optional<std::string> msg = MessageOfWidth(LabelFont(), c.Width);
    ASSERT_TRUE(msg.has_value()) << "no message measures " << c.Width;
    Tfrm_MsgDlg dialog;
    dialog.Prepare(mkNotice, *msg, "", false, "");
    auto* label = Control<QLabel>(&dialog, "lblMsg");
    EXPECT_EQ(MessageWidth(label->font(), QString::fromStdString(*msg)), c.Width);
    EXPECT_EQ(dialog.width(), c.DialogWidth);
    EXPECT_EQ(label->height(), c.LabelHeight);
    EXPECT_EQ(dialog.height(), c.DialogHeight);
    EXPECT_EQ(label->pos(), QPoint(67, 14));
    EXPECT_EQ(label->wordWrap(), c.Width > 413);
    EXPECT_EQ(label->width(), c.Width > 413 ? 413 : c.Width);
}

INSTANTIATE_TEST_SUITE_P(
    Thresholds, MsgDlgWidth,
    testing::Values(TWidthCase{100, 300, 20, 183}, // short: the start width
                    TWidthCase{213, 300, 20, 183}, // the last width that fits
                    TWidthCase{214, 301, 20, 183}, // 87 + w from here
                    TWidthCase{300, 387, 20, 183},
                    TWidthCase{413, 500, 20, 183}, // the widest single line
                    TWidthCase{414, 500, 40, 183}, // wraps into two lines
                    TWidthCase{826, 500, 40, 183}, // still two
                    TWidthCase{827, 500, 60, 187}, // three lines: 14 + 60 + 10 = 84, four more
                    TWidthCase{1200, 500, 60, 187},
                    TWidthCase{1240, 500, 80, 207})); // every further line adds 20

// Text that does not fill every line to the last pixel needs more lines than the width alone
// says; the label keeps room for all of them.
TEST(MsgDlgWidth, ChineseTextKeepsItsLastLine) {
    // 27 characters of 15 pixels fill a line of 413 to 405: three lines hold 81 of them.
    const QString msg(82, QChar(0x4E2D));
    ASSERT_LE(MessageWidth(LabelFont(), msg), 3 * 413);
    Tfrm_MsgDlg dialog;
    dialog.Prepare(mkNotice, msg.toStdString(), "", false, "");
    EXPECT_EQ(Control<QLabel>(&dialog, "lblMsg")->height(), 80);
    EXPECT_EQ(dialog.size(), QSize(500, 207));
}

TEST(MsgDlgWidth, WordWrappedTextKeepsEveryLine) {
    const QString word(33, QLatin1Char('a'));
    const QString msg = word + QLatin1Char(' ') + word + QLatin1Char(' ') + word;
    const QFont font = LabelFont();
    ASSERT_LE(MessageWidth(font, msg), 826); // two lines by width
    ASSERT_GT(QFontMetrics(font).horizontalAdvance(word + QLatin1Char(' ') + word), 413);
    Tfrm_MsgDlg dialog;
    dialog.Prepare(mkNotice, msg.toStdString(), "", false, "");
    EXPECT_EQ(Control<QLabel>(&dialog, "lblMsg")->height(), 60);
    EXPECT_EQ(dialog.size(), QSize(500, 187));
}

TEST(MsgDlgLayout, OneLineNoticeIsThreeHundredByOneEightyThreeAndCentred) {
    Tfrm_MsgDlg dialog;
    dialog.Prepare(mkNotice, "下载完成", "", false, "");
    EXPECT_EQ(dialog.size(), QSize(300, 183));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(dialog.pos(), QPoint(screen.left() + (screen.width() - 300) / 2,
                                   screen.top() + (screen.height() - 183) / 2));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("提示信息"));
    EXPECT_TRUE(dialog.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(dialog.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(dialog.windowFlags() & Qt::WindowType_Mask, Qt::Tool);
    // The white body leaves a one-pixel frame on every side.
    EXPECT_EQ(Control<QWidget>(&dialog, "pnl_body")->geometry(), QRect(1, 1, 298, 181));
    EXPECT_EQ(Control<QWidget>(&dialog, "pnlButton")->geometry(), QRect(0, 181 - 46, 298, 46));
    EXPECT_EQ(Control<QWidget>(&dialog, "pnlMsg")->geometry(), QRect(0, 35, 298, 102));
    EXPECT_EQ(Control<QWidget>(&dialog, "Image2")->geometry(), QRect(269, 4, 26, 26));
    auto* shadow = dialog.findChild<TFormShadow*>();
    ASSERT_NE(shadow, nullptr);
    EXPECT_EQ(shadow->OwnerForm(), &dialog);
}

// The widths above are measured in the font the label really draws with.
TEST(MsgDlgLayout, MessageLabelDrawsInTheStandInFont) {
    const QFont font = LabelFont();
    EXPECT_EQ(font.pixelSize(), 15);
    EXPECT_EQ(QFontInfo(font).family(), QString::fromLatin1(decoration::StandInFontFamily));
}

// The close cross shows its orange-red square while the mouse is on it, and loses it over the
// title band or when the mouse leaves it.
TEST(MsgDlgLayout, CloseCrossLightsUpUnderTheMouse) {
    Tfrm_MsgDlg dialog;
    dialog.Prepare(mkNotice, "消息", "", false, "");
    dialog.show();
    auto* cross = Control<TPNGImageButtonEx>(&dialog, "Image2");
    auto* band = Control<TPicture>(&dialog, "Image1");
    // The face the cross shows (before its first paint: the normal one, which that paint picks).
    auto shown = [cross] {
        const TPNGObject* face = cross->CurrentPng();
        return (face == nullptr ? cross->PngImg() : *face).ToImage();
    };
    auto drawing = [](const char* path) {
        return QImage(QString::fromLatin1(path))
            .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    };
    const QImage normal = drawing(decoration::MsgCloseNormal);
    const QImage hot = drawing(decoration::MsgCloseHover);
    ASSERT_NE(normal, hot);
    EXPECT_EQ(shown(), normal);
    // The mouse comes into the dialog over its title band, as a real one crosses the edge first.
    QTest::mouseMove(band, QPoint(100, 20));
    EXPECT_EQ(shown(), normal);
    QTest::mouseMove(cross, QPoint(13, 13));
    EXPECT_EQ(shown(), hot);
    QTest::mouseMove(band, QPoint(100, 20));
    EXPECT_EQ(shown(), normal);
    QTest::mouseMove(cross, QPoint(13, 13));
    QTest::mouseMove(&dialog, QPoint(dialog.width() - 1, 2)); // out through the frame
    EXPECT_EQ(shown(), normal);
}

struct TKindLook {
    int Kind;
    const char* Title;
    const char* Icon; // nullptr: none
    const char* Left;
    const char* Center;
    const char* Right;
};

std::ostream& operator<<(std::ostream& os, const TKindLook& k) {
    return os << "kind " << k.Kind;
}

class MsgDlgKinds : public testing::TestWithParam<TKindLook> {};

TEST_P(MsgDlgKinds, TitleIconAndButtons) {
    const TKindLook& k = GetParam();
    Tfrm_MsgDlg dialog;
    dialog.Prepare(static_cast<TMsgKind>(k.Kind), "消息", "", false, "");
    dialog.show();
    EXPECT_EQ(Control<QLabel>(&dialog, "lblSysTitle")->text(), QString::fromUtf8(k.Title));
    EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8(k.Title));
    for (const char* icon : {"imgInfo", "imgError", "imgWarn", "imgConfirm"}) {
        auto* picture = Control<TPicture>(&dialog, icon);
        EXPECT_EQ(picture->isVisible(), k.Icon != nullptr && std::string(icon) == k.Icon) << icon;
        EXPECT_EQ(picture->geometry(), QRect(11, 4, 48, 48));
    }
    // Buttons end 16 pixels before the window's right edge (14 in the bar), 8 pixels apart.
    int right = dialog.width() - 16;
    const std::pair<const char*, const char*> buttons[] = {
        {"sBtnRight", k.Right}, {"sBtnCenter", k.Center}, {"sBtnLeft", k.Left}};
    for (const auto& [name, caption] : buttons) {
        auto* button = Control<TModalSpeedButton>(&dialog, name);
        EXPECT_EQ(button->isVisible(), caption != nullptr) << name;
        if (caption != nullptr) {
            EXPECT_EQ(button->Caption(), QString::fromUtf8(caption)) << name;
            EXPECT_EQ(button->geometry(), QRect(right - 67, 8, 67, 30)) << name;
            right -= 67 + 8;
        }
    }
    EXPECT_FALSE(Control<TModalSpeedButton>(&dialog, "sBtnDetail")->isVisible());
}

INSTANTIATE_TEST_SUITE_P(
    AllKinds, MsgDlgKinds,
    testing::Values(TKindLook{0, "提示信息", "imgInfo", "确定(&O)", nullptr, nullptr},
                    TKindLook{1, "错误信息", "imgError", "确定(&O)", nullptr, nullptr},
                    TKindLook{2, "警告信息", "imgWarn", "确定(&O)", nullptr, nullptr},
                    TKindLook{3, "确认信息", "imgConfirm", "确定(&O)", nullptr, "取消"},
                    TKindLook{4, "确认信息", "imgConfirm", "是(&Y)", "否(&N)", "取消"},
                    TKindLook{5, "确认信息", "imgConfirm", "是(&Y)", nullptr, "否(&N)"},
                    TKindLook{6, "确认信息", "imgConfirm", "是(&Y)", nullptr, "否(&N)"},
                    TKindLook{7, "标题", nullptr, nullptr, nullptr, nullptr},
                    TKindLook{200, "标题", nullptr, nullptr, nullptr, nullptr}));

TEST(MsgDlgDetail, BlankDetailGivesNoDetailButton) {
    Tfrm_MsgDlg dialog;
    dialog.Prepare(mkNotice, "消息", " \r\n\t ", false, "");
    EXPECT_FALSE(dialog.HasDetail());
    EXPECT_TRUE(Control<TModalSpeedButton>(&dialog, "sBtnDetail")->isHidden());
}

TEST(MsgDlgDetail, ToggleAddsAndRemovesOneHundredFiftyKeepingTheTopLeft) {
    const std::string detail = "  第一行\n第二行 ";
    Tfrm_MsgDlg dialog;
    dialog.Prepare(mkOkCancel, "消息", detail, false, "");
    dialog.show();
    auto* button = Control<TModalSpeedButton>(&dialog, "sBtnDetail");
    auto* panel = Control<QWidget>(&dialog, "pnlDetail");
    ASSERT_TRUE(button->isVisible());
    EXPECT_EQ(button->Caption(), QStringLiteral("显示详细信息"));
    // 8 pixels left of sBtnLeft.
    EXPECT_EQ(button->geometry(),
              QRect(Control<QWidget>(&dialog, "sBtnLeft")->x() - 8 - 80, 8, 80, 30));
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(Control<QTextEdit>(&dialog, "moInfo")->toPlainText().toStdString(), detail);

    const QPoint topLeft = dialog.pos();
    const QSize closed = dialog.size();
    ASSERT_EQ(closed, QSize(300, 183));
    for (int round = 0; round < 2; ++round) {
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_TRUE(panel->isVisible());
        EXPECT_EQ(dialog.size(), closed + QSize(0, 150));
        EXPECT_EQ(dialog.pos(), topLeft);
        // The white body is two pixels shorter than the window.
        EXPECT_EQ(panel->geometry(), QRect(0, 35 + 102, 298, 150 - 2));
        EXPECT_EQ(button->Caption(), QStringLiteral("隐藏详细信息"));
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_FALSE(panel->isVisible());
        EXPECT_EQ(dialog.size(), closed);
        EXPECT_EQ(dialog.pos(), topLeft);
        EXPECT_EQ(button->Caption(), QStringLiteral("显示详细信息"));
    }
}

// Yes, No, Cancel and the detail button do not fit into 300 pixels: the window widens so that the
// detail button keeps the bar's margin on the left instead of hanging off the edge.
TEST(MsgDlgDetail, FourButtonsWidenTheDialogToFit) {
    Tfrm_MsgDlg dialog;
    dialog.Prepare(mkYesNoCancel, "保存吗？", "细节", false, "");
    auto* detail = Control<QWidget>(&dialog, "sBtnDetail");
    EXPECT_EQ(detail->x(), 14);
    EXPECT_EQ(dialog.width(), 14 + 80 + 8 + 3 * 67 + 2 * 8 + 16);
    EXPECT_EQ(Control<QWidget>(&dialog, "sBtnRight")->geometry().right() + 1, dialog.width() - 16);
}

TEST(MsgDlgLayout, RemindRowSitsAtTheBottomOfTheMessagePanel) {
    Tfrm_MsgDlg dialog;
    dialog.Prepare(mkYesNoCancel, "保存吗？", "", false, "记住我的选择");
    dialog.show();
    auto* row = Control<QWidget>(&dialog, "pnlRemind");
    EXPECT_TRUE(row->isVisible());
    EXPECT_EQ(row->geometry(), QRect(0, 102 - 24, dialog.width() - 2, 24));
    EXPECT_EQ(Control<QWidget>(&dialog, "cbxRemind")->geometry(), QRect(56, 0, 17, 17));
    EXPECT_EQ(Control<QWidget>(&dialog, "lblRemind")->pos(), QPoint(72, 0));
    EXPECT_EQ(dialog.height(), 183);
}

// Tab order: the remind box, the detail text, the bar from left to right, the close cross.
TEST(MsgDlgLayout, TabWalksRemindDetailAndTheBarLeftToRight) {
    Tfrm_MsgDlg dialog;
    dialog.Prepare(mkYesNoCancel, "保存吗？", "细节", false, "记住我的选择");
    dialog.show();
    QuietShadow(&dialog);
    QApplication::setActiveWindow(&dialog);
    QTest::mouseClick(Control<QWidget>(&dialog, "sBtnDetail"), Qt::LeftButton); // open the text
    Control<QWidget>(&dialog, "cbxRemind")->setFocus();
    const char* order[] = {"moInfo",     "sBtnLeft", "sBtnCenter", "sBtnRight",
                           "sBtnDetail", "Image2",   "cbxRemind"};
    for (const char* name : order) {
        QTest::keyClick(dialog.windowHandle(), Qt::Key_Tab);
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_EQ(QApplication::focusWidget()->objectName().toStdString(), name);
    }
}

} // namespace

} // namespace corvina
