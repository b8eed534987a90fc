// The application object, the message service and the hour-glass scope.
#include "vcl/Application.h"
#include "vcl/Cursor.h"
#include "vcl/Dialogs.h"
#include "vcl/InputQuery.h"
#include "support/LayoutWalker.h"

#include <QApplication>
#include <QDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QTimer>
#include <QPushButton>
#include <QtTest/QTest>
#include <QPointer>
#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Stands in for the real boxes: each request is copied into Shown and the call returns at once
// with Answer, so tests can read afterwards what the user would have seen. The service is
// installed by pointer, so a test must take it out before its Recorder goes out of scope.
class Recorder : public TMessageService {
  public:
    std::vector<TMessageRequest> Shown;
    // "No" differs from the first button of a yes/no box, so getting it back proves that the
    // result came from the service.
    TModalResult Answer = mrNo;
    TModalResult Show(const TMessageRequest& r) override {
        Shown.push_back(r);
        return Answer;
    }
};

TEST(Vcl, MessageBoxesGoThroughTheService) {
    Recorder rec;
    ASSERT_EQ(SetMessageService(&rec), nullptr);
    QWidget owner;
    // The last byte is outside ASCII and not valid UTF-8 by itself; the text must reach the
    // service byte for byte.
    EXPECT_EQ(MessageBox(&owner, "Text \xe9", "Caption", mtWarning, mbYesNo), mrNo);
    const struct {
        TMsgDlgType kind;
        const char* caption;
    } kinds[] = {
        {mtWarning, "Warning"}, {mtError, "Error"}, {mtInformation, "Information"}, {mtConfirmation, "Confirm"}};
    // No caption is passed here, so the one recorded has to be derived from the kind.
    for (const auto& k : kinds) MessageDlg("m", k.kind, mbOK);
    ASSERT_EQ(rec.Shown.size(), 5u);
    EXPECT_EQ(rec.Shown[0].Owner, &owner);
    EXPECT_EQ(rec.Shown[0].Text, "Text \xe9");
    EXPECT_EQ(rec.Shown[0].Buttons, mbYesNo);
    // Entry 0 is the MessageBox call above, so kind i is found at i + 1, which makes five entries
    // in all.
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(rec.Shown[i + 1].Kind, kinds[i].kind);
        EXPECT_EQ(rec.Shown[i + 1].Caption, kinds[i].caption);
    }
    // Returns the recorder as the service being replaced, and detaches it before it is destroyed.
    EXPECT_EQ(SetMessageService(nullptr), &rec);
}

// Works only while no other service is installed, which is why the tests here that install a
// recorder take it out again.
TEST(Vcl, DefaultServiceNeverWaitsOffscreen) {
    // No one can answer a box on the offscreen platform: the default button.
    EXPECT_EQ(MessageBox(nullptr, "t", "c", mtConfirmation, mbYesNoCancel), mrYes);
    EXPECT_EQ(MessageBox(nullptr, "t", "c", mtConfirmation, mbOKCancel), mrOk);
    EXPECT_EQ(MessageDlg("t", mtError), mrOk);
}

TEST(Vcl, ApplicationOwnsWindowsAndChecksHandles) {
    // A QPointer turns null when its widget is destroyed, so it can be asked after the application
    // has gone.
    QPointer<QWidget> kept, freedEarly;
    {
        TApplication app;
        kept = new QWidget;
        freedEarly = new QWidget;
        app.Own(kept);
        app.Own(freedEarly);
        // Destroyed ahead of its owner: the application must notice this and not delete the widget
        // a second time when it ends.
        delete freedEarly.data();

        QWidget owner;
        app.SetHandle(static_cast<void*>(&owner));
        EXPECT_EQ(app.Handle(), &owner);
        int notAWidget = 0;
        // An address that belongs to no widget must give a null handle instead of being treated as
        // one.
        app.SetHandle(static_cast<void*>(&notAWidget));
        EXPECT_EQ(app.Handle(), nullptr);
        // owner is declared after app and so is destroyed first; app then ends while its handle
        // still names a widget that is gone.
        app.SetHandle(static_cast<void*>(&owner));
        app.SetHelpFile("x.hlp");
        EXPECT_EQ(app.HelpFile(), "x.hlp");
    }
    EXPECT_TRUE(kept.isNull());
}

TEST(Vcl, ApplicationHandlesExceptionWithErrorBox) {
    Recorder rec;
    SetMessageService(&rec);
    try {
        throw std::runtime_error("escaped");
    } catch (...) {
        // Takes no argument, so it has to be called inside the catch block, while the exception is
        // still the current one.
        Application().HandleException();
    }
    ASSERT_EQ(rec.Shown.size(), 1u);
    EXPECT_EQ(rec.Shown[0].Text, "escaped");
    EXPECT_EQ(rec.Shown[0].Kind, mtError);
    // No title is set at this point, so the caption falls back to Qt's application name.
    EXPECT_EQ(rec.Shown[0].Caption, QCoreApplication::applicationName().toStdString());

    // A failed command of a window: the box stands over that window, with
    // the application's title, and the window stays.
    QWidget window;
    Application().SetTitle("Quorvane");
    GuardHandler(&window, [] { throw std::runtime_error("command failed"); });
    // The application object is shared by the tests, so the title is emptied again once the box
    // has been recorded.
    Application().SetTitle("");
    SetMessageService(nullptr);
    ASSERT_EQ(rec.Shown.size(), 2u);
    EXPECT_EQ(rec.Shown[1].Text, "command failed");
    EXPECT_EQ(rec.Shown[1].Caption, "Quorvane");
    EXPECT_EQ(rec.Shown[1].Owner, &window);
    EXPECT_EQ(rec.Shown[1].Kind, mtError);
}

// Offers the handler shapes a connection must accept: one that throws, one that takes the signal's
// text and one that takes nothing although the signal carries an argument.
struct TGuardedWindow : QWidget {
    std::vector<QString> Seen;
    int Plain = 0;
    void Fail() { throw std::runtime_error("slot failed"); }
    void Took(const QString& Text) { Seen.push_back(Text); }
    void NoArgs() { ++Plain; }
};

TEST(Vcl, ConnectedSlotsRunInsideTheGuard) {
    Recorder rec;
    SetMessageService(&rec);
    auto* window = new TGuardedWindow;
    QLineEdit sender;
    ConnectGuarded(&sender, &QLineEdit::textChanged, window, &TGuardedWindow::Took);
    ConnectGuarded(&sender, &QLineEdit::textChanged, window, &TGuardedWindow::NoArgs);
    // Qt calls slots in the order they were connected. This one throws ahead of the lambdas below,
    // so their running shows that a failure does not stop the remaining handlers.
    ConnectGuarded(&sender, &QLineEdit::textChanged, window, &TGuardedWindow::Fail);
    int lambdas = 0;
    ConnectGuarded(&sender, &QLineEdit::textChanged, window, [&](const QString& t) { lambdas += t.size(); });
    // An int has no what(), so this takes the guard's path for unknown exceptions.
    ConnectGuarded(&sender, &QLineEdit::textChanged, window, [&] { throw 42; });  // not a std::exception
    // A handler takes the signal's leading arguments, as a plain slot does.
    int oldPos = -1;
    ConnectGuarded(&sender, &QLineEdit::cursorPositionChanged, window, [&](int Old) { oldPos = Old; });
    sender.setText("abc");
    EXPECT_EQ(window->Seen, std::vector<QString>{"abc"});
    EXPECT_EQ(window->Plain, 1);
    EXPECT_EQ(lambdas, 3);
    sender.setCursorPosition(1);
    // setText left the cursor at the end of "abc", position 3, so moving it to 1 reports 3 as the
    // old position.
    EXPECT_EQ(oldPos, 3);
    // Both failures reach the application's box over the window; the
    // process and the window go on.
    ASSERT_EQ(rec.Shown.size(), 2u);
    EXPECT_EQ(rec.Shown[0].Text, "slot failed");
    EXPECT_EQ(rec.Shown[0].Owner, window);
    EXPECT_EQ(rec.Shown[1].Owner, window);
    EXPECT_EQ(rec.Shown[1].Kind, mtError);

    // The connections end with the window.
    delete window;
    // Would call all the text handlers again if a connection had outlived the window; lambdas
    // would then grow from 3 to 8.
    sender.setText("after");
    EXPECT_EQ(lambdas, 3);
    EXPECT_EQ(rec.Shown.size(), 2u);
    SetMessageService(nullptr);
}

// Runs three windows: a dialog with a default button, a dialog without one and a plain window
// without one.
TEST(Vcl, EnterPressesTheFocusedButtonElseTheDefault) {
    Application().PressFocusedButtonOnEnter();
    Application().PressFocusedButtonOnEnter();  // a second call adds no second click
    struct TCase {
        bool dialog;
        bool hasDefault;
    } cases[] = {{true, true}, {true, false}, {false, false}};
    for (auto c : cases) {
        std::unique_ptr<QWidget> window(c.dialog ? new QDialog : new QWidget);
        auto* field = new QLineEdit(window.get());
        auto* first = new QPushButton("First", window.get());
        auto* second = new QPushButton("Second", window.get());
        // Buttons as the windows make them: no auto-default.
        first->setAutoDefault(false);
        // With auto-default on, Qt's dialogs press such buttons on Enter by themselves, and the
        // clicks would no longer show what the application adds.
        second->setAutoDefault(false);
        if (c.hasDefault) first->setDefault(true);
        std::vector<std::string> clicks;
        QObject::connect(first, &QPushButton::clicked, [&] { clicks.push_back("first"); });
        QObject::connect(second, &QPushButton::clicked, [&] { clicks.push_back("second"); });
        window->show();
        QTest::keyClick(second, Qt::Key_Return);
        // The keypad's Enter is a key code of its own, apart from Return, so both are tried.
        QTest::keyClick(first, Qt::Key_Enter, Qt::KeypadModifier);
        QTest::keyClick(field, Qt::Key_Return);
        // Enter on a focused button clicks that button alone, even where another is the default.
        // With a default the list is second, first, first; without one, Enter in the field adds
        // nothing.
        std::vector<std::string> expected{"second", "first"};
        if (c.hasDefault) expected.push_back("first");  // Enter in a field: the default button alone
        EXPECT_EQ(clicks, expected) << c.dialog << c.hasDefault;
    }
}

// The input box is wide enough for its title and shows every text whole.
TEST(Vcl, InputBoxFitsItsTitle) {
    // Starts with an entry, so the test fails if the timer finds no input box to measure.
    std::vector<std::string> problems{"not shown"};
    // Queued before the call because InputQuery blocks until the box closes; the timer fires
    // inside the box's own event loop.
    QTimer::singleShot(0, [&] {
        if (auto* d = qobject_cast<QInputDialog*>(QApplication::activeModalWidget())) {
            problems = qvtest::LayoutProblems(d);
            d->reject();
        }
    });
    std::string value = "12";
    // The timer rejects the box, so the query reports false and must leave value as it was.
    EXPECT_FALSE(InputQuery("Go to Line Number", "Enter Line Number (1 to 120 )", value));
    EXPECT_EQ(value, "12");
    EXPECT_TRUE(problems.empty()) << ::testing::PrintToString(problems);
}

TEST(Vcl, HourGlassRestoresWhatItFound) {
    ASSERT_EQ(ScreenCursor(), crDefault);
    {
        THourGlass outer;
        EXPECT_EQ(ScreenCursor(), crHourGlass);
        {
            THourGlass inner;
            EXPECT_EQ(ScreenCursor(), crHourGlass);
        }
        // The inner scope found an hour-glass and puts that back, so the cursor changes to the
        // default only when the outer one ends.
        EXPECT_EQ(ScreenCursor(), crHourGlass);
    }
    EXPECT_EQ(ScreenCursor(), crDefault);
    // Qt keeps override cursors on a stack; null shows that none was left behind.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    try {
        THourGlass scope;
        // Leaves the scope by an exception: unwinding destroys it before the handler runs, which
        // is what restores the cursor.
        throw 1;
    } catch (int) {
    }
    EXPECT_EQ(ScreenCursor(), crDefault);
}

}  // namespace
