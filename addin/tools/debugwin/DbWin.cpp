// The debug window and its two entries. Messages reach the window through
// its copy-data receiver, named after its window directory entry, so a
// sender that finds the class "TDbWinScrn" in the directory reaches it
// whatever its caption; the caption "Debug Window" is what the
// single-instance test looks for, and a closed (hidden) window drops it
// while it goes on logging.
#include "DbWin.h"

#include "Splasher.h"
#include "ToolEntries.h"
#include "WindowEntry.h"
#include "rtl/Ansi.h"
#include "rtl/SysUtils.h"
#include "vcl/Application.h"
#include "vcl/Controls.h"
#include "vcl/Dialogs.h"
#include "vcl/Glyphs.h"
#include "vcl/FileDialogs.h"
#include "vcl/FindDialog.h"
#include "vcl/Help.h"
#include "vcl/LogEditor.h"
#include "winapi/CopyData.h"
#include "winapi/SystemTime.h"

#include <QCloseEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <utility>

namespace {

// Stamps incoming texts, logs them in an editor window, and offers that window through one entry
// for the IDE and one that runs it modally on its own. A message goes from the receiver to
// CopyDataReceived, which appends the line and refreshes the status panels. The window title
// doubles as state: showing sets it, closing or hiding clears it, changeEvent copies it to the
// directory registration, and IsActive looks for it there. InsertDebugClick depends on the
// services pointer, which the IDE entry stores and the run entry sets to null.
const char* const kCaption = "Debug Window";
const char* const kClass = "TDbWinScrn";
// Goes into the source as it stands, so it brings its own CR LF line ends; the last one keeps the
// cursor's old line on a line of its own.
const char* const kDebugStatement = "{$IFDEF DEBUG}\r\n\tDebugStr(' ');\r\n{$ENDIF}\r\n";
constexpr int kHelpContext = 45000;
constexpr int kPaintIntervalMs = 100;

// A QPointer turns null when its window is destroyed, so callers get null instead of a dangling
// address. The same holds for RunWindow.
QPointer<TDbWinScrn>& IdeWindow() {
    static QPointer<TDbWinScrn> w;
    return w;
}
QPointer<TDbWinScrn>& RunWindow() {
    static QPointer<TDbWinScrn> w;
    return w;
}
// Borrowed from the host and not released here. Null means there is no IDE to edit in, and
// InsertDebugClick then does nothing.
IdeServices* FIdeServices = nullptr;

// An empty runner stands for the built-in chooser, so FontClick tests it before calling it.
TFontDialogRunner& FontRunner() {
    static TFontDialogRunner r;
    return r;
}

// "Raize" where it is installed. Else a face the font dialog offers among
// its fixed-pitch fonts, upright: the dialog starts from the log's face,
// and one it does not list (a substitute the system calls fixed but its
// font list does not) would leave it on another family and style.
QFont LogFont() {
    QFont font("Raize");
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setPointSize(8);
    // QFontInfo names the face the system really picks for the request, so this passes whenever
    // that face is listed as fixed-pitch, be it the one asked for or a substitute.
    if (QFontDatabase::isFixedPitch(QFontInfo(font).family())) return font;
    // One non-italic style is enough. A family with italic styles only, or with no style listed,
    // is refused.
    auto upright = [](const QString& family) {
        if (!QFontDatabase::isFixedPitch(family)) return false;
        for (const QString& style : QFontDatabase::styles(family))
            if (!QFontDatabase::italic(family, style)) return true;
        return false;
    };
    const QString system = QFontInfo(QFontDatabase::systemFont(QFontDatabase::FixedFont)).family();
    if (upright(system)) {
        font.setFamily(system);
        return font;
    }
    // Last resort: the first family that qualifies, in the database's order. If none does, the
    // font keeps its first name and relies on the style hint and fixed pitch set above.
    for (const QString& family : QFontDatabase::families())
        if (upright(family)) {
            font.setFamily(family);
            break;
        }
    return font;
}

// Class and caption must both match, so a closed window, whose caption is empty, does not count as
// active.
bool IsActive() { return WindowDirectory::FindWindow(kClass, std::string(kCaption)); }

// Releases a host object on every path out.
template <class T>
struct TReleased {
    // Null when the host returned nothing; the destructor then skips the call, and users must test
    // P before going through it.
    T* P = nullptr;
    ~TReleased() {
        if (P) P->Release();
    }
};

}  // namespace

// Day first, with the year cut to two digits by % 100: 5 March 2024, 14:07:09.042, with the text
// "x" gives "05/03/24 @ 14:07:09.042 - x".
std::string DebugLogLine(const SYSTEMTIME& t, const std::string& Text) {
    return Format("%02.02d/%02.02d/%02.02d @ %02.02d:%02.02d:%02.02d.%03.03d - %s",
                  {int(t.wDay), int(t.wMonth), int(t.wYear % 100), int(t.wHour), int(t.wMinute), int(t.wSecond),
                   int(t.wMilliseconds), Text});
}

// The run entry's window goes first; the IDE's window is the answer without one, and null when
// neither exists.
TDbWinScrn* DebugWindow() { return RunWindow() ? RunWindow().data() : IdeWindow().data(); }
IdeServices* DebugWinServices() { return FIdeServices; }

void SetDebugWinFontDialog(TFontDialogRunner Font) { FontRunner() = std::move(Font); }

// The order of the steps matters. FRegistration exists before the body runs, so the title set
// below already reaches it through changeEvent; the editor, the panels and the paint timer must
// exist before the receiver, whose callback uses all three.
TDbWinScrn::TDbWinScrn(QWidget* Owner)
    : QDialog(Owner, Qt::Window | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint),
      FController(std::make_unique<vcl::TCommandController>()), FRegistration(kClass, kCaption) {
    setObjectName("DbWinScrn");
    SetHelpContextOf(this, kHelpContext);
    InstallFormHelp(this);
    IgnoreEscape(this);
    setProperty("windowClass", QString::fromLatin1(kClass));
    setWindowTitle(kCaption);
    resize(498, 352);

    auto* menuBar = new QMenuBar(this);
    QMenu* fm = menuBar->addMenu("&File");
    miSaveAs = MakeAction(fm, "miSaveAs", "&Save as...");
    miExit = MakeAction(fm, "miExit", "E&xit");
    QMenu* em = menuBar->addMenu("&Edit");
    miFind = MakeAction(em, "miFind", "&Find...");
    miFind->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    miFindNext = MakeAction(em, "miFindNext", "Find Next");
    miFindNext->setShortcut(QKeySequence(Qt::Key_F3));
    miClear = MakeAction(em, "miClear", "&Clear");
    miInsert = MakeAction(em, "miInsert", "Insert Debug Statement");
    QMenu* vm = menuBar->addMenu("&View");
    miFont = MakeAction(vm, "miFont", "Editor &Font...");
    QMenu* hm = menuBar->addMenu("&Help");
    miHelpTopics = MakeAction(hm, "miHelpTopics", "&Help Topics");
    miAbout = MakeAction(hm, "miAbout", "&About");

    Tb = new QWidget(this);
    Tb->setObjectName("Tb");
    Tb->setFixedHeight(31);
    auto* tbl = new QHBoxLayout(Tb);
    tbl->setContentsMargins(2, 2, 2, 2);
    tbl->setSpacing(1);
    SbSave = AddToolButton(tbl, "SbSave", "Save", "Save window contents to file", TGlyph::Save);
    SbFind = AddToolButton(tbl, "SbFind", "Find", "Search window contents", TGlyph::Find);
    SbFindNext = AddToolButton(tbl, "SbFindNext", "Next", "Repeat search", TGlyph::FindNext);
    SbClear = AddToolButton(tbl, "SbClear", "Clear", "Clear window", TGlyph::Clear);
    SbInsert = AddToolButton(tbl, "SbInsert", "Debug", "Insert Debug statement in source", TGlyph::Insert);
    SbFont = AddToolButton(tbl, "SbFont", "Font", "Change Editor font", TGlyph::Font);
    SbHelp = AddToolButton(tbl, "SbHelp", "?", "Help index", TGlyph::Help);
    ShowHints(Tb, true);  // no Hints setting here: always shown
    tbl->addStretch();

    DbgText = new vcl::TLogEditor(this);
    DbgText->setObjectName("DbgText");
    DbgText->viewport()->setCursor(Qt::IBeamCursor);
    DbgText->setOverwriteMode(true);
    DbgText->setCursorWidth(QFontMetrics(DbgText->font()).averageCharWidth());
    DbgText->setFont(LogFont());
    QPalette pal = DbgText->palette();
    pal.setColor(QPalette::Text, Qt::black);
    DbgText->setPalette(pal);
    DbgText->SetRightMargin(5);
    DbgText->SetController(FController.get(), "Default");
    // CopyDataReceived takes this handler out during an append and puts it back afterwards.
    DbgText->OnCaretMove = [this] { DbgTextCaretMove(); };

    Sb = new QWidget(this);
    Sb->setObjectName("Sb");
    auto* sbl = new QHBoxLayout(Sb);
    sbl->setContentsMargins(0, 0, 0, 0);
    sbl->setSpacing(2);
    // Captions and values alternate: DbgTextCaretMove writes column, row and line count into
    // panels 1, 3 and 5 by index, and panel 6 stays blank. Both tables must keep the same length
    // and order.
    const char* const texts[7] = {"Col", "", "Row", "", "Lines", "", ""};
    const int widths[7] = {30, 50, 40, 50, 50, 50, 50};
    for (int i = 0; i < 7; ++i) {
        auto* l = new QLabel(texts[i], Sb);
        l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        // The table gives a minimum: a caption that needs more room in the current font gets its
        // size hint instead of being cut.
        l->setFixedWidth(std::max(ScaleToFont(l, widths[i]), l->sizeHint().width()));
        sbl->addWidget(l);
        FPanels.push_back(l);
    }
    sbl->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setMenuBar(menuBar);
    layout->addWidget(Tb);
    layout->addWidget(DbgText, 1);
    layout->addWidget(Sb);

    FindDialog = new vcl::TFindDialog(this);
    // The dialog's find request lands in the same handler as the F3 action and the tool button, so
    // all three search alike.
    FindDialog->OnFind = [this] { GuardHandler(this, [this] { FindNextClick(); }); };

    // Where a command has both a button and a menu action, both go to one handler. Help is split:
    // the button opens this window's topic, the menu item the contents.
    ConnectGuarded(SbSave, &QToolButton::clicked, this, &TDbWinScrn::SaveAsClick);
    ConnectGuarded(miSaveAs, &QAction::triggered, this, &TDbWinScrn::SaveAsClick);
    ConnectGuarded(miExit, &QAction::triggered, this, &TDbWinScrn::ExitClick);
    ConnectGuarded(SbFind, &QToolButton::clicked, this, &TDbWinScrn::FindClick);
    ConnectGuarded(miFind, &QAction::triggered, this, &TDbWinScrn::FindClick);
    ConnectGuarded(SbFindNext, &QToolButton::clicked, this, &TDbWinScrn::FindNextClick);
    ConnectGuarded(miFindNext, &QAction::triggered, this, &TDbWinScrn::FindNextClick);
    ConnectGuarded(SbClear, &QToolButton::clicked, this, &TDbWinScrn::ClearClick);
    ConnectGuarded(miClear, &QAction::triggered, this, &TDbWinScrn::ClearClick);
    ConnectGuarded(SbInsert, &QToolButton::clicked, this, &TDbWinScrn::InsertDebugClick);
    ConnectGuarded(miInsert, &QAction::triggered, this, &TDbWinScrn::InsertDebugClick);
    ConnectGuarded(SbFont, &QToolButton::clicked, this, &TDbWinScrn::FontClick);
    ConnectGuarded(miFont, &QAction::triggered, this, &TDbWinScrn::FontClick);
    ConnectGuarded(SbHelp, &QToolButton::clicked, this, &TDbWinScrn::HelpClick);
    ConnectGuarded(miHelpTopics, &QAction::triggered, this, &TDbWinScrn::HelpTopicsClick);
    ConnectGuarded(miAbout, &QAction::triggered, this, &TDbWinScrn::AboutClick);

    FPaintTimer = new QTimer(this);
    // One shot per burst: CopyDataReceived turns updates off and starts the timer, and this
    // timeout is what turns them on again.
    FPaintTimer->setSingleShot(true);
    FPaintTimer->setInterval(kPaintIntervalMs);
    connect(FPaintTimer, &QTimer::timeout, this, [this] { setUpdatesEnabled(true); });

    // Messages can arrive from here on. The receiver is named by the registration's id, so the
    // registration has to exist first.
    FReceiver = std::make_unique<CopyData::TCopyDataReceiver>(
        FRegistration.Id(), [this](std::string_view data) { return CopyDataReceived(data); });
    DbgTextCaretMove();
}

// Defined here, where the types held by unique_ptr are complete. Members die in reverse order of
// declaration, so the receiver goes first, while the child widgets its callback writes to are
// deleted later by the QWidget base.
TDbWinScrn::~TDbWinScrn() = default;

// Line breaks inside a message are shown as blanks: one message stays one
// stamped line, and no sender can make a line that looks like another's.
uint32_t TDbWinScrn::CopyDataReceived(std::string_view Data) {
    SYSTEMTIME now;
    GetSystemTime(now);
    std::string text = CopyData::PayloadText(Data);
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    // Repainting costs more than logging: while messages stream in, the
    // window repaints once per interval instead of once per line.
    if (!FPaintTimer->isActive()) {
        // A running timer means updates are already off. Restarting it for each message would put
        // the repaint off for as long as messages keep coming; as it is, messages at 0, 40 and 90
        // ms share the repaint at 100 ms.
        setUpdatesEnabled(false);
        FPaintTimer->start();
    }
    // One status update per line, not one per signal the append raises.
    struct TQuiet {
        vcl::TLogEditor* Editor;
        // The exchange leaves the editor without a handler, and the destructor puts the saved one
        // back even when the append throws.
        std::function<void()> Saved = std::exchange(Editor->OnCaretMove, nullptr);
        ~TQuiet() { Editor->OnCaretMove = std::move(Saved); }
    };
    {
        TQuiet quiet{DbgText};
        DbgText->AppendLine(DebugLogLine(now, text));
    }
    // Makes up for the updates muted during the append; the handler is back in place by now.
    DbgTextCaretMove();
    // Reached only after the append, so a sender that waits for this answer knows its line is in
    // the log.
    return 1;
}

// Bringing the caption back makes the window count as active for IsActive again; changeEvent
// carries it to the registration.
void TDbWinScrn::FormShow() { setWindowTitle(kCaption); }
void TDbWinScrn::FormClose() { setWindowTitle(QString()); }

void TDbWinScrn::showEvent(QShowEvent* e) {
    FormShow();
    QDialog::showEvent(e);
}

// A dialog also hides without a close event (Esc); it must not stay
// "active" then. A hide the window system makes (minimising) keeps it.
void TDbWinScrn::hideEvent(QHideEvent* e) {
    if (!e->spontaneous()) FormClose();
    QDialog::hideEvent(e);
}

// Closing also hides the dialog, so FormClose can run a second time from hideEvent, when the title
// is already empty.
void TDbWinScrn::closeEvent(QCloseEvent* e) {
    FormClose();
    QDialog::closeEvent(e);
}

void TDbWinScrn::changeEvent(QEvent* e) {
    // The one place that keeps the directory entry in step with the title: code that sets the
    // title needs no call of its own.
    if (e->type() == QEvent::WindowTitleChange) FRegistration.SetCaption(QStringToAnsi(windowTitle()));
    QDialog::changeEvent(e);
}

void TDbWinScrn::SaveAsClick() {
    TSaveDialogRequest r;
    r.Owner = this;
    r.Filter = "Text Files (*.TXT)|*.TXT";
    r.DefaultExt = "TXT";
    // The dialog serves events, so the window may be gone when it returns; self is tested before a
    // member is used.
    QPointer<TDbWinScrn> self(this);
    if (!SaveDialogExecute(r) || !self || r.FileName.empty()) return;
    DbgText->SaveToFile(r.FileName);
}

void TDbWinScrn::ExitClick() { close(); }

void TDbWinScrn::FindClick() { FindDialog->Execute(QPoint(150, 150)); }

// Text and options are read from the find dialog on each call, so a repeated search uses whatever
// stands there now. An empty text does nothing.
void TDbWinScrn::FindNextClick() {
    const std::string text = FindDialog->FindText();
    if (text.empty()) return;
    const int o = FindDialog->Options();
    // The direction is inverted: the dialog flags a downward search, the editor a backward one.
    // With frDown clear and frMatchCase set, this gives soBackward | soMatchCase.
    const int options = ((o & vcl::TFindDialog::frDown) ? 0 : vcl::TLogEditor::soBackward) |
                        ((o & vcl::TFindDialog::frMatchCase) ? vcl::TLogEditor::soMatchCase : 0) |
                        ((o & vcl::TFindDialog::frWholeWord) ? vcl::TLogEditor::soWholeWord : 0);
    if (!DbgText->Search(text, options)) MessageDlg("Search string '" + text + "' not found", mtInformation);
}

void TDbWinScrn::ClearClick() { DbgText->Clear(); }

// Either chooser changes f in place, and the editor takes it only on a yes, so a cancel leaves the
// font as it was.
void TDbWinScrn::FontClick() {
    QFont f = DbgText->font();
    bool ok = false;
    if (FontRunner()) {
        f = ShownFont(f);
        ok = FontRunner()(f);
    } else {
        ok = ChooseFixedFont(f, this);
    }
    if (!ok) return;
    DbgText->setFont(f);
    DbgText->viewport()->update();
}

void TDbWinScrn::HelpClick() { HelpContext(kHelpContext); }
// Context 0 asks the help viewer for the file's contents.
void TDbWinScrn::HelpTopicsClick() { HelpContext(0); }
void TDbWinScrn::AboutClick() { ShowAboutBox(kCaption, " Ready", this); }

void TDbWinScrn::DbgTextCaretMove() {
    FPanels[1]->setText(QString::number(DbgText->CaretColumn()));
    FPanels[3]->setText(QString::number(DbgText->CaretRow()));
    FPanels[5]->setText(QString::number(DbgText->LineCount()));
}

// An index outside 0 to 6 gives an empty string, the same answer as a blank panel.
std::string TDbWinScrn::StatusText(int Panel) const {
    return Panel >= 0 && Panel < static_cast<int>(FPanels.size()) ? QStringToAnsi(FPanels[Panel]->text())
                                                                  : std::string();
}

// The statement goes above the cursor's line: the line's start is found by
// counting line feeds from the top through the reader, one character at a
// time, then the writer keeps everything before it and inserts there.
void TDbWinScrn::InsertDebugClick() {
    IdeServices* s = FIdeServices;
    if (!s) return;
    const std::string name = s->GetCurrentFile();
    // Upper-casing first catches "Main.dfm" as well; a form file is not Pascal source, so nothing
    // is inserted.
    if (AnsiUpperCase(name).find(".DFM") != std::string::npos) {
        MessageDlg("Pascal source must have focus", mtInformation);
        return;
    }
    if (!s->IsFileOpen(name) && !s->OpenFile(name)) {
        MessageDlg(Format("Can't open %s", {name}), mtError);
        return;
    }
    // The host objects are released in reverse order of being taken as these locals go out of
    // scope, on the early returns too.
    TReleased<IdeModule> module{s->GetModule(name)};
    if (!module.P) return;
    TReleased<IdeEditor> editor{module.P->GetEditor()};
    if (!editor.P) return;
    int32_t line = 1;
    {
        TReleased<IdeEditView> view{editor.P->GetView(0)};
        if (!view.P) return;
        line = view.P->GetPos(0).Line;
    }
    if (line <= 1) return;
    int32_t offset = 0;
    {
        // The inner scope releases the reader before the writer is created.
        TReleased<IdeEditReader> reader{editor.P->CreateReader()};
        if (!reader.P) return;
        int32_t feeds = 0;
        while (feeds < line - 1) {
            char c = 0;
            // A text that ends too early, or an offset that could not grow further, gives up
            // without inserting.
            if (offset == INT32_MAX || reader.P->GetText(offset, &c, 1) < 1) return;
            ++offset;
            if (c == '\n') ++feeds;
        }
    }
    TReleased<IdeEditWriter> writer{editor.P->CreateWriter()};
    if (!writer.P) return;
    writer.P->CopyTo(offset);
    writer.P->Insert(kDebugStatement);
}

// ---- entries ----

void ShowDebugWindow(IdeServices* Services) {
    GuardEntry([&] {
        if (!Services) return;
        // Asked before FIdeServices changes, so a refused call leaves the stored services alone.
        if (IsActive()) {
            MessageDlg("Debug window is already active", mtError, mbOK);
            return;
        }
        FIdeServices = Services;
        TDbWinScrn* w = SingleWindow(IdeWindow());
        // A window left minimised or maximised comes back in its normal state.
        w->setWindowState(Qt::WindowNoState);
        w->show();
    });
}

// Answers false when an active debug window is already listed, and true once the modal window has
// closed.
bool RunDebugWindowModal() {
    return GuardRunEntry([] {
        FIdeServices = nullptr;
        if (IsActive()) {
            MessageDlg("Debug window is already active", mtError, mbOK);
            return false;
        }
        // Passing the slot's address lets DebugWindow find this window during the modal run.
        ShowModalAndFree<TDbWinScrn>(&RunWindow());
        return true;
    });
}
