// The host IDE's window and its services. Host objects handed to add-ins
// are small reference-counted wrappers that look their target up again on
// every call (a tab or menu item may have gone since), so a late call does
// nothing rather than touch a freed widget. Menu items that an add-in
// inserted belong to that add-in: they go when it releases the last
// reference to them.
#include "IdeHost.h"

#include "IdeKey.h"
#include "Project.h"
#include "registry/Registry.h"
#include "rtl/Ansi.h"
#include "rtl/AtomicFile.h"
#include "vcl/Application.h"
#include "vcl/Dialogs.h"
#include "winapi/Library.h"

#include <QAction>
#include <QCloseEvent>
#include <QMenu>
#include <QDockWidget>
#include <QFileDialog>
#include <QInputDialog>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextBlock>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sys/stat.h>

// --- editors ---------------------------------------------------------------

class TSourceEditor : public QPlainTextEdit {
  public:
    // FileName has to be in NormalName's form, since EditorOf compares it byte for byte with a
    // normalised name.
    TSourceEditor(const std::string& FileName, QWidget* Parent) : QPlainTextEdit(Parent), FFileName(FileName) {
        setLineWrapMode(QPlainTextEdit::NoWrap);
        QFont f("Monospace");
        f.setStyleHint(QFont::TypeWriter);
        setFont(f);
    }
    // The key that EditorOf searches by, and the path SaveEditor writes to. CloseEditor empties it
    // once the tab is gone.
    std::string FFileName;
    // Which line ends SaveEditor writes. The document itself holds LF alone, so the file's own
    // style has to be remembered here from the moment OpenFile reads it.
    bool FCrLf = true;

    // The text as add-ins see it: code page 1252, lines ended by LF.
    std::string AnsiText() const { return QStringToAnsi(toPlainText()); }
    // 1-based number of the line at the top of the view.
    int TopLine() const { return firstVisibleBlock().blockNumber() + 1; }
};

namespace {

// The limit is inclusive: a file of exactly 67,108,864 bytes is read, one byte more is refused.
constexpr qint64 kMaxSourceBytes = 64 * 1024 * 1024;

// The registration callback given to add-ins has no host parameter, so it finds the host through
// this pointer. The constructor sets it, and the destructor clears it after the add-ins are
// unloaded.
TIdeHost* gRegisteringHost = nullptr;

bool RegisterExpert(TIExpert* Expert);

QString Q(const std::string& s) { return AnsiToQString(s); }

namespace fs = std::filesystem;

// A whole file, read by its name's bytes (file names need not be valid
// UTF-8); nothing when it cannot be read or is too large for an editor.
std::optional<std::string> ReadWholeFile(const std::string& FileName) {
    // With an error code passed, the filesystem calls report failure through their result and do
    // not throw, so a missing file ends as an empty optional.
    std::error_code ec;
    // Tested before the open, because opening a FIFO that has no writer would block the window.
    if (!fs::is_regular_file(FileName, ec)) return std::nullopt;
    const auto size = fs::file_size(FileName, ec);
    if (ec || size > static_cast<uintmax_t>(kMaxSourceBytes)) return std::nullopt;
    std::ifstream in(FileName, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes(static_cast<size_t>(size), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // The file may have shrunk since its size was taken. Cutting to what was really read keeps
    // padding zeros out of the text.
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes;
}

// "/src/Unit1.pas" gives "Unit1.pas". A name without a slash comes back whole, and one that ends
// in a slash gives an empty string.
std::string BaseName(const std::string& path) {
    const size_t p = path.find_last_of('/');
    return p == std::string::npos ? path : path.substr(p + 1);
}

// --- host objects ------------------------------------------------------------

class THostMenuItem;

// Keeps an add-in's click handler with the item it inserted.
class TInsertedItem : public QObject {
  public:
    // As a child of the action this object is destroyed with it, which also ends the signal
    // connection that uses it as context.
    TInsertedItem(QAction* Action, TIMenuClickEvent OnClick) : QObject(Action), FOnClick(std::move(OnClick)) {}
    TIMenuClickEvent FOnClick;
    // A plain pointer, not a counted reference: a counted one would keep the item alive for good.
    // It cannot dangle, since the item's destructor deletes the action and this object with it.
    IdeMenuItem* FSender = nullptr;
};

// FRoot is needed beside FAction because a null action has two meanings: the menu bar itself, or
// an item whose action has since been deleted. Calls on the second kind return -1 or nil.
class THostMenuItem : public IdeMenuItem {
  public:
    // Action nil: the menu bar itself.
    THostMenuItem(TIdeHost* Host, QAction* Action, bool Owned = false)
        : FHost(Host), FAction(Action), FRoot(Action == nullptr), FOwned(Owned) {}

    int32_t GetIndex() override {
        // The menu bar has no index. Separators are actions too, so they count in the position
        // returned for an ordinary item.
        if (FRoot || !FAction) return -1;
        QWidget* container = Container(FAction);
        return container ? static_cast<int32_t>(container->actions().indexOf(FAction.data())) : -1;
    }

    IdeMenuItem* GetParent() override {
        if (FRoot || !FAction || !FHost) return nullptr;
        QWidget* container = Container(FAction);
        if (!container) return nullptr;
        // A new wrapper is made for every call, so two calls for the same parent give different
        // objects; compare what they stand for, not their addresses.
        if (container == FHost->menuBar()) return new THostMenuItem(FHost, nullptr);
        auto* menu = qobject_cast<QMenu*>(container);
        // A submenu is represented by its menuAction, the entry that opens it. That is the action
        // whose container the next GetParent call looks for, so a caller can climb up to the menu
        // bar.
        return menu ? new THostMenuItem(FHost, menu->menuAction()) : nullptr;
    }

    IdeMenuItem* InsertItem(int32_t Index, const std::string& Caption, const std::string& Name, const char*, int32_t,
                            int32_t, int32_t, TIMenuFlags Flags, TIMenuClickEvent OnClick) override {
        if (!FHost) return nullptr;
        QWidget* target = nullptr;
        if (FRoot) {
            target = FHost->menuBar();
        } else if (FAction) {
            // An item without a submenu gets one at its first insertion. QAction::setMenu does not
            // take ownership, so the host window is made the menu's parent.
            if (!FAction->menu()) FAction->setMenu(new QMenu(FHost));
            target = FAction->menu();
        }
        // Reached with no target when the wrapped action has been deleted meanwhile.
        if (!target) return nullptr;
        auto* action = new QAction(Q(Caption), target);
        // The object name is what FindMenuItem compares, so an item inserted with an empty name
        // cannot be found again that way.
        action->setObjectName(QString::fromLatin1(Name.c_str()));
        action->setEnabled(Flags & mfEnabled);
        // mfInvisible wins over mfVisible, and an item with neither flag is hidden as well.
        action->setVisible(!(Flags & mfInvisible) && (Flags & mfVisible));
        const auto list = target->actions();
        // In a menu of three actions, index 1 inserts before the second one, while -1 or 3 falls
        // outside the range and appends.
        if (Index >= 0 && Index < list.size())
            target->insertAction(list[Index], action);
        else
            target->addAction(action);
        // Owned is true here alone. Wrappers made by GetParent, GetMenuItems and FindMenuItem
        // leave it false, so releasing one of those does not remove anything from the menu.
        auto* item = new THostMenuItem(FHost, action, true);
        auto* inserted = new TInsertedItem(action, std::move(OnClick));
        inserted->FSender = item;
        TIdeHost* host = FHost;
        // With the TInsertedItem as context object, Qt drops the connection when the action goes,
        // so the captured pointer is not used after its deletion.
        QObject::connect(action, &QAction::triggered, inserted, [inserted, host] {
            // Nothing may escape into Qt's event loop.
            try {
                if (inserted->FOnClick) inserted->FOnClick(inserted->FSender);
            } catch (const std::exception& e) {
                host->ReportException(e.what());
            } catch (...) {
                host->ReportException("Unknown exception");
            }
        });
        return item;
    }

    // The menu or menu bar that shows Action.
    static QWidget* Container(QAction* Action) {
        // An action can be attached to several widgets. The first menu or menu bar counts and
        // other kinds of widget are passed over; nil means that no menu shows the action.
        for (QObject* o : Action->associatedObjects())
            if (qobject_cast<QMenu*>(o) || qobject_cast<QMenuBar*>(o)) return static_cast<QWidget*>(o);
        return nullptr;
    }

  protected:
    // Protected, so code that holds the interface cannot delete the item and has to release its
    // reference.
    ~THostMenuItem() override {
        // An inserted item leaves the menu with its owner's last reference.
        if (FOwned && FAction) delete FAction.data();
    }

  private:
    QPointer<TIdeHost> FHost;
    // Becomes null by itself when Qt deletes the action, for example along with its menu. That
    // keeps the destructor from deleting it a second time.
    QPointer<QAction> FAction;
    bool FRoot;
    bool FOwned;
};

class THostMainMenu : public IdeMainMenu {
  public:
    explicit THostMainMenu(TIdeHost* Host) : FHost(Host) {}
    IdeMenuItem* GetMenuItems() override { return FHost ? new THostMenuItem(FHost, nullptr) : nullptr; }
    IdeMenuItem* FindMenuItem(const std::string& Name) override {
        // Actions without an object name have an empty one, so an empty Name would match some
        // arbitrary action.
        if (!FHost || Name.empty()) return nullptr;
        // findChildren searches the whole tree below the window, submenus included. The Container
        // test skips an action of the right name that no menu shows, and with duplicate names the
        // first one found wins.
        for (QAction* a : FHost->findChildren<QAction*>())
            if (a->objectName() == QString::fromLatin1(Name.c_str()) && THostMenuItem::Container(a))
                return new THostMenuItem(FHost, a);
        return nullptr;
    }

  private:
    QPointer<TIdeHost> FHost;
};

// Works on a copy of the text, so edits made while an add-in reads piece by piece do not shift its
// offsets.
class THostReader : public IdeEditReader {
  public:
    explicit THostReader(std::string Text) : FText(std::move(Text)) {}
    int32_t GetText(int32_t Offset, char* Buffer, int32_t Count) override {
        // Zero tells the caller that the end is reached, and it is also the answer to bad
        // arguments.
        if (!Buffer || Offset < 0 || Count <= 0 || static_cast<size_t>(Offset) >= FText.size()) return 0;
        // With 10 bytes of text, Offset 8 and Count 4, this gives 2. No terminating zero is
        // written, so the caller must use the returned length.
        const size_t n = std::min(static_cast<size_t>(Count), FText.size() - static_cast<size_t>(Offset));
        std::copy_n(FText.data() + Offset, n, Buffer);
        return static_cast<int32_t>(n);
    }

  private:
    std::string FText;  // the text when the reader was made
};

// Builds the new text as the add-in copies and inserts; the editor gets it,
// as one undo step, when the writer is released.
class THostWriter : public IdeEditWriter {
  public:
    // Original is the editor's text in code page 1252 with LF line ends. Offsets given to CopyTo
    // count bytes in it, not in the text built so far.
    THostWriter(TIdeHost* Host, std::string FileName, std::string Original)
        : FHost(Host), FFileName(std::move(FileName)), FOriginal(std::move(Original)) {}
    bool CopyTo(int32_t Offset) override {
        // Offsets may only move forward. With "abcdef", the calls CopyTo(2), Insert("X") and
        // CopyTo(4) leave "abXcd" in FOut and FPos at 4; the destructor then adds "ef".
        if (Offset < 0 || static_cast<size_t>(Offset) < FPos) return false;
        // An offset past the end means "the rest", so FPos does not exceed the length of the
        // original, which append needs to avoid throwing.
        const size_t to = std::min(static_cast<size_t>(Offset), FOriginal.size());
        FOut.append(FOriginal, FPos, to - FPos);
        FPos = to;
        return true;
    }
    bool Insert(const char* Text) override {
        if (!Text) return false;
        // "a\r\nb" is added as "a\nb". SaveEditor puts the CRs back if the file uses them.
        for (const char* p = Text; *p; ++p)
            if (*p != '\r') FOut += *p;  // the editor keeps LF line ends
        return true;
    }

  protected:
    ~THostWriter() override {
        // What the add-in did not copy explicitly is kept: a writer released after a single Insert
        // still yields the whole original after it.
        FOut.append(FOriginal, FPos, std::string::npos);
        if (!FHost) return;
        // Looked up at release time, because the editor may have been closed since the writer was
        // made; the built text is then dropped.
        TSourceEditor* ed = FHost->EditorOf(FFileName);
        // Unchanged text is not written back, so a writer that did nothing adds no undo step and
        // leaves the file unmodified.
        if (!ed || FOut == FOriginal) return;
        // Replacing the whole document moves the user's cursor, so its position is saved here and
        // put back below.
        const int pos = ed->textCursor().position();
        QTextCursor c(ed->document());
        c.beginEditBlock();
        c.select(QTextCursor::Document);
        c.insertText(Q(FOut));
        c.endEditBlock();
        QTextCursor back = ed->textCursor();
        // characterCount includes the final paragraph mark, so the last valid position is one
        // less. With a cursor at 50 and a new text of 10 characters, the count is 11 and the
        // cursor lands at 10.
        back.setPosition(std::min(pos, ed->document()->characterCount() - 1));
        ed->setTextCursor(back);
    }

  private:
    QPointer<TIdeHost> FHost;
    std::string FFileName;
    std::string FOriginal;
    std::string FOut;
    // Bytes of FOriginal already copied to FOut; it grows from 0 up to the original's length.
    size_t FPos = 0;
};

// Holds a file name, not an editor. After the file is closed its calls do nothing or return a
// default position; if the file is opened again under that name, the same view works on the new
// editor.
class THostView : public IdeEditView {
  public:
    THostView(TIdeHost* Host, std::string FileName) : FHost(Host), FFileName(std::move(FileName)) {}
    IdeEditPos GetPos(int32_t Index) override {
        IdeEditPos pos;
        TSourceEditor* ed = FHost ? FHost->EditorOf(FFileName) : nullptr;
        if (!ed) return pos;
        // Index 1 stands for the top of the view, where the column is left at its default; any
        // other index means the text cursor.
        if (Index == 1) {
            pos.Line = ed->TopLine();
            return pos;
        }
        const QTextCursor c = ed->textCursor();
        pos.Line = c.blockNumber() + 1;
        // Columns start at 1 and have to fit 16 bits, so a cursor at column 40000 is reported as
        // 32767.
        pos.Col = static_cast<int16_t>(std::min(c.positionInBlock() + 1, 32767));
        return pos;
    }
    void SetPos(int32_t Index, IdeEditPos Pos) override {
        TSourceEditor* ed = FHost ? FHost->EditorOf(FFileName) : nullptr;
        if (!ed) return;
        QTextDocument* doc = ed->document();
        const int line = std::clamp<int>(Pos.Line, 1, doc->blockCount()) - 1;
        if (Index == 1) {
            // A QPlainTextEdit scrolls vertically in lines, and without wrapping a line is one
            // block, so the block number serves as the scroll value.
            ed->verticalScrollBar()->setValue(line);
            return;
        }
        const QTextBlock b = doc->findBlockByNumber(line);
        QTextCursor c(b);
        // A block's length includes its end mark. For "abc" it is 4, so column 10 is clamped to
        // offset 3, just after the "c".
        c.setPosition(b.position() + std::clamp<int>(Pos.Col - 1, 0, b.length() - 1));
        ed->setTextCursor(c);
    }

  private:
    QPointer<TIdeHost> FHost;
    std::string FFileName;
};

class THostEditor : public IdeEditor {
  public:
    THostEditor(TIdeHost* Host, std::string FileName) : FHost(Host), FFileName(std::move(FileName)) {}
    IdeEditReader* CreateReader() override {
        TSourceEditor* ed = FHost ? FHost->EditorOf(FFileName) : nullptr;
        // The reader gets the text as it is now, unsaved changes included, and not the file on
        // disk.
        return ed ? new THostReader(ed->AnsiText()) : nullptr;
    }
    IdeEditWriter* CreateWriter() override {
        TSourceEditor* ed = FHost ? FHost->EditorOf(FFileName) : nullptr;
        return ed ? new THostWriter(FHost, FFileName, ed->AnsiText()) : nullptr;
    }
    IdeEditView* GetView(int32_t Index) override {
        // There is one view per editor, so any index but 0 gives nil.
        return Index == 0 && FHost && FHost->EditorOf(FFileName) ? new THostView(FHost, FFileName) : nullptr;
    }

  private:
    QPointer<TIdeHost> FHost;
    std::string FFileName;
};

class THostModule : public IdeModule {
  public:
    THostModule(TIdeHost* Host, std::string FileName) : FHost(Host), FFileName(std::move(FileName)) {}
    IdeEditor* GetEditor() override {
        return FHost && FHost->EditorOf(FFileName) ? new THostEditor(FHost, FFileName) : nullptr;
    }
    bool ShowSource() override { return FHost && FHost->ShowSource(FFileName); }

  private:
    QPointer<TIdeHost> FHost;
    std::string FFileName;
};

}  // namespace

// The object add-ins receive in their entry call. It forwards to the window and, once that is
// gone, answers false, empty, zero or nil.
class THostServices : public IdeServices {
  public:
    explicit THostServices(TIdeHost* Host) : FHost(Host) {}
    bool CloseProject() override { return FHost && FHost->CloseProject(); }
    bool OpenProject(const std::string& FileName) override { return FHost && FHost->OpenProject(FileName); }
    bool CloseFile(const std::string& FileName) override { return FHost && FHost->CloseFile(FileName); }
    bool OpenFile(const std::string& FileName) override { return FHost && FHost->OpenFile(FileName); }
    bool CreateModule(const std::string& FileName, void*, void*, TCreateModuleFlags Flags) override {
        // Both flags are required: the one supported use is adding a file that already exists to
        // the open project.
        if (!FHost || !(Flags & cmExisting) || !(Flags & cmAddToProject)) return false;
        std::string error;
        // AddUnit fills in the text just for an invalid unit name. Its other refusals, such as a
        // unit that is already listed, return false here without a message box.
        if (!FHost->AddUnit(FileName, &error)) {
            if (!error.empty()) MessageBox(FHost, error, "Error", mtError, mbOK);
            return false;
        }
        // The unit is in the project by now, so a failure to show it does not change the result.
        if (Flags & cmShowSource) FHost->OpenFile(FileName);
        return true;
    }
    HWND GetParentHandle() override { return static_cast<QWidget*>(FHost.data()); }
    std::string GetProjectName() override { return FHost ? FHost->ProjectName() : std::string(); }
    int32_t GetUnitCount() override { return FHost ? static_cast<int32_t>(FHost->UnitFileNames().size()) : 0; }
    std::string GetUnitName(int32_t Index) override {
        if (!FHost) return {};
        // The list is parsed anew from the project source on every call, so an index holds only
        // until the project changes.
        const auto units = FHost->UnitFileNames();
        return Index >= 0 && static_cast<size_t>(Index) < units.size() ? units[Index] : std::string();
    }
    std::string GetCurrentFile() override { return FHost ? FHost->CurrentFile() : std::string(); }
    bool IsFileOpen(const std::string& FileName) override { return FHost && FHost->IsFileOpen(FileName); }
    IdeModule* GetModule(const std::string& FileName) override {
        if (!FHost || !FHost->IsFileOpen(FileName)) return nullptr;
        // The normalised absolute name is stored, so that a later change of the working directory
        // does not make the module lose its file.
        return new THostModule(FHost, TIdeHost::NormalName(FileName));
    }
    IdeMainMenu* GetMainMenu() override { return FHost ? new THostMainMenu(FHost) : nullptr; }
    void ReportException(const std::string& Message) override {
        if (FHost) FHost->ReportException(Message);
    }
    // The host frees its services object itself, after every add-in is gone.
    void Destroy() { delete this; }

  protected:
    // Protected, so that an add-in holding the pointer cannot delete it; the host goes through
    // Destroy.
    ~THostServices() override = default;

  private:
    QPointer<TIdeHost> FHost;
};

namespace {

bool RegisterExpert(TIExpert* Expert) {
    if (!gRegisteringHost || !Expert) return false;
    gRegisteringHost->RegisterExpertObject(Expert);
    return true;
}

}  // namespace

// --- the host window -----------------------------------------------------------

TIdeHost::TIdeHost() : FRegistration("TAppBuilder", "Delphi 2.0") {
    setObjectName("AppBuilder");
    setWindowTitle("Delphi 2.0");
    FServices = new THostServices(this);
    gRegisteringHost = this;

    FTabs = new QTabWidget(this);
    FTabs->setObjectName("EditorTabs");
    FTabs->setTabsClosable(true);
    FTabs->setDocumentMode(true);
    // The cast holds because OpenFile is what adds the tabs, and it adds TSourceEditor widgets.
    // EditorOf, CurrentEditor and the loops over the tabs rely on the same rule.
    connect(FTabs, &QTabWidget::tabCloseRequested, this,
            [this](int i) { CloseEditor(static_cast<TSourceEditor*>(FTabs->widget(i))); });
    setCentralWidget(FTabs);

    auto* projectDock = new QDockWidget("Project Manager", this);
    projectDock->setObjectName("ProjectDock");
    FProjectList = new QListWidget(projectDock);
    FProjectList->setObjectName("ProjectList");
    projectDock->setWidget(FProjectList);
    addDockWidget(Qt::LeftDockWidgetArea, projectDock);
    // The list shows the bare file name, so the full path travels in the item's user data, where
    // UpdateProjectPane put it.
    connect(FProjectList, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* it) { OpenFile(it->data(Qt::UserRole).toByteArray().toStdString()); });

    FMessagesDock = new QDockWidget("Messages", this);
    FMessagesDock->setObjectName("MessagesDock");
    FMessages = new QListWidget(FMessagesDock);
    FMessages->setObjectName("Messages");
    FMessagesDock->setWidget(FMessages);
    addDockWidget(Qt::BottomDockWidgetArea, FMessagesDock);
    FMessagesDock->hide();

    // Has to follow the creation of both docks, because the View menu takes their toggle actions.
    BuildMenus();
    UpdateProjectPane();
    resize(900, 640);
}

TIdeHost::~TIdeHost() {
    // Comes first, while menus, editors and services still exist: experts remove their menu items
    // on release, and an add-in's terminate procedure may still call the services.
    UnloadAddins();
    // A host created later would have put itself here, and its registration must not be cut off.
    if (gRegisteringHost == this) gRegisteringHost = nullptr;
    FServices->Destroy();
}

IdeServices* TIdeHost::Services() const { return FServices; }

void TIdeHost::BuildMenus() {
    // The slot can be a member function, a callable or nullptr, and the branch is chosen at
    // compile time for each call.
    auto item = [this](QMenu* m, const char* name, const QString& text, auto slot, QKeySequence key = QKeySequence()) {
        auto* a = new QAction(text, this);
        // These names are an interface: FindMenuItem finds the built-in items by them, so renaming
        // one breaks add-ins that insert next to it.
        a->setObjectName(name);
        if (!key.isEmpty()) a->setShortcut(key);
        if constexpr (std::is_same_v<decltype(slot), std::nullptr_t>) {
            a->setEnabled(false);  // a feature this IDE does not have
        } else {
            // Nothing may escape into Qt's event loop.
            connect(a, &QAction::triggered, this, [this, slot] {
                try {
                    if constexpr (std::is_member_function_pointer_v<decltype(slot)>)
                        (this->*slot)();
                    else
                        slot();
                } catch (...) {
                    Application().HandleException();
                }
            });
        }
        m->addAction(a);
        return a;
    };
    auto menu = [this](const char* name, const QString& text) {
        QMenu* m = menuBar()->addMenu(text);
        m->setObjectName(QString::fromLatin1(name) + "Menu");
        // FindMenuItem searches actions, not menus, so the name must also be on the menu's action.
        // "File" becomes "FileMenu" on both.
        m->menuAction()->setObjectName(QString::fromLatin1(name) + "Menu");
        return m;
    };
    // Fetches the current editor when the item is clicked, not when the menu is built; with no tab
    // open the command does nothing.
    auto editor = [this](void (QPlainTextEdit::*f)()) {
        return [this, f] {
            if (TSourceEditor* ed = CurrentEditor()) (ed->*f)();
        };
    };

    QMenu* file = menu("File", "&File");
    item(file, "FileOpenItem", "&Open...", &TIdeHost::FileOpen, QKeySequence::Open);
    item(file, "FileSaveItem", "&Save", &TIdeHost::FileSave, QKeySequence::Save);
    item(file, "FileSaveAllItem", "Save A&ll", &TIdeHost::FileSaveAll);
    item(file, "FileCloseItem", "&Close", &TIdeHost::FileClose);
    item(file, "FileCloseAllItem", "Close All", [this] { CloseProject(); });
    file->addSeparator()->setObjectName("FileSep1");
    // close() goes through closeEvent, so the user is asked about unsaved files and can still
    // cancel.
    item(file, "FileExitItem", "E&xit", [this] { close(); });

    QMenu* edit = menu("Edit", "&Edit");
    item(edit, "EditUndoItem", "&Undo", editor(&QPlainTextEdit::undo), QKeySequence::Undo);
    item(edit, "EditRedoItem", "&Redo", editor(&QPlainTextEdit::redo), QKeySequence::Redo);
    edit->addSeparator()->setObjectName("EditSep1");
    item(edit, "EditCutItem", "Cu&t", editor(&QPlainTextEdit::cut), QKeySequence::Cut);
    item(edit, "EditCopyItem", "&Copy", editor(&QPlainTextEdit::copy), QKeySequence::Copy);
    item(edit, "EditPasteItem", "&Paste", editor(&QPlainTextEdit::paste), QKeySequence::Paste);
    item(edit, "EditSelectAllItem", "Select &All", editor(&QPlainTextEdit::selectAll), QKeySequence::SelectAll);
    edit->addSeparator()->setObjectName("EditSep2");
    item(edit, "EditObjectItem", "&Object", nullptr);

    QMenu* search = menu("Search", "&Search");
    item(search, "SearchFindItem", "&Find...", &TIdeHost::SearchFind, QKeySequence::Find);
    item(search, "SearchAgainItem", "&Search Again", &TIdeHost::SearchAgain, QKeySequence::FindNext);
    item(search, "SearchGotoItem", "&Go to Line Number...", &TIdeHost::SearchGoto);

    QMenu* view = menu("View", "&View");
    // The dock's own action is used because Qt keeps its check mark in step when the user closes
    // the dock by other means.
    QAction* pm = findChild<QDockWidget*>("ProjectDock")->toggleViewAction();
    pm->setObjectName("ViewPrjMgrItem");
    pm->setText("Project &Manager");
    view->addAction(pm);
    QAction* msgs = FMessagesDock->toggleViewAction();
    msgs->setObjectName("ViewMessagesItem");
    msgs->setText("&Messages");
    view->addAction(msgs);
    view->addSeparator()->setObjectName("ViewSep1");
    item(view, "ViewBreakpointsItem", "&Breakpoints", nullptr);
    item(view, "ViewCallStackItem", "&Call Stack", nullptr);
    item(view, "ViewThreadsItem", "&Threads", nullptr);

    QMenu* project = menu("Project", "&Project");
    item(project, "ProjectAddItem", "&Add to Project...", &TIdeHost::ProjectAdd);

    QMenu* help = menu("Help", "&Help");
    item(help, "HelpAboutItem", "&About...", [this] {
        std::string text = "Delphi 2.0 host for Quorvane add-ins.\n\nExperts loaded:";
        for (TIExpert* e : FExperts) {
            // ExpertName runs add-in code. One that throws is left out of the list, and the others
            // still appear.
            try {
                text += "\n  " + e->ExpertName();
            } catch (...) {
            }
        }
        MessageBox(this, text, "About", mtInformation, mbOK);
    });
}

// --- add-ins ---------------------------------------------------------------------

void TIdeHost::LoadAddins() {
    std::vector<std::string> entries;
    try {
        TRegIniFile reg(kIdeKey);
        reg.ReadSectionValues("Experts", entries);
    } catch (const std::exception& e) {
        ReportException(e.what());
        return;
    }
    for (const std::string& entry : entries) {
        // The split is at the first "=", so a path may itself contain one: "Tool=/opt/a=b.so"
        // gives "/opt/a=b.so". Entries without "=" or with an empty path are skipped.
        const size_t eq = entry.find('=');
        if (eq == std::string::npos) continue;
        const std::string path = entry.substr(eq + 1);
        if (!path.empty()) LoadAddin(path);
    }
}

// The path is made absolute (a bare name would send the loader searching).
// The file is opened once, checked and loaded from that open file: it must
// be a regular file that exports the entry (a FIFO or a device is never
// opened, as one would hang the host), it and its folder owned by this user
// or root and writable by no one else, and nothing of it runs otherwise.
bool TIdeHost::LoadAddin(const std::string& Given) {
    // Compared in this form with the libraries already loaded, so "/x/../a.so" and "/a.so" count
    // as one. Symbolic links are not resolved by it.
    const std::string Path = NormalName(Given);
    for (const auto& lib : FLibraries)
        if (lib.Path == Path) return false;  // never twice
    winapi::TPinnedLibrary library;
    std::string why;
    switch (library.Load(Path, "INITEXPERT0016", why)) {
    case winapi::TLibraryLoad::Loaded:
        break;
    case winapi::TLibraryLoad::Held:
        return false;
    case winapi::TLibraryLoad::NoFile:
        ReportException("Unable to load expert library " + Given + ": " + why);
        return false;
    case winapi::TLibraryLoad::NotLibrary:
        ReportException(Given + " is not an expert library");
        return false;
    case winapi::TLibraryLoad::Untrusted:
        ReportException(Given + " is not an expert library: " + why);
        return false;
    case winapi::TLibraryLoad::Failed:
        ReportException("Unable to load expert library " + Path + ": " + why);
        return false;
    }
    auto init = reinterpret_cast<TExpertInitProc>(library.Symbol("INITEXPERT0016"));
    if (!init) {
        ReportException(Path + " is not an expert library");
        return false;
    }
    // Created before the call so that init can store its terminate procedure in it. The address
    // passed is good only during that call, since the record is moved into FLibraries afterwards.
    TLibrary lib;
    lib.Path = Path;
    lib.Library = std::move(library);
    // Tells later whether this library registered an expert, even if its init reported failure or
    // threw.
    const size_t before = FExperts.size();
    bool ok = false;
    try {
        ok = init(FServices, RegisterExpert, &lib.Terminate);
    } catch (const std::exception& e) {
        // The message alone would not tell which of the list's libraries failed.
        ReportException("Exception in " + Path + ": " + e.what());
    } catch (...) {
        ReportException("Unknown exception in " + Path);
    }
    // A library that registered an expert has to stay loaded, because the expert's code lies in
    // it. With 2 experts before, an init that registers a third and then throws leaves 3, so the
    // library is kept and true is returned.
    if (!ok && FExperts.size() == before) return false;  // lib frees the library
    FLibraries.push_back(std::move(lib));
    return true;
}

void TIdeHost::UnloadAddins() {
    // Makes a second call harmless: the destructor calls this again even if the add-ins were
    // unloaded earlier.
    if (FUnloaded) return;
    FUnloaded = true;
    // The host owns the registered experts; each releases its menu item.
    for (auto it = FExperts.rbegin(); it != FExperts.rend(); ++it) {
        try {
            (*it)->Release();
        } catch (...) {
        }
    }
    FExperts.clear();
    // Starts after every expert has been released, so a library's terminate procedure runs when
    // the host no longer holds objects from it.
    for (const auto& lib : FLibraries) {
        try {
            if (lib.Terminate) lib.Terminate();
        } catch (...) {
        }
    }
    // Kept apart from the loop above: no code is unmapped until all terminate procedures have run.
    // The library loaded last is freed first.
    for (auto it = FLibraries.rbegin(); it != FLibraries.rend(); ++it) it->Library.Free();
    FLibraries.clear();
}

// --- files and project --------------------------------------------------------------

std::string TIdeHost::NormalName(const std::string& FileName) {
    // Empty stays empty; otherwise it would turn into the path of the current directory.
    if (FileName.empty()) return {};
    std::error_code ec;
    const fs::path abs = fs::absolute(fs::path(FileName), ec);
    // Works on the text alone, so the file need not exist: "/a/./b/../c.pas" becomes "/a/c.pas".
    // If the current directory cannot be determined, the name is returned as given.
    return ec ? FileName : abs.lexically_normal().string();
}

TSourceEditor* TIdeHost::EditorOf(const std::string& FileName) const {
    // Normalising here lets callers pass relative names or names with ".." and still reach the
    // same tab.
    const std::string name = NormalName(FileName);
    for (int i = 0; i < FTabs->count(); ++i) {
        auto* ed = static_cast<TSourceEditor*>(FTabs->widget(i));
        if (ed->FFileName == name) return ed;
    }
    return nullptr;
}

bool TIdeHost::IsFileOpen(const std::string& FileName) const { return EditorOf(FileName) != nullptr; }

TSourceEditor* TIdeHost::CurrentEditor() const { return static_cast<TSourceEditor*>(FTabs->currentWidget()); }

std::string TIdeHost::CurrentFile() const {
    TSourceEditor* ed = CurrentEditor();
    return ed ? ed->FFileName : std::string();
}

bool TIdeHost::ShowSource(const std::string& FileName) {
    TSourceEditor* ed = EditorOf(FileName);
    if (!ed) return false;
    FTabs->setCurrentWidget(ed);
    // The source editor comes to the front with the keyboard, as the IDE's
    // does when an add-in shows a file.
    if (isMinimized()) showNormal();
    raise();
    activateWindow();
    ed->setFocus();
    return true;
}

bool TIdeHost::OpenFile(const std::string& FileName) {
    if (FileName.empty()) return false;
    // An open file is brought to the front and not read again, which would lose its unsaved
    // changes.
    if (ShowSource(FileName)) return true;
    const std::string name = NormalName(FileName);
    const std::optional<std::string> bytes = ReadWholeFile(name);
    if (!bytes) return false;
    const std::string& text = *bytes;
    auto* ed = new TSourceEditor(name, FTabs);
    // One CR LF is enough to choose that style, and so is a text without any line end. Only a file
    // whose LFs all stand alone is saved with LF.
    ed->FCrLf = text.find("\r\n") != std::string::npos || text.find('\n') == std::string::npos;
    std::string lf;
    lf.reserve(text.size());
    // Drops a CR just where an LF follows: "a\r\nb" becomes "a\nb", while a lone CR passes through
    // this loop.
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) lf += text[i];
    ed->setPlainText(Q(lf));
    ed->document()->setModified(false);
    const int index = FTabs->addTab(ed, FileNameToQString(BaseName(name)));
    FTabs->setTabToolTip(index, FileNameToQString(name));
    // The tab's index is looked up on each signal, since tabs shift when others close; it is -1
    // once the editor has left the tab bar.
    connect(ed->document(), &QTextDocument::modificationChanged, this, [this, ed](bool m) {
        const int i = FTabs->indexOf(ed);
        if (i >= 0) FTabs->setTabText(i, FileNameToQString(BaseName(ed->FFileName)) + (m ? "*" : ""));
    });
    FTabs->setCurrentWidget(ed);
    ed->setFocus();
    return true;
}

bool TIdeHost::SaveEditor(TSourceEditor* Editor) {
    std::string text = Editor->AnsiText();
    if (Editor->FCrLf) {
        std::string crlf;
        // Leaves room for one line end in every 16 bytes; a text with shorter lines just makes the
        // string grow.
        crlf.reserve(text.size() + text.size() / 16);
        for (char c : text) {
            if (c == '\n') crlf += '\r';
            crlf += c;
        }
        text.swap(crlf);
    }
    // Written beside the file and renamed over it: a failed save leaves the
    // old file as it was.
    try {
        AtomicWriteFile(Editor->FFileName, [&](TStream& out) { out.WriteBuffer(text); });
    } catch (const std::exception&) {
        MessageBox(this, "Cannot save " + Editor->FFileName, "Error", mtError, mbOK);
        return false;
    }
    // Also removes the "*" from the tab, through the modificationChanged connection made in
    // OpenFile.
    Editor->document()->setModified(false);
    return true;
}

// True means the caller may go on: nothing to save, saved, or changes given up. A failed save
// counts as a refusal, so the text is not lost with the editor.
bool TIdeHost::QuerySave(TSourceEditor* Editor) {
    if (!Editor->document()->isModified()) return true;
    switch (MessageBox(this, "Save changes to " + Editor->FFileName + "?", "Confirm", mtConfirmation, mbYesNoCancel)) {
    case mrYes:
        return SaveEditor(Editor);
    case mrNo:
        return true;
    default:
        return false;
    }
}

bool TIdeHost::CloseEditor(TSourceEditor* Editor) {
    // Accepts null, so CloseFile on a file that is not open and FileClose without a tab simply get
    // false.
    if (!Editor || !QuerySave(Editor)) return false;
    FTabs->removeTab(FTabs->indexOf(Editor));
    // removeTab does not delete the page. Deletion waits for the event loop, because the call may
    // come from a signal or from an add-in in the middle of its work.
    Editor->deleteLater();
    Editor->FFileName.clear();  // no longer found while it waits to go
    return true;
}

bool TIdeHost::CloseFile(const std::string& FileName) { return CloseEditor(EditorOf(FileName)); }

std::string TIdeHost::ProjectSource() const {
    if (FProjectName.empty()) return {};
    // An open editor takes precedence over the disk, so units the user has typed but not saved
    // count. Its text has LF line ends, while the file is returned as stored.
    if (TSourceEditor* ed = EditorOf(FProjectName)) return ed->AnsiText();
    return ReadWholeFile(FProjectName).value_or(std::string());
}

std::vector<std::string> TIdeHost::UnitFileNames() const {
    std::vector<std::string> names;
    if (FProjectName.empty()) return names;
    const fs::path dir = fs::path(FProjectName).parent_path();
    for (const TProjectUnit& u : ParseProjectUnits(ProjectSource())) {
        // An entry without a file name is taken to be the unit's name plus ".pas".
        std::string file = u.FileName.empty() ? u.Name + ".pas" : u.FileName;
        for (char& c : file)
            if (c == '\\') c = '/';
        // Names are relative to the project's folder: with "/home/p/app.dpr", the entry
        // "..\lib\a.pas" gives "/home/lib/a.pas". The normal form lets AddUnit compare them with
        // NormalName's result.
        names.push_back((dir / file).lexically_normal().string());
    }
    return names;
}

void TIdeHost::OpenArguments(const std::vector<std::string>& Args) {
    for (const std::string& name : Args) {
        // The extension is compared without regard to case. A name that fails is reported, and the
        // remaining ones are still opened.
        const bool project = name.size() >= 4 && AnsiUpperCase(name.substr(name.size() - 4)) == ".DPR";
        if (project ? !OpenProject(name) : !OpenFile(name)) ReportException("Cannot open " + name);
    }
}

bool TIdeHost::OpenProject(const std::string& FileName) {
    const std::string name = NormalName(FileName);
    std::error_code ec;
    // Checked before the current project is closed, so a wrong name leaves everything open.
    if (name.empty() || !fs::is_regular_file(name, ec)) return false;
    // The user can cancel here, and the old project then stays. With no project open, files
    // already in tabs are left alone.
    if (!FProjectName.empty() && !CloseProject()) return false;
    FProjectName = name;
    OpenFile(name);
    UpdateProjectPane();
    return true;
}

bool TIdeHost::CloseProject() {
    // Every editor goes with the project, as in the IDE.
    while (FTabs->count() > 0)
        if (!CloseEditor(static_cast<TSourceEditor*>(FTabs->widget(FTabs->count() - 1)))) return false;
    // Reached only when every tab has closed. A cancel above returns with the project still set,
    // though tabs further right may already be gone.
    FProjectName.clear();
    UpdateProjectPane();
    return true;
}

// Error receives a text only when the unit's name is invalid; for other refusals it is left
// untouched, and the caller words its own message or stays silent.
bool TIdeHost::AddUnit(const std::string& FileName, std::string* Error) {
    if (FProjectName.empty()) return false;
    const std::string name = NormalName(FileName);
    const std::optional<std::string> unit = ReadWholeFile(name);
    if (!unit) return false;
    for (const std::string& u : UnitFileNames())
        if (u == name) return false;  // already in the project
    // The uses clause names a unit by the identifier it declares; a file
    // name is not always one ("my-ids.pas"), and a wrong entry stops the
    // project from compiling.
    std::string unitName = DeclaredUnitName(*unit);
    // Without a declared name the file's stem is used: "/src/Unit1.pas" gives "Unit1".
    if (unitName.empty()) unitName = fs::path(name).stem().string();
    if (!IsPascalIdentifier(unitName)) {
        if (Error) *Error = "Cannot add " + name + " to the project: \"" + unitName + "\" is not a valid unit name";
        return false;
    }
    // With the project "/p/app.dpr", the unit "/p/sub/u.pas" is entered as "sub/u.pas", so the
    // project folder can be moved as a whole.
    const std::string rel = fs::path(name).lexically_relative(fs::path(FProjectName).parent_path()).string();
    const auto text = AddUnitToProject(ProjectSource(), unitName, rel);
    if (!text) return false;
    // The project source is saved at once, so that the file on disk names
    // the unit; an open project editor takes the change and is saved.
    if (!OpenFile(FProjectName)) return false;
    // Cannot be null: OpenFile has just succeeded, and FProjectName is stored in the normalised
    // form that EditorOf compares.
    TSourceEditor* ed = EditorOf(FProjectName);
    // Edited through a cursor because setPlainText would clear the undo history; this way the user
    // can undo the addition in one step.
    QTextCursor c(ed->document());
    c.beginEditBlock();
    c.select(QTextCursor::Document);
    c.insertText(Q(*text));
    c.endEditBlock();
    if (!SaveEditor(ed)) return false;
    UpdateProjectPane();
    return true;
}

void TIdeHost::UpdateProjectPane() {
    FProjectList->clear();
    if (FProjectName.empty()) {
        statusBar()->showMessage("No project");
        return;
    }
    auto add = [this](const std::string& path) {
        auto* it = new QListWidgetItem(FileNameToQString(BaseName(path)), FProjectList);
        // Kept as raw bytes, since a file name that is not valid UTF-8 might not survive the
        // conversion to a QString and back.
        it->setData(Qt::UserRole, QByteArray::fromStdString(path));
        it->setToolTip(FileNameToQString(path));
    };
    add(FProjectName);
    for (const std::string& u : UnitFileNames()) add(u);
    statusBar()->showMessage(FileNameToQString(FProjectName));
}

void TIdeHost::ReportException(const std::string& Message) {
    FMessages->addItem(Q(Message));
    FMessages->scrollToBottom();
    // The dock starts hidden, so the first message has to bring it up. No dialog is shown, so a
    // failing add-in does not hold up the start.
    FMessagesDock->show();
    statusBar()->showMessage(Q(Message));
}

std::vector<std::string> TIdeHost::Messages() const {
    std::vector<std::string> lines;
    for (int i = 0; i < FMessages->count(); ++i) lines.push_back(QStringToAnsi(FMessages->item(i)->text()));
    return lines;
}

void TIdeHost::closeEvent(QCloseEvent* Event) {
    // Asks about every tab but closes none, unlike CloseProject, so a cancel at the last file
    // leaves all the others open.
    for (int i = 0; i < FTabs->count(); ++i)
        if (!QuerySave(static_cast<TSourceEditor*>(FTabs->widget(i)))) {
            Event->ignore();
            return;
        }
    Event->accept();
}

// --- menu commands ------------------------------------------------------------------

void TIdeHost::FileOpen() {
    const QString f =
        QFileDialog::getOpenFileName(this, "Open", QString(), "Delphi files (*.dpr *.DPR *.pas *.PAS);;All files (*)");
    if (f.isEmpty()) return;
    const std::string name = QStringToFileName(f);
    if (f.endsWith(".dpr", Qt::CaseInsensitive) ? !OpenProject(name) : !OpenFile(name))
        MessageBox(this, "Cannot open " + name, "Error", mtError, mbOK);
}

void TIdeHost::FileSave() {
    if (TSourceEditor* ed = CurrentEditor()) SaveEditor(ed);
}

void TIdeHost::FileSaveAll() {
    for (int i = 0; i < FTabs->count(); ++i) {
        auto* ed = static_cast<TSourceEditor*>(FTabs->widget(i));
        // Stops at the first failure, which SaveEditor has already shown in a message box.
        if (ed->document()->isModified() && !SaveEditor(ed)) return;
    }
}

void TIdeHost::FileClose() { CloseEditor(CurrentEditor()); }

void TIdeHost::ProjectAdd() {
    if (FProjectName.empty()) {
        MessageBox(this, "There is no project open", "Error", mtError, mbOK);
        return;
    }
    const QString f =
        QFileDialog::getOpenFileName(this, "Add to Project", QString(), "Pascal units (*.pas *.PAS);;All files (*)");
    if (f.isEmpty()) return;
    const std::string name = QStringToFileName(f);
    std::string error;
    // On success the unit's file is opened last, because AddUnit has brought the project source to
    // the front.
    if (!AddUnit(name, &error))
        MessageBox(this, error.empty() ? "Cannot add " + name + " to the project" : error, "Error", mtError, mbOK);
    else
        OpenFile(name);
}

void TIdeHost::SearchFind() {
    TSourceEditor* ed = CurrentEditor();
    if (!ed) return;
    bool ok = false;
    // The selected text is offered first, and the previous search text when nothing is selected.
    const QString text = QInputDialog::getText(
        this, "Find Text", "&Text to find:", QLineEdit::Normal,
        ed->textCursor().selectedText().isEmpty() ? FLastFind : ed->textCursor().selectedText(), &ok);
    // Cancelling or clearing the field keeps the previous search text for Search Again.
    if (!ok || text.isEmpty()) return;
    FLastFind = text;
    SearchAgain();
}

void TIdeHost::SearchAgain() {
    TSourceEditor* ed = CurrentEditor();
    if (!ed || FLastFind.isEmpty()) return;
    // Searches forward from the cursor without regard to case and selects the match, so each
    // repeat finds the next one. It does not wrap round at the end of the text.
    if (!ed->find(FLastFind)) statusBar()->showMessage("Search string '" + FLastFind + "' not found");
}

void TIdeHost::SearchGoto() {
    TSourceEditor* ed = CurrentEditor();
    if (!ed) return;
    bool ok = false;
    // The dialog limits the number to 1 up to the document's line count, so the block looked up
    // below exists.
    const int line =
        QInputDialog::getInt(this, "Go to Line Number", "&Enter new line number:", ed->textCursor().blockNumber() + 1,
                             1, ed->document()->blockCount(), 1, &ok);
    if (!ok) return;
    QTextCursor c(ed->document()->findBlockByNumber(line - 1));
    ed->setTextCursor(c);
    ed->centerCursor();
}
