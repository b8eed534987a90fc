// Popup help: where the text comes from (own lines, the message table by
// language, type-256 resources with their four width digits, nothing for a
// missing id), the box's size, place, drop shadow and dismissal, and the
// whole path from the focused control, reading this program's own image.
#include "PopHelp.h"
#include "PopHelpW.h"

#include "rtl/SysUtils.h"
#include "vcl/Controls.h"
#include "winapi/ModuleResources.h"

#include "support/VersionFixtures.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTimer>
#include <QtTest/QTest>

#include <fstream>

#include <gtest/gtest.h>

using namespace qvtest;

namespace {

const std::string kLong =
    "This help text is long enough to need several lines at one hundred and fifty pixels of width.";

// A resource file made by the resource compiler: popup texts and message
// tables in the neutral language and in German.
std::string ResourceFile() {
    static std::string file;
    if (!file.empty()) return file;
    const std::string dir = WorkDir() + "/pophelp";
    RunTool({"mkdir", "-p", dir});
    WriteBytes(dir + "/neutral.bin", MessageTable(40001, {"Neutral help%n", "With %1 and 100%% done%0 cut"}));
    WriteBytes(dir + "/german.bin", MessageTable(40001, {"Deutsche Hilfe\r\n"}));
    std::ofstream(dir + "/p.rc") << "40 256 { \"0300Hello\\0\" }\n"
                                 << "40000 256 { \"0150" << kLong << "\\r\\n\\0\" }\n"
                                 << "41 256 { \"0000Two\\r\\nlines\\0\" }\n"
                                 << "42 256 { \"12ab oops\\0\" }\n"
                                 << "43 256 { \"0007\\0\" }\n"
                                 << "LANGUAGE 0, 0\n1 11 \"" << dir << "/neutral.bin\"\n"
                                 << "LANGUAGE 7, 1\n1 11 \"" << dir << "/german.bin\"\n";
    if (RunTool({"llvm-rc-14", "/no-preprocess", "/FO", dir + "/p.res", "--", dir + "/p.rc"}) != 0) return {};
    file = dir + "/p.res";
    return file;
}

struct PopHelp : ::testing::Test {
    TPopupHelp help;
    void SetUp() override {
        ASSERT_FALSE(ResourceFile().empty()) << "llvm-rc-14 failed";
        help.SetModule(ResourceFile());
    }
    std::pair<std::string, int> Choose(int number) {
        std::string text = "unset";
        int width = -1;
        if (!help.ChooseText(number, text, width)) return {"<nothing>", width};
        return {text, width};
    }
};

TEST_F(PopHelp, TextsOfType256WithTheirWidthDigits) {
    EXPECT_EQ(Choose(40), std::make_pair(std::string("Hello"), 300));
    // 40000 without Messages is a resource; one trailing CR LF goes.
    EXPECT_EQ(Choose(40000), std::make_pair(kLong, 150));
    EXPECT_EQ(Choose(41), std::make_pair(std::string("Two\r\nlines"), 0));
    EXPECT_EQ(Choose(43), std::make_pair(std::string(), 7));
    EXPECT_EQ(Choose(99).first, "<nothing>");
    EXPECT_EQ(Choose(70000).first, "<nothing>");
    EXPECT_THROW(Choose(42), EConvertError);
    help.SetModule(WorkDir() + "/no such file");
    EXPECT_EQ(Choose(40).first, "<nothing>");
}

TEST_F(PopHelp, OwnLinesComeFirstWithoutATrailingEmptyLine) {
    help.Lines.Add("First line");
    help.Lines.Add("Second line");
    help.MaxWidth = 222;
    EXPECT_EQ(Choose(40), std::make_pair(std::string("First line\r\nSecond line"), 222));
    EXPECT_EQ(Choose(99), std::make_pair(std::string("First line\r\nSecond line"), 222));
}

TEST_F(PopHelp, MessageTableTextsByLanguageAboveNumber39999) {
    help.Messages = true;
    help.MaxWidth = 250;
    EXPECT_EQ(Choose(40001), std::make_pair(std::string("Neutral help"), 250));
    EXPECT_EQ(Choose(40002), std::make_pair(std::string("With %1 and 100% done"), 250));
    EXPECT_EQ(Choose(40000), std::make_pair(std::string(), 250));      // no such message: empty
    EXPECT_EQ(Choose(40), std::make_pair(std::string("Hello"), 300));  // below 40000: resources
    help.Language = 0x407;
    EXPECT_EQ(Choose(40001).first, "Deutsche Hilfe");
    help.Language = 0x40C;  // no French table
    EXPECT_EQ(Choose(40001).first, "");
    std::string text = "x";
    help.Language = 0;
    help.MessageText(40002, text);
    EXPECT_EQ(text, "With %1 and 100% done");
    help.MessageText(1, text);
    EXPECT_EQ(text, "");
}

TEST(HelpBox, WrapsAtTheWidthAndStaysOnTheScreen) {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    THelpWindow box;
    box.SetText(kLong);
    box.SetWrapWidth(150);
    box.SetAnchor(screen.x() + 300, screen.y() + 100);
    box.FitToText();
    const QFontMetrics fm(box.font());
    const QRect text =
        fm.boundingRect(QRect(1, 0, 149, 100000), Qt::TextWordWrap | Qt::TextExpandTabs, QString::fromStdString(kLong));
    EXPECT_EQ(box.width(), text.width() + 13);
    EXPECT_EQ(box.height(), text.height() + 13);
    EXPECT_LE(box.width(), 150 + 13);
    EXPECT_GT(box.height(), 3 * fm.height());
    EXPECT_EQ(box.x(), screen.x() + 300 - box.width() / 2);
    EXPECT_EQ(box.y(), screen.y() + 100);
    // Wider digits give a wider, lower box.
    const int narrow = box.width(), tall = box.height();
    box.SetWrapWidth(300);
    box.FitToText();
    EXPECT_GT(box.width(), narrow);
    EXPECT_LT(box.height(), tall);
    // At the right and bottom edges the box ends at the edge; at the left
    // and top it starts there.
    box.SetAnchor(screen.x() + screen.width() - 5, screen.y() + screen.height() - 5);
    box.FitToText();
    EXPECT_EQ(box.x() + box.width(), screen.x() + screen.width());
    EXPECT_EQ(box.y() + box.height(), screen.y() + screen.height());
    box.SetAnchor(screen.x() + 2, screen.y() - 50);
    box.FitToText();
    EXPECT_EQ(box.pos(), screen.topLeft());
    // Two lines and no more.
    box.SetText("One\r\nTwo");
    box.SetWrapWidth(0);
    box.FitToText();
    EXPECT_EQ(box.height(), fm.boundingRect(QRect(0, 0, 10000, 10000), Qt::TextExpandTabs, "One\nTwo").height() + 13);
}

TEST(HelpBox, PaintsItsColourTextFrameAndCheckeredShadow) {
    THelpWindow box;
    box.SetText("Hi");
    box.SetColour(0x00E8FFFF);
    box.SetWrapWidth(300);
    box.FitToText();
    QImage img(box.size(), QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    box.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    const int w = box.width(), h = box.height();
    EXPECT_EQ(QColor(img.pixel(0, 0)), QColor(Qt::black));
    EXPECT_EQ(QColor(img.pixel(w - 9, h - 9)), QColor(Qt::black));
    EXPECT_EQ(QColor(img.pixel(1, h - 10)), QColor(0xFF, 0xFF, 0xE8));  // $E8FFFF is blue E8
    EXPECT_EQ(qAlpha(img.pixel(w - 8, h - 9)), 0);                      // beside the box, not the shadow
    EXPECT_EQ(qAlpha(img.pixel(3, h - 3)), 0);                          // left of the bottom band
    EXPECT_EQ(qAlpha(img.pixel(w - 3, 3)), 0);                          // above the right band
    // Black where x + y is odd, the screen where it is even.
    for (auto [x0, y] : {std::pair{9, h - 4}, {w - 4, 9}, {w - 2, h - 2}}) {
        const int x = (x0 + y) % 2 ? x0 : x0 + 1;
        SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
        EXPECT_EQ(img.pixel(x, y), qRgba(0, 0, 0, 255));
        EXPECT_EQ(qAlpha(img.pixel(x - 1, y)), 0);
    }
}

// With the screen beneath taken as the backdrop, the shadow darkens it in
// the checker pattern and the corners show it unchanged: no solid black
// where the window system shows no translucency.
TEST(HelpBox, ShadowDarkensWhatLiesBeneath) {
    THelpWindow box;
    box.SetText("Hi");
    box.SetWrapWidth(300);
    box.FitToText();
    const QColor under(40, 160, 90);
    QPixmap backdrop(box.size());
    backdrop.fill(under);
    box.SetBackdrop(backdrop);
    QImage img(box.size(), QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    box.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    const int w = box.width(), h = box.height();
    EXPECT_EQ(QColor(img.pixel(w - 3, 3)), under);  // above the right band
    EXPECT_EQ(QColor(img.pixel(3, h - 3)), under);  // left of the bottom band
    int dark = 0, clear = 0;
    for (int y = h - 8; y < h; ++y)
        for (int x = 8; x < w; ++x) {
            const QColor c(img.pixel(x, y));
            ((x + y) & 1 ? dark : clear) += 1;
            EXPECT_EQ(c, (x + y) & 1 ? QColor(Qt::black) : under) << x << "," << y;
            if (HasFailure()) return;
        }
    EXPECT_GT(dark, 0);
    EXPECT_GT(clear, 0);
}

TEST(HelpBox, KeyClickAndHidingEndTheShowing) {
    for (int how = 0; how < 3; ++how) {
        THelpWindow box;
        int done = 0;
        box.OnDone = [&] { ++done; };
        box.SetText("x");
        box.show();
        EXPECT_TRUE(box.Showing());
        if (how == 0) QTest::keyClick(&box, Qt::Key_A);
        if (how == 1) QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(2, 2));
        if (how == 2) box.hide();  // another window took over
        EXPECT_FALSE(box.Showing()) << how;
        box.hide();
        EXPECT_EQ(done, 1) << how;
    }
}

// The whole path, with this program's own resource image as the module.
TEST(PopupHelpShow, FocusedControlGetsItsTextUnderItUntilAKey) {
    TPopupHelp help;
    EXPECT_EQ(help.Module(), winapi::ThisModuleFile());
    QWidget form;
    form.setGeometry(100, 100, 300, 200);
    auto* edit = new QLineEdit(&form);
    edit->setGeometry(20, 30, 120, 24);
    SetHelpContextOf(edit, 77);
    auto* label = new QLabel("label", &form);
    label->setGeometry(20, 80, 60, 20);
    SetTagOf(label, 77);
    SetHelpContextOf(label, 5);  // a graphic control's number is its Tag
    form.show();
    QApplication::setActiveWindow(&form);
    edit->setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    ASSERT_EQ(QApplication::focusWidget(), edit);

    std::string seen;
    QRect where;
    QTimer::singleShot(0, [&] {
        THelpWindow* box = help.Window();
        if (!box) return;
        seen = box->Text();
        where = box->geometry();
        EXPECT_EQ(box->WrapWidth(), 200);
        QTest::keyClick(box, Qt::Key_Escape);
    });
    help.ShowForActiveControl();
    EXPECT_EQ(seen, "Text of the test program");
    EXPECT_EQ(help.HelpNumber(), 77);
    const QPoint anchor = edit->mapToGlobal(QPoint(60, 24));
    EXPECT_EQ(where.top(), anchor.y());
    EXPECT_EQ(where.left(), anchor.x() - where.width() / 2);
    EXPECT_EQ(help.Window(), nullptr);  // freed

    seen.clear();
    QTimer::singleShot(0, [&] {
        if (THelpWindow* box = help.Window()) {
            seen = box->Text();
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(3, 3));
        }
    });
    help.SetControl(label, 10, 10);
    help.ShowForControl();
    EXPECT_EQ(help.HelpNumber(), 77);
    EXPECT_EQ(seen, "Text of the test program");

    // Number 0 shows nothing and does not wait.
    SetHelpContextOf(edit, 0);
    seen = "none";
    QTimer::singleShot(0, [&] {
        if (help.Window()) {
            seen = "shown";
            help.Window()->hide();
        }
    });
    help.ShowForActiveControl();
    QApplication::processEvents();
    EXPECT_EQ(seen, "none");
    EXPECT_EQ(help.HelpNumber(), 0);
}

}  // namespace
