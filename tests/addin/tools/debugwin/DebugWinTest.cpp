// The debug window offscreen, with the fake host and an injected clock: log
// lines and their time stamps, messages sent by another process (qvdbgsend)
// while the window is shown and while it is hidden, the single-instance
// refusal of both entries, save, search and status, and the debug statement
// inserted through the host's editor objects, each released once.
#include "FakeHost.h"
#include "ToolEntries.h"
#include "DbWin.h"
#include "support/GuiTestHelpers.h"
#include "vcl/Dialogs.h"
#include "vcl/FileDialogs.h"
#include "vcl/FindDialog.h"
#include "vcl/LogEditor.h"
#include "winapi/CopyData.h"
#include "winapi/SystemTime.h"
#include "winapi/WindowDirectory.h"

#include <QApplication>
#include <QFontDialog>
#include <QScrollBar>
#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

class RecordingBoxes : public TMessageService {
  public:
    std::vector<TMessageRequest> Shown;
    TModalResult Show(const TMessageRequest& r) override {
        Shown.push_back(r);
        return mrOk;
    }
};

SYSTEMTIME At(int y, int mo, int d, int h, int mi, int s, int ms) {
    SYSTEMTIME t;
    t.wYear = y, t.wMonth = mo, t.wDay = d, t.wHour = h, t.wMinute = mi, t.wSecond = s, t.wMilliseconds = ms;
    return t;
}

// The host's editor over one text; each object counts its releases. The
// writer keeps what was copied and inserted and makes it the text when it
// is released, keeping the part not yet copied.
struct EditState {
    std::string Text;
    IdeEditPos Cursor;
    int Module = 0, Editor = 0, View = 0, Reader = 0, Writer = 0;
    int Reads = 0;
    std::vector<std::string> Calls;
};

class FakeReader : public IdeEditReader {
  public:
    explicit FakeReader(EditState* s) : S(s) {}
    int32_t Release() override { return ++S->Reader, 0; }
    int32_t GetText(int32_t offset, char* buf, int32_t count) override {
        ++S->Reads;
        if (offset < 0 || static_cast<size_t>(offset) >= S->Text.size()) return 0;
        const size_t n = std::min<size_t>(count, S->Text.size() - offset);
        std::memcpy(buf, S->Text.data() + offset, n);
        return static_cast<int32_t>(n);
    }
    EditState* S;
};

class FakeWriter : public IdeEditWriter {
  public:
    explicit FakeWriter(EditState* s) : S(s) {}
    int32_t Release() override {
        ++S->Writer;
        S->Text = Out + S->Text.substr(std::min(Pos, S->Text.size()));
        return 0;
    }
    bool CopyTo(int32_t offset) override {
        S->Calls.push_back("CopyTo " + std::to_string(offset));
        Out += S->Text.substr(Pos, offset - Pos);
        Pos = offset;
        return true;
    }
    bool Insert(const char* text) override {
        S->Calls.push_back("Insert");
        Out += text;
        return true;
    }
    EditState* S;
    std::string Out;
    size_t Pos = 0;
};

class FakeView : public IdeEditView {
  public:
    explicit FakeView(EditState* s) : S(s) {}
    int32_t Release() override { return ++S->View, 0; }
    IdeEditPos GetPos(int32_t) override { return S->Cursor; }
    void SetPos(int32_t, IdeEditPos) override {}
    EditState* S;
};

class FakeEditor : public IdeEditor {
  public:
    explicit FakeEditor(EditState* s) : S(s), V(s) {}
    int32_t Release() override { return ++S->Editor, 0; }
    IdeEditReader* CreateReader() override {
        Readers.push_back(std::make_unique<FakeReader>(S));
        return Readers.back().get();
    }
    IdeEditWriter* CreateWriter() override {
        Writers.push_back(std::make_unique<FakeWriter>(S));
        return Writers.back().get();
    }
    IdeEditView* GetView(int32_t) override { return &V; }
    EditState* S;
    FakeView V;
    std::vector<std::unique_ptr<FakeReader>> Readers;
    std::vector<std::unique_ptr<FakeWriter>> Writers;
};

class FakeModule : public IdeModule {
  public:
    explicit FakeModule(EditState* s) : S(s), E(s) {}
    int32_t Release() override { return ++S->Module, 0; }
    IdeEditor* GetEditor() override { return &E; }
    bool ShowSource() override { return true; }
    EditState* S;
    FakeEditor E;
};

class DebugHost : public fake::Host {
  public:
    EditState Edit;
    std::string Current = "C:\\PROJ\\UNIT1.PAS";
    bool Open = true, OpenWorks = true;
    std::vector<std::unique_ptr<FakeModule>> Modules;
    std::string GetCurrentFile() override { return Call("GetCurrentFile"), Current; }
    bool IsFileOpen(const std::string& f) override { return Call("IsFileOpen " + f), Open; }
    bool OpenFile(const std::string& f) override { return Call("OpenFile " + f), OpenWorks; }
    IdeModule* GetModule(const std::string& f) override {
        Call("GetModule " + f);
        Modules.push_back(std::make_unique<FakeModule>(&Edit));
        return Modules.back().get();
    }
};

fs::path WorkDir() { return fs::path(std::getenv("QV_TEST_WORK_DIR")); }

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Runs qvdbgsend with the arguments while the event loop serves the window.
int SendFromAnotherProcess(const QStringList& args, const QByteArray& input = {}) {
    QProcess p;
    p.start(QVDBGSEND, args);
    if (!input.isEmpty()) p.write(input);
    p.closeWriteChannel();
    while (p.state() != QProcess::NotRunning) {
        QApplication::processEvents();
        p.waitForFinished(5);
    }
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

struct DebugWindowTest : ::testing::Test {
    DebugHost host;
    RecordingBoxes boxes;
    TMessageService* oldBoxes = nullptr;

    void SetUp() override {
        oldBoxes = SetMessageService(&boxes);
        SetSystemTimeSource([] { return At(1996, 3, 4, 9, 5, 3, 7); });
    }
    void TearDown() override {
        if (TDbWinScrn* w = DebugWindow()) {
            w->ClearClick();
            w->close();
        }
        SetSystemTimeSource(nullptr);
        SetDebugWinFontDialog(nullptr);
        SetSaveDialogService(nullptr);
        SetMessageService(oldBoxes);
    }
    TDbWinScrn* Open() {
        ShowDebugWindow(&host);
        return DebugWindow();
    }
    std::vector<std::string> Texts() const {
        std::vector<std::string> v;
        for (auto& b : boxes.Shown) v.push_back(b.Text);
        return v;
    }
};

}  // namespace

TEST(DebugLogLine, DayMonthTwoDigitYearAndMilliseconds) {
    struct Case {
        SYSTEMTIME t;
        std::string text, line;
    } cases[] = {
        {At(1996, 3, 4, 9, 5, 3, 7), "hello", "04/03/96 @ 09:05:03.007 - hello"},
        {At(2001, 12, 31, 23, 59, 59, 999), "x", "31/12/01 @ 23:59:59.999 - x"},
        {At(2000, 1, 1, 0, 0, 0, 0), "", "01/01/00 @ 00:00:00.000 - "},
        {At(2026, 7, 15, 12, 30, 45, 120), "50% done: %s", "15/07/26 @ 12:30:45.120 - 50% done: %s"},
    };
    for (const Case& c : cases) EXPECT_EQ(DebugLogLine(c.t, c.text), c.line);
}

TEST_F(DebugWindowTest, MessagesFromAnotherProcessBecomeLinesAtTheEnd) {
    TDbWinScrn* w = Open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), "Debug Window");
    EXPECT_EQ(SendFromAnotherProcess({"first"}), 0);
    ASSERT_EQ(w->DbgText->Lines(), std::vector<std::string>{"04/03/96 @ 09:05:03.007 - first"});

    // The user moves the caret to the top and types: the next message still
    // lands on a new line at the end.
    QTextCursor c = w->DbgText->textCursor();
    c.movePosition(QTextCursor::Start);
    w->DbgText->setTextCursor(c);
    SetSystemTimeSource([] { return At(2001, 1, 2, 3, 4, 5, 60); });
    // UTF-8 in, code page 1252 in the log; an empty text still logs.
    EXPECT_EQ(SendFromAnotherProcess({"caf\xC3\xA9", ""}), 0);
    const std::vector<std::string> want = {"04/03/96 @ 09:05:03.007 - first", "02/01/01 @ 03:04:05.060 - caf\xE9",
                                           "02/01/01 @ 03:04:05.060 - "};
    EXPECT_EQ(w->DbgText->Lines(), want);
    EXPECT_EQ(w->StatusText(5), "3");
    EXPECT_EQ(w->StatusText(3), "3");

    // Standard input: one message per line.
    EXPECT_EQ(SendFromAnotherProcess({}, "a\r\nb\n"), 0);
    EXPECT_EQ(w->DbgText->LineCount(), 5);
    EXPECT_EQ(w->DbgText->Lines()[4], "02/01/01 @ 03:04:05.060 - b");

    // The text ends at its first NUL, and the sender is answered 1 once the
    // line is logged.
    const std::string id = w->WindowId();
    auto sent = std::async(std::launch::async, [id] {
        uint32_t answer = 0;
        return CopyData::SendCopyDataTo(id, "pre\0post"s, &answer) == CopyData::TSendResult::Answered ? answer : 0u;
    });
    while (sent.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) QApplication::processEvents();
    EXPECT_EQ(sent.get(), 1u);
    EXPECT_EQ(w->DbgText->Lines().back(), "02/01/01 @ 03:04:05.060 - pre");

    // Line breaks inside one message: one stamped line, breaks as blanks.
    const int lines = w->DbgText->LineCount();
    EXPECT_EQ(SendFromAnotherProcess({"cr\rlf\ncrlf\r\n01/01/01 @ 00:00:00.000 - forged"}), 0);
    EXPECT_EQ(w->DbgText->LineCount(), lines + 1);
    EXPECT_EQ(w->DbgText->Lines().back(), "02/01/01 @ 03:04:05.060 - cr lf crlf  01/01/01 @ 00:00:00.000 - forged");
}

// 200 senders at once (40 in the sanitizer build), 50 lines each: every line is logged once, each
// sender's lines in its order, and every sender reports success. They are
// started and waited for by another thread, so that the window's thread
// does nothing but serve them.
TEST_F(DebugWindowTest, ManySendersAtOnceLoseNothing) {
    TDbWinScrn* w = Open();
    ASSERT_NE(w, nullptr);
#ifdef QV_SANITIZED
    constexpr int kSenders = 40, kLines = 50;
#else
    constexpr int kSenders = 200, kLines = 50;
#endif
    std::vector<std::string> inputs;
    for (int s = 0; s < kSenders; ++s) {
        inputs.push_back((WorkDir() / ("sender" + std::to_string(s) + ".txt")).string());
        std::ofstream out(inputs.back());
        for (int i = 0; i < kLines; ++i) out << "s" << s << " l" << i << "\n";
    }
    std::vector<pid_t> pids(kSenders, -1);
    auto statuses = std::async(std::launch::async, [&] {
        std::vector<int> codes(kSenders, -1);
        char* argv[] = {const_cast<char*>(QVDBGSEND), nullptr};
        for (int s = 0; s < kSenders; ++s) {
            posix_spawn_file_actions_t fa;
            posix_spawn_file_actions_init(&fa);
            posix_spawn_file_actions_addopen(&fa, 0, inputs[s].c_str(), O_RDONLY, 0);
            posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
            posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
            if (posix_spawn(&pids[s], QVDBGSEND, &fa, nullptr, argv, environ) != 0) pids[s] = -1;
            posix_spawn_file_actions_destroy(&fa);
        }
        for (int s = 0; s < kSenders; ++s) {
            int status = 0;
            if (pids[s] > 0 && waitpid(pids[s], &status, 0) == pids[s] && WIFEXITED(status))
                codes[s] = WEXITSTATUS(status);
        }
        return codes;
    });
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    while (statuses.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
        if (std::chrono::steady_clock::now() > giveUp) {
            ADD_FAILURE() << "the senders did not finish";
            for (pid_t p : pids)
                if (p > 0) kill(p, SIGKILL);
        }
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    const std::vector<int> codes = statuses.get();
    for (int s = 0; s < kSenders; ++s) EXPECT_EQ(codes[s], 0) << "sender " << s;
    std::vector<std::vector<int>> seen(kSenders);
    for (const std::string& line : w->DbgText->Lines()) {
        int s = -1, i = -1;
        ASSERT_EQ(std::sscanf(line.c_str(), "04/03/96 @ 09:05:03.007 - s%d l%d", &s, &i), 2) << line;
        ASSERT_TRUE(s >= 0 && s < kSenders) << line;
        seen[s].push_back(i);
    }
    std::vector<int> want(kLines);
    for (int i = 0; i < kLines; ++i) want[i] = i;
    for (int s = 0; s < kSenders; ++s) EXPECT_EQ(seen[s], want) << "sender " << s;
}

TEST_F(DebugWindowTest, HiddenWindowLogsAndIsNoLongerActive) {
    TDbWinScrn* w = Open();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(WindowDirectory::FindWindow("TDbWinScrn", "Debug Window"s));
    w->ExitClick();
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(w->windowTitle().isEmpty());
    EXPECT_FALSE(WindowDirectory::FindWindow("TDbWinScrn", "Debug Window"s));
    EXPECT_TRUE(WindowDirectory::FindWindow("TDbWinScrn"));

    EXPECT_EQ(SendFromAnotherProcess({"while hidden"}), 0);
    // Opening it again from the menu shows the same window with the message.
    EXPECT_EQ(Open(), w);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), "Debug Window");
    EXPECT_EQ(w->DbgText->Lines(), std::vector<std::string>{"04/03/96 @ 09:05:03.007 - while hidden"});
    EXPECT_TRUE(boxes.Shown.empty());
}

TEST_F(DebugWindowTest, LinesGoToTheWindowOnScreenWhileTheHiddenOneWaits) {
    TDbWinScrn* hidden = Open();
    ASSERT_NE(hidden, nullptr);
    hidden->ExitClick();
    // A second debug window started on its own (as by "qvlaunch debugwin").
    std::vector<std::string> second;
    auto other = std::make_unique<WindowDirectory::TWindowRegistration>("TDbWinScrn", "Debug Window");
    auto rx = std::make_unique<CopyData::TCopyDataReceiver>(other->Id(), [&](std::string_view p) {
        second.push_back(CopyData::PayloadText(p));
        return 1u;
    });
    ASSERT_TRUE(rx->Listening());
    EXPECT_EQ(SendFromAnotherProcess({"seen"}), 0);
    EXPECT_EQ(SendFromAnotherProcess({}, "also seen\n"), 0);
    EXPECT_EQ(second, (std::vector<std::string>{"seen", "also seen"}));
    EXPECT_TRUE(hidden->DbgText->Lines().empty());
    // Without a window on screen the hidden one takes the lines again.
    rx.reset();
    other.reset();
    EXPECT_EQ(SendFromAnotherProcess({"kept"}), 0);
    EXPECT_EQ(hidden->DbgText->Lines(), std::vector<std::string>{"04/03/96 @ 09:05:03.007 - kept"});
}

TEST_F(DebugWindowTest, ALineLongerThanOneMessageArrivesWholeInPieces) {
    TDbWinScrn* w = Open();
    ASSERT_NE(w, nullptr);
    const size_t piece = CopyData::kMaxPayloadBytes - 1;
    std::string big;
    // Longer than one message, and short enough for one argument (128 KiB).
    for (size_t i = 0; big.size() < piece + 50000; ++i) big += "word" + std::to_string(i) + " ";
    const std::string stamp = "04/03/96 @ 09:05:03.007 - ";
    auto textsSince = [&](size_t from) {
        std::vector<std::string> v;
        const auto lines = w->DbgText->Lines();
        for (size_t i = from; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].compare(0, stamp.size(), stamp), 0);
            v.push_back(lines[i].substr(stamp.size()));
        }
        return v;
    };
    // From an argument, from standard input (ending in CR LF, then a short
    // line), and through DebugStr: two pieces in order, nothing lost.
    const std::vector<std::string> pieces = {big.substr(0, piece), big.substr(piece)};
    EXPECT_EQ(SendFromAnotherProcess({QString::fromStdString(big)}), 0);
    EXPECT_EQ(textsSince(0), pieces);
    EXPECT_EQ(SendFromAnotherProcess({}, QByteArray::fromStdString(big + "\r\nshort\n")), 0);
    std::vector<std::string> want = pieces;
    want.push_back("short");
    EXPECT_EQ(textsSince(2), want);
    auto sent = std::async(std::launch::async, [&] { return CopyData::DebugStr(big); });
    while (sent.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) QApplication::processEvents();
    EXPECT_EQ(sent.get(), CopyData::TSendResult::Answered);
    EXPECT_EQ(textsSince(5), pieces);
    // A line of exactly one message's length is one line.
    EXPECT_EQ(SendFromAnotherProcess({}, QByteArray(static_cast<int>(piece), 'x') + "\r\n"), 0);
    EXPECT_EQ(textsSince(7), std::vector<std::string>{std::string(piece, 'x')});
}

TEST_F(DebugWindowTest, BothEntriesRefuseWhileTheWindowIsOnScreen) {
    TDbWinScrn* w = Open();
    ASSERT_NE(w, nullptr);
    ShowDebugWindow(&host);
    EXPECT_FALSE(RunDebugWindowModal());
    ASSERT_EQ(boxes.Shown.size(), 2u);
    for (auto& b : boxes.Shown) {
        EXPECT_EQ(b.Text, "Debug window is already active");
        EXPECT_EQ(b.Kind, mtError);
    }
    // Nil services: nothing at all.
    ShowDebugWindow(nullptr);
    EXPECT_EQ(boxes.Shown.size(), 2u);

    // Hidden, the run entry opens its own window, without IDE features, and
    // frees it afterwards.
    w->close();
    bool ran = false;
    QTimer::singleShot(0, [&] {
        TDbWinScrn* modal = DebugWindow();
        ASSERT_NE(modal, nullptr);
        EXPECT_NE(modal, w);
        EXPECT_EQ(DebugWinServices(), nullptr);
        modal->InsertDebugClick();  // does nothing without the IDE
        ran = true;
        modal->close();
    });
    EXPECT_TRUE(RunDebugWindowModal());
    EXPECT_TRUE(ran);
    EXPECT_EQ(DebugWindow(), w);
    EXPECT_TRUE(host.Edit.Calls.empty());
    EXPECT_EQ(boxes.Shown.size(), 2u);
}

TEST_F(DebugWindowTest, InsertsTheStatementAboveTheCursorLine) {
    TDbWinScrn* w = Open();
    ASSERT_NE(w, nullptr);
    std::string text;
    for (int i = 1; i <= 12; ++i) text += "line " + std::to_string(i) + "\r\n";
    const std::string stmt = "{$IFDEF DEBUG}\r\n\tDebugStr(' ');\r\n{$ENDIF}\r\n";

    // Line 1: nothing is inserted, and nothing is read.
    host.Edit.Text = text;
    host.Edit.Cursor.Line = 1;
    host.Edit.Cursor.Col = 4;
    w->InsertDebugClick();
    EXPECT_EQ(host.Edit.Text, text);
    EXPECT_EQ(host.Edit.Reader, 0);
    EXPECT_EQ(host.Edit.Writer, 0);
    EXPECT_EQ(host.Edit.Module, 1);
    EXPECT_EQ(host.Edit.Editor, 1);
    EXPECT_EQ(host.Edit.View, 1);

    // Middle of line 10: three lines above it; each object released once.
    host.Edit = EditState{text, {}, 0, 0, 0, 0, 0, 0, {}};
    host.Edit.Cursor.Line = 10;
    host.Edit.Cursor.Col = 3;
    w->InsertDebugClick();
    const size_t at = text.find("line 10");
    EXPECT_EQ(host.Edit.Text, text.substr(0, at) + stmt + text.substr(at));
    EXPECT_EQ(host.Edit.Calls, (std::vector<std::string>{"CopyTo " + std::to_string(at), "Insert"}));
    for (int n : {host.Edit.Module, host.Edit.Editor, host.Edit.View, host.Edit.Reader, host.Edit.Writer})
        EXPECT_EQ(n, 1);

    // A cursor below the last line feed: no line start, nothing inserted.
    host.Edit = EditState{"one\r\ntwo", {}, 0, 0, 0, 0, 0, 0, {}};
    host.Edit.Cursor.Line = 5;
    w->InsertDebugClick();
    EXPECT_EQ(host.Edit.Text, "one\r\ntwo");
    EXPECT_TRUE(host.Edit.Calls.empty());
    EXPECT_EQ(host.Edit.Reader, 1);
    EXPECT_EQ(host.Edit.Writer, 0);
    EXPECT_EQ(host.Edit.Module, 1);
    EXPECT_EQ(host.Edit.Editor, 1);
    EXPECT_TRUE(boxes.Shown.empty());
}

TEST_F(DebugWindowTest, FormFilesAndFilesThatWillNotOpenAreRefused) {
    TDbWinScrn* w = Open();
    ASSERT_NE(w, nullptr);
    host.Current = "c:\\proj\\unit1.dfm";
    w->InsertDebugClick();
    host.Current = "C:\\PROJ\\GONE.PAS";
    host.Open = false;
    host.OpenWorks = false;
    w->InsertDebugClick();
    EXPECT_EQ(Texts(), (std::vector<std::string>{"Pascal source must have focus", "Can't open C:\\PROJ\\GONE.PAS"}));
    EXPECT_EQ(boxes.Shown[1].Kind, mtError);
    EXPECT_TRUE(host.Modules.empty());
    // A file the IDE can open is opened first.
    host.OpenWorks = true;
    host.Edit.Text = "a\nb\n";
    host.Edit.Cursor.Line = 2;
    w->InsertDebugClick();
    EXPECT_EQ(host.Edit.Text, "a\n{$IFDEF DEBUG}\r\n\tDebugStr(' ');\r\n{$ENDIF}\r\nb\n");
    EXPECT_NE(std::find(host.Calls.begin(), host.Calls.end(), "OpenFile C:\\PROJ\\GONE.PAS"), host.Calls.end());
}

TEST_F(DebugWindowTest, SaveSearchClearAndFont) {
    TDbWinScrn* w = Open();
    ASSERT_NE(w, nullptr);
    for (const char* t : {"alpha", "Beta gamma", "betamax"}) w->CopyDataReceived(std::string(t) + '\0');

    // Save as asks the shared save dialog; a cancelled one writes nothing.
    struct SaveDlg : TSaveDialogService {
        std::string Choice;
        std::vector<TSaveDialogRequest> Asked;
        bool Execute(TSaveDialogRequest& r) override {
            Asked.push_back(r);
            r.FileName = Choice;
            return !Choice.empty();
        }
    } save;
    SetSaveDialogService(&save);
    const fs::path out = WorkDir() / "log.txt";
    fs::remove(out);
    w->SaveAsClick();
    ASSERT_EQ(save.Asked.size(), 1u);
    EXPECT_EQ(save.Asked[0].Owner, w);
    EXPECT_EQ(save.Asked[0].Filter, "Text Files (*.TXT)|*.TXT");
    EXPECT_EQ(save.Asked[0].DefaultExt, "TXT");
    EXPECT_FALSE(fs::exists(out));

    // Save replaces an existing file through a temporary one.
    { std::ofstream(out) << "old contents that are longer than the log itself, by some way..........."; }
    save.Choice = out.string();
    SetDebugWinFontDialog([](QFont& f) {
        f.setPointSize(14);
        return true;
    });
    w->SaveAsClick();
    EXPECT_EQ(ReadFile(out), "04/03/96 @ 09:05:03.007 - alpha\r\n04/03/96 @ 09:05:03.007 - Beta gamma\r\n"
                             "04/03/96 @ 09:05:03.007 - betamax\r\n");
    for (auto& e : fs::directory_iterator(WorkDir()))
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos);

    // A save into a folder that does not exist fails without touching anything.
    save.Choice = (WorkDir() / "no" / "x.txt").string();
    EXPECT_THROW(w->SaveAsClick(), std::exception);
    EXPECT_FALSE(fs::exists(WorkDir() / "no"));

    // Search from the caret, whole words, case, direction.
    w->DbgText->moveCursor(QTextCursor::Start);
    w->FindDialog->SetFindText("beta");
    w->FindDialog->SetOptions(vcl::TFindDialog::frDown | vcl::TFindDialog::frWholeWord);
    w->FindNextClick();
    EXPECT_EQ(w->DbgText->CaretRow(), 2);
    w->FindNextClick();  // "betamax" is no whole word
    EXPECT_EQ(Texts(), std::vector<std::string>{"Search string 'beta' not found"});
    EXPECT_EQ(boxes.Shown[0].Kind, mtInformation);
    w->FindDialog->SetOptions(vcl::TFindDialog::frMatchCase);  // up, case
    w->DbgText->moveCursor(QTextCursor::End);
    w->FindNextClick();
    EXPECT_EQ(w->DbgText->CaretRow(), 3);
    w->FindDialog->SetFindText("");
    w->FindNextClick();
    EXPECT_EQ(boxes.Shown.size(), 1u);

    w->FontClick();
    EXPECT_EQ(w->DbgText->font().pointSize(), 14);

    w->ClearClick();
    EXPECT_EQ(w->DbgText->LineCount(), 0);
    EXPECT_EQ(w->StatusText(5), "0");
    w->CopyDataReceived("after\0"s);
    EXPECT_EQ(w->DbgText->Lines(), std::vector<std::string>{"04/03/96 @ 09:05:03.007 - after"});
    EXPECT_EQ(w->StatusText(0), "Col");
    EXPECT_EQ(w->StatusText(2), "Row");
    EXPECT_EQ(w->StatusText(4), "Lines");
}

// The font dialog, OK'd without a change, leaves the log as it was: it
// starts from the face the log shows (the asked-for family is missing
// here), not from a style of its own.
TEST_F(DebugWindowTest, FontDialogStartsFromTheFontInUse) {
    TDbWinScrn* w = Open();
    ASSERT_NE(w, nullptr);
    const QFontInfo before(w->DbgText->font());
    const int spacing = QFontMetrics(w->DbgText->font()).lineSpacing();
    QString started;
    QTimer::singleShot(0, [&] {
        if (auto* d = qobject_cast<QFontDialog*>(QApplication::activeModalWidget())) {
            started = d->currentFont().styleName();
            d->accept();
        }
    });
    w->FontClick();
    const QFontInfo after(w->DbgText->font());
    EXPECT_EQ(started, before.styleName());
    EXPECT_EQ(after.family(), before.family());
    EXPECT_EQ(after.styleName(), before.styleName());
    EXPECT_FALSE(after.italic());
    EXPECT_EQ(after.pointSize(), before.pointSize());
    EXPECT_EQ(QFontMetrics(w->DbgText->font()).lineSpacing(), spacing);
}

// A line wider than the pane: the view stays at the start of the lines
// (their time stamps), and still follows the newest line down.
TEST_F(DebugWindowTest, AWideLineKeepsTheStartOfLinesInView) {
    TDbWinScrn* w = Open();
    ASSERT_NE(w, nullptr);
    w->resize(400, 300);
    QApplication::processEvents();
    for (int i = 0; i < 60; ++i) w->CopyDataReceived("line " + std::to_string(i) + '\0');
    w->CopyDataReceived(std::string(400, 'x') + '\0');
    QApplication::processEvents();
    const QScrollBar* across = w->DbgText->horizontalScrollBar();
    const QScrollBar* down = w->DbgText->verticalScrollBar();
    EXPECT_GT(across->maximum(), 0);  // the line is wider than the pane
    EXPECT_EQ(across->value(), 0);
    EXPECT_GT(down->maximum(), 0);
    EXPECT_EQ(down->value(), down->maximum());
    w->CopyDataReceived("after\0"s);
    QApplication::processEvents();
    EXPECT_EQ(across->value(), 0);
    EXPECT_EQ(down->value(), down->maximum());
}

// Esc closes no tool window: the log pane passes it on and the window
// keeps it.
TEST_F(DebugWindowTest, EscKeepsTheWindowOpen) {
    TDbWinScrn* w = Open();
    ASSERT_NE(w, nullptr);
    for (QWidget* target : {static_cast<QWidget*>(w->DbgText), static_cast<QWidget*>(w)}) {
        target->setFocus(Qt::OtherFocusReason);
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(target, &esc);
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(w->windowTitle(), "Debug Window");
    }
}

// With the find dialog open, Enter in the log breaks the line at the caret
// once and searches nothing: no box, no selection; Enter in the dialog's own
// field is its Find Next.
TEST_F(DebugWindowTest, EnterInTheLogIsTypedNotAFindNext) {
    TDbWinScrn* w = Open();
    ASSERT_NE(w, nullptr);
    w->DbgText->setPlainText("alpha beta");
    w->FindClick();
    ASSERT_TRUE(w->FindDialog->isVisible());
    w->FindDialog->SetFindText("beta");  // a Find Next from the caret would select it
    const struct {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
    } enters[] = {{"Return", Qt::Key_Return, Qt::NoModifier}, {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier}};
    for (auto e : enters) {
        SCOPED_TRACE(e.name);
        w->DbgText->setPlainText("alpha beta");
        w->DbgText->moveCursor(QTextCursor::Start);
        w->DbgText->moveCursor(QTextCursor::NextWord);
        w->DbgText->setFocus(Qt::OtherFocusReason);
        QKeyEvent press(QEvent::KeyPress, e.key, e.mods);
        QApplication::sendEvent(w->DbgText, &press);
        QApplication::processEvents();
        EXPECT_EQ(w->DbgText->Lines(), (std::vector<std::string>{"alpha ", "beta"}));
        EXPECT_FALSE(w->DbgText->textCursor().hasSelection());
        EXPECT_EQ(w->DbgText->CaretRow(), 2);
        EXPECT_EQ(w->DbgText->CaretColumn(), 1);
        EXPECT_TRUE(boxes.Shown.empty());
    }
    auto* field = w->FindDialog->findChild<QWidget*>("FindText");
    ASSERT_NE(field, nullptr);
    w->FindDialog->SetFindText("gamma");
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(field, &press);
    EXPECT_EQ(Texts(), std::vector<std::string>{"Search string 'gamma' not found"});
}

// The help button and F1 give the window's context, Help Topics the
// contents; with no help file set, a box says so.
TEST_F(DebugWindowTest, Help) {
    TDbWinScrn* w = Open();
    ASSERT_NE(w, nullptr);
    {
        qvtest::RecordingHelp help;
        w->SbHelp->click();
        w->miHelpTopics->trigger();
        EXPECT_EQ(help.Take(), (std::vector<int>{45000, 0}));
        EXPECT_EQ(help.F1(w->DbgText), std::vector<int>{45000});
        EXPECT_TRUE(w->DbgText->Lines().empty());
    }
    EXPECT_TRUE(boxes.Shown.empty());
    w->SbHelp->click();
    EXPECT_EQ(Texts(), std::vector<std::string>{"No help file is set, so there is no help to show."});
}
