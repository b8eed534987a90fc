// The resource editor's main window and its two entries. The window owns the
// current project and hands it the settings record, its status sink and a
// prompt over the message-box service. Rows of the list pages point into
// that project and are rebuilt whenever it is replaced.
#include "ReseScrn.h"
#include "Defaults.h"
#include "ResGlyphs.h"
#include "MemoText.h"
#include "ResOptions.h"

#include "AddinKey.h"
#include "DateTime.h"
#include "SplitCtrl.h"
#include "Splasher.h"
#include "ToolEntries.h"
#include "WindowEntry.h"
#include "registry/Registry.h"
#include "rtl/Ansi.h"
#include "rtl/DateTime.h"
#include "rtl/SysUtils.h"
#include "vcl/Controls.h"
#include "vcl/Cursor.h"
#include "vcl/Dialogs.h"
#include "vcl/FileDialogs.h"
#include "vcl/FindDialog.h"
#include "vcl/Help.h"
#include "vcl/Placement.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QLineEdit>
#include <QSpinBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QFrame>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <filesystem>

namespace {

// Each filter pairs a shown caption with its pattern across the bar. FileOpen and DoSaveAs share
// this one, so both dialogs list the same files.
const char* const DrcFilter = "Delphi Resource Database Files (*.DRC)|*.DRC";

// A QPointer turns null by itself when the window is destroyed, by whatever route.
// ShowResourceEditor then builds a new window, and RunResourceEditorModal refuses to start while
// this still points to one.
QPointer<TResEditr> ResEditr;

// The position here is the page's index in ResPages, so the order must agree with the pages array
// in the constructor and with the pg constants. TreeViewChange also finds a node's page by
// comparing the node's text with these captions, so renaming a tree node or a caption on one side
// alone breaks the link.
const char* const PageCaptions[] = {"Blank",  "Version",   "String",        "History", "Notes", "Pop Up",
                                    "RCDATA", "Msg Table", "ResourceStats", "Bitmap",  "Icon",  "Cursor"};

QString Q(const std::string& s) { return AnsiToQString(s); }

std::string FilePart(const std::string& Path) { return std::filesystem::path(Path).filename().string(); }

// The error_code overload makes a path that cannot be examined count as absent instead of
// throwing. An empty name and a folder give false too.
bool Exists(const std::string& Path) {
    std::error_code ec;
    return !Path.empty() && std::filesystem::is_regular_file(Path, ec);
}

// Draws a number column's cells flush right, whatever the row holds, so the
// fills and the item editors need not set an alignment on each cell.
class TRightCells : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

  protected:
    // The base call fills the option from the row and may take over the row's own alignment, so
    // the alignment is set after it.
    void initStyleOption(QStyleOptionViewItem* Option, const QModelIndex& Index) const override {
        QStyledItemDelegate::initStyleOption(Option, Index);
        Option->displayAlignment = Qt::AlignRight | Qt::AlignVCenter;
    }
};

// A caption bar above a list or the tree: long texts end in an ellipsis
// instead of widening the window; text() keeps the whole text.
class TCaptionBar : public QLabel {
  public:
    using QLabel::QLabel;
    // A width of zero in both hints leaves the bar's width to the panel around it; just the height
    // comes from the label's font and margins.
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }
    QSize sizeHint() const override { return {0, QLabel::sizeHint().height()}; }

  protected:
    // The text is shortened at each paint against the width of that moment, so dragging the
    // splitter shows more or less of it without anyone setting the text again.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QRect r = contentsRect();
        p.setPen(palette().color(foregroundRole()));
        p.drawText(r, int(alignment()), fontMetrics().elidedText(text(), Qt::ElideRight, r.width()));
    }
};

}  // namespace

// Null while no editor window exists; callers must test the result before use.
TResEditr* ResourceEditorInstance() { return ResEditr.data(); }

class TResEditr::TPrompt : public TResPrompt {
  public:
    void ShowError(const std::string& Text) override { MessageDlg(Text, mtError, mbOK); }
    TPromptAnswer ConfirmYesNoCancel(const std::string& Text) override {
        switch (MessageDlg(Text, mtConfirmation, mbYesNoCancel)) {
        case mrYes:
            return TPromptAnswer::Yes;
        case mrNo:
            return TPromptAnswer::No;
        // Any other result, such as a box closed without a choice, counts as Cancel, so the caller
        // does not go on as if No had been chosen.
        default:
            return TPromptAnswer::Cancel;
        }
    }
};

// Builds the widgets and their connections. The settings, the project and the combo box items come
// later, from FormShow at the first show, so FResources is still null when this returns. Page
// order, field numbers and object names set up here are relied on by the methods below.
TResEditr::TResEditr(QWidget* Owner)
    : QDialog(Owner, Qt::Window | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint),
      FRegistration("TResEditr", "Resource Editor"), FPrompt(std::make_unique<TPrompt>()) {
    setObjectName("ResEditr");
    setProperty("windowClass", QString::fromLatin1("TResEditr"));
    setWindowTitle("Resource Editor");
    resize(648, 499);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    auto* bar = new QMenuBar(this);
    root->setMenuBar(bar);

    FileMenu = bar->addMenu("&File");
    FileMenu->setObjectName("FileMenu");
    fmOpen = ItemAction(FileMenu, "fmOpen", "&Open...");
    fmNew = ItemAction(FileMenu, "fmNew", "New");
    FileMenu->addSeparator();
    fmCompile32 = ItemAction(FileMenu, "fmCompile32", "&Compile 32 Bit");
    fmCompile16 = ItemAction(FileMenu, "fmCompile16", "Compile 16 Bit");
    FileMenu->addSeparator();
    fmSave = ItemAction(FileMenu, "fmSave", "&Save");
    fmSaveAs = ItemAction(FileMenu, "fmSaveAs", "Save &as...");
    fmSaveRc = ItemAction(FileMenu, "fmSaveRc", "Convert to &RC file...");
    fmAscHist = ItemAction(FileMenu, "fmAscHist", "Save Ascii &History");
    fmAscStrings = ItemAction(FileMenu, "fmAscStrings", "Save Ascii S&trings");
    FileMenu->addSeparator();
    fmExit = ItemAction(FileMenu, "fmExit", "E&xit");
    QMenu* defs = bar->addMenu("&Defaults");
    QAction* miReadReg = ItemAction(defs, "miReadReg", "&Read from Registry");
    QAction* mmDefaults = ItemAction(defs, "mmDefaults", "&Options...");
    QMenu* view = bar->addMenu("&View");
    miView = view->menuAction();
    miView->setObjectName("miView");
    const char* viewNames[] = {"miViewReport", "miViewList", "miViewLi", "miViewSmall"};
    const char* viewCaptions[] = {"&Report", "&List", "Large &Icons", "&Small Icons"};
    // The items carry their position as data, 0 for Report up to 3 for Small Icons, so a handler
    // can read the chosen view from the action itself.
    for (int i = 0; i < 4; ++i) ItemAction(view, viewNames[i], viewCaptions[i])->setData(i);
    miView->setVisible(false);
    QMenu* help = bar->addMenu("&Help");
    QAction* miHelpWhat = ItemAction(help, "miHelpWhat", "&Help Topics");
    help->addSeparator();
    QAction* miHelpAbout = ItemAction(help, "miHelpAbout", "&About");

    auto* tb = new QToolBar(this);
    Tb = tb;
    Tb->setObjectName("Tb");
    Tb->setFixedHeight(33);
    QMenu* popup = new QMenu(this);
    popup->setObjectName("Pm");
    PmEdit = ItemAction(popup, "PmEdit", "&Edit");
    QAction* pmFind = ItemAction(popup, "pmFind", "&Find");
    // Glyphs only: the texts would not fit the window's width, and the
    // hints say what each button does.
    tb->setToolButtonStyle(Qt::ToolButtonIconOnly);
    tb->setIconSize(QSize(20, 20));
    // The hint is kept twice: as the tool tip and as the "hint" property. ApplyViewSettings blanks
    // the tool tips when hints are switched off and needs the property to bring them back.
    auto tool = [&](const char* Name, const char* Hint, TToolGlyph Glyph) {
        QAction* a = tb->addAction(ToolGlyph(Glyph), Hint);
        a->setObjectName(Name);
        a->setToolTip(Hint);
        a->setProperty("hint", QString::fromLatin1(Hint));
        return a;
    };
    QAction* Sp1 = tool("Sp1", "Open Resource Database", TToolGlyph::Open);
    QAction* Sp2 = tool("Sp2", "New Resource Database", TToolGlyph::New);
    QAction* SpeedButton2 = tool("SpeedButton2", "Compile to 16 bit resource file", TToolGlyph::Compile16);
    QAction* SpeedButton1 = tool("SpeedButton1", "Compile to 32 bit resource file", TToolGlyph::Compile32);
    SbSave = tool("SbSave", "Save resource Database", TToolGlyph::Save);
    // The hint is empty here because it depends on the page; TreeViewChange writes one that names
    // the current page whenever a list page is chosen.
    SpInsRes = tool("SpInsRes", "", TToolGlyph::InsertEdit);
    QAction* SpDefs = tool("SpDefs", "Change default settings", TToolGlyph::Defaults);
    QAction* SpHelp = tool("SpHelp", "Help index", TToolGlyph::Help);
    root->addWidget(Tb);

    auto* split = new QWidget(this);
    auto* splitLayout = new QHBoxLayout(split);
    splitLayout->setContentsMargins(0, 0, 0, 0);
    splitLayout->setSpacing(0);
    auto* treePanel = new QWidget(split);
    TreeViewPanel = treePanel;
    treePanel->setObjectName("TreeViewPanel");
    treePanel->setFixedWidth(155);
    auto* tl = new QVBoxLayout(treePanel);
    tl->setContentsMargins(0, 0, 0, 0);
    CurTvItem = new TCaptionBar(" Resources", treePanel);
    CurTvItem->setObjectName("CurTvItem");
    TreeView = new QTreeWidget(treePanel);
    TreeView->setObjectName("TreeView");
    TreeView->setHeaderHidden(true);
    TreeView->setIconSize(QSize(16, 16));
    SetHelpContextOf(TreeView, 1000);
    // The images are made once and kept by number; BuildResourceTree picks them by index each time
    // it rebuilds the tree.
    for (int i = 0; i < TreeImageCount; ++i) FTreeImages.push_back(TreeImage(i));
    tl->addWidget(CurTvItem);
    tl->addWidget(TreeView);
    auto* listPanel = new QWidget(split);
    listPanel->setObjectName("ListViewPanel");
    auto* ll = new QVBoxLayout(listPanel);
    ll->setContentsMargins(0, 0, 0, 0);
    Lvc = new TCaptionBar(listPanel);
    Lvc->setObjectName("Lvc");
    ResPages = new QStackedWidget(listPanel);
    ResPages->setObjectName("ResPages");
    SetHelpContextOf(ResPages, 31000);
    ll->addWidget(Lvc);
    ll->addWidget(ResPages);
    Splitter = new QFrame(split);
    Splitter->setObjectName("Splitter");
    Splitter->setFixedWidth(2);
    Splitter->setCursor(Qt::SplitHCursor);
    // The splitter is a plain frame without mouse handling of its own. eventFilter watches it and
    // turns its presses, moves and releases into calls on FSplitControl.
    Splitter->installEventFilter(this);
    splitLayout->addWidget(treePanel);
    splitLayout->addWidget(Splitter);
    splitLayout->addWidget(listPanel, 1);
    root->addWidget(split, 1);

    auto* status = new QStatusBar(this);
    status->setObjectName("StatusBar");
    StatusModified = new QLabel(status);
    StatusModified->setFixedWidth(150);
    StatusText = new QLabel(status);
    status->addWidget(StatusModified);
    status->addWidget(StatusText, 1);
    root->addWidget(status);

    Notes = new QPlainTextEdit;
    Notes->setObjectName("Notes");
    Notes->setTabChangesFocus(true);  // a memo: Tab moves on, as it does to every other control
    SetHelpContextOf(Notes, 1040);
    Sg = MakeList("Sg", {"Name", "Id", "Block", "Strings"}, {150, 60, 50, 227}, 30270, {1, 2});
    History = MakeList("History", {"File Ver", "Prod Ver", "Dated", "Author", "Mod"}, {80, 80, 120, 80, 149}, 30910);
    HelpPopUps = MakeList("HelpPopUps", {"Id", "Width", "Text"}, {60, 60, 379}, 30825);
    RcDataList = MakeList("RcDataList", {"Name", "Id", "Resource Type", "Opts", "FileName"}, {100, 60, 106, 45, 168},
                          30610, {1});
    MsgList = MakeList("MsgList", {"Name", "Id", "Severity", "Facility"}, {150, 60, 100, 169}, 30702, {1});
    const QStringList imageCols{"Name", "Id", "Opts", "N", "File Name"};
    Bmps = MakeList("Bmps", imageCols, {100, 60, 45, 22, 252}, 30340, {1});
    Icos = MakeList("Icos", imageCols, {100, 60, 45, 22, 252}, 30405, {1});
    Curs = MakeList("Curs", imageCols, {100, 60, 45, 22, 252}, 30505, {1});
    MakeImageViews();
    // The version page: every control carries the field number it edits.
    auto* versionPage = new QWidget;
    {
        auto* g = new QGridLayout(versionPage);
        const char* spinNames[8] = {"Fv1", "Fv2", "Fv3", "Fv4", "Pv1", "Pv2", "Pv3", "Pv4"};
        // Numbers 0 to 3 are the file version and 4 to 7 the product version, four to a row. For
        // example i = 5, "Pv2", goes to row 1, column 2.
        for (int i = 0; i < 8; ++i) {
            auto* sp = new QSpinBox;
            sp->setObjectName(spinNames[i]);
            sp->setRange(0, 99);
            FVerControls[i] = sp;
            g->addWidget(sp, i / 4, 1 + i % 4);
            // Filling the page from code fires the same signal as typing does. While FListUpdating
            // is set the change is ignored, so a fill neither writes back into the project nor
            // marks it modified. The other handlers of this page keep the same rule.
            ConnectGuarded(sp, &QSpinBox::valueChanged, this, [this, i](int v) {
                if (FListUpdating) return;
                SetVersionField(i, v);
                SetModified(true);
            });
        }
        g->addWidget(new QLabel("File Version"), 0, 0);
        g->addWidget(new QLabel("Prod Version"), 1, 0);
        const char* comboNames[4] = {"FileOs", "FileType", "ReLang", "CharSet"};
        // The combo boxes take numbers 8 to 11, two to a row and two columns wide each. For i = 3,
        // "CharSet", the row is 2 + 1 = 3 and the column 1 + 2 = 3.
        for (int i = 0; i < 4; ++i) {
            auto* c = new QComboBox;
            c->setObjectName(comboNames[i]);
            FVerControls[8 + i] = c;
            g->addWidget(c, 2 + i / 2, 1 + (i % 2) * 2, 1, 2);
            ConnectGuarded(c, &QComboBox::currentIndexChanged, this, [this, i] {
                if (FListUpdating) return;
                // The 0 is a filler: from number 8 upwards SetVersionField reads the value out of
                // the control itself.
                SetVersionField(8 + i, 0);
                SetModified(true);
            });
        }
        g->addWidget(new QLabel("File OS / Type"), 2, 0);
        g->addWidget(new QLabel("Lang/Code Pg"), 3, 0);
        // The number is both the slot in FVerControls and the branch in SetVersionField, while the
        // order of this table is the order on the page. That is why 23 follows 21: it has no label
        // of its own and sits under "Sp/Priv Build".
        const std::pair<int, std::pair<const char*, const char*>> edits[] = {{12, {"CoName", "Co. Name"}},
                                                                             {13, {"FileDesc", "File Descr"}},
                                                                             {16, {"IntName", "Internal Name"}},
                                                                             {17, {"ReCopyRight", "Copyright"}},
                                                                             {18, {"OrgFileName", "Orig. Filename"}},
                                                                             {19, {"TradeMarks", "Trade Marks"}},
                                                                             {20, {"Comms", "Comments"}},
                                                                             {21, {"SpecBuild", "Sp/Priv Build"}},
                                                                             {23, {"PrivBuild", ""}},
                                                                             {22, {"ProdName", "Product Name"}}};
        int row = 4;
        for (auto [tag, nl] : edits) {
            auto* e = new QLineEdit;
            e->setObjectName(nl.first);
            FVerControls[tag] = e;
            g->addWidget(new QLabel(nl.second), row, 0);
            // The row is stepped here, after the label has used it. The ten edits fill rows 4 to
            // 13, which leaves row 14 to the date below.
            g->addWidget(e, row++, 1, 1, 4);
            ConnectGuarded(e, &QLineEdit::textChanged, this, [this, tag] {
                if (FListUpdating) return;
                SetVersionField(tag, 0);
                SetModified(true);
            });
        }
        auto* dt = new TDateTimeSpin;
        dt->setObjectName("Dtime");
        FVerControls[15] = dt;
        g->addWidget(new QLabel("File Date"), row, 0);
        g->addWidget(dt, row, 1, 1, 4);
        ConnectGuarded(dt, &QLineEdit::textChanged, this, [this] {
            if (FListUpdating) return;
            SetVersionField(15, 0);
            SetModified(true);
        });
    }
    // No control is made for number 14, so the array has a gap and each slot is tested before use.
    for (QWidget* c : FVerControls)
        if (c) SetHelpContextOf(c, 30100);
    auto* statsPage = new QWidget;
    {
        auto* f = new QFormLayout(statsPage);
        const std::pair<const char*, const char*> infos[] = {
            {"InfName", "File Name"}, {"Info", "Information"}, {"InfVer", "Version"},      {"InfStrings", "String"},
            {"InfIco", "Icon"},       {"InfRcData", "RcData"}, {"InfHistory", "History"},  {"InfPopUp", "Pop up Help"},
            {"InfBmp", "Bitmap"},     {"InfCur", "Cursor"},    {"InfMessages", "Message"}, {"InfNotes", "Notes"}};
        for (auto [name, label] : infos) {
            auto* e = new QLineEdit;
            e->setObjectName(name);
            e->setReadOnly(true);
            // ShowResourceStats finds these fields again by the same names, so a name changed here
            // must be changed there as well.
            FInfo[name] = e;
            f->addRow(label, e);
        }
    }
    // The order must match PageCaptions entry by entry, since the loop below ties page and caption
    // by index. Adding a page means extending both arrays, the loop bound and the search in
    // TreeViewChange.
    QWidget* pages[] = {new QLabel, versionPage, Sg,        History, Notes, HelpPopUps,
                        RcDataList, MsgList,     statsPage, Bmps,    Icos,  Curs};
    for (int i = 0; i < 12; ++i) {
        pages[i]->setProperty("pageCaption", PageCaptions[i]);
        ResPages->addWidget(pages[i]);
    }

    ConnectGuarded(TreeView, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* n) { TreeViewChange(n); });
    connect(fmOpen, &QAction::triggered, this, [this] { GuardHandler(this, [&] { FileOpen(); }); });
    // The tool button triggers the menu action instead of calling the handler, so both take one
    // route, and a disabled menu action stops the button as well.
    connect(Sp1, &QAction::triggered, fmOpen, &QAction::trigger);
    connect(fmNew, &QAction::triggered, this, [this] { GuardHandler(this, [&] { fmNewClick(); }); });
    connect(Sp2, &QAction::triggered, fmNew, &QAction::trigger);
    connect(fmSave, &QAction::triggered, this, [this] { GuardHandler(this, [&] { fmSaveClick(); }); });
    connect(SbSave, &QAction::triggered, fmSave, &QAction::trigger);
    connect(fmSaveAs, &QAction::triggered, this, [this] { GuardHandler(this, [&] { fmSaveAsClick(); }); });
    // Wraps handlers that do not test Busy() themselves. New, Open, Save, Save as and Options make
    // that test inside their own handler and are connected without this wrapper.
    auto command = [this](QAction* a, void (TResEditr::*f)()) {
        connect(a, &QAction::triggered, this, [this, f] {
            if (!Busy()) GuardHandler(this, [&] { (this->*f)(); });
        });
    };
    connect(fmCompile32, &QAction::triggered, this, [this] {
        if (!Busy()) GuardHandler(this, [&] { fmCompileClick(true); });
    });
    connect(fmCompile16, &QAction::triggered, this, [this] {
        if (!Busy()) GuardHandler(this, [&] { fmCompileClick(false); });
    });
    connect(SpeedButton1, &QAction::triggered, fmCompile32, &QAction::trigger);
    connect(SpeedButton2, &QAction::triggered, fmCompile16, &QAction::trigger);
    command(fmSaveRc, &TResEditr::fmSaveRcClick);
    command(miHelpAbout, &TResEditr::ShowAboutBox);
    // The help file's contents (context 0) and the editor's own topic.
    ConnectGuarded(miHelpWhat, &QAction::triggered, this, [] { HelpContext(0); });
    ConnectGuarded(SpHelp, &QAction::triggered, this, [] { HelpContext(30002); });
    command(fmAscHist, &TResEditr::fmAscHistClick);
    command(fmAscStrings, &TResEditr::fmAscStringsClick);
    Fd = new vcl::TFindDialog(this);
    Fd->setObjectName("Fd");
    Fd->OnFind = [this] {
        if (!Busy()) GuardHandler(this, [&] { FdFind(); });
    };
    // One popup menu serves all these lists. The list is captured with the handler, so Find
    // searches the one that was clicked, whatever FFindList held before.
    for (QTreeWidget* l : {Sg, History, RcDataList, MsgList, Bmps, Icos, Curs}) {
        l->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(l, &QWidget::customContextMenuRequested, this, [this, l, popup, pmFind](const QPoint& at) {
            QAction* chosen = popup->exec(l->viewport()->mapToGlobal(at));
            // exec waits for the choice and gives null when the menu is dismissed, in which case
            // neither branch runs.
            if (chosen == pmFind)
                GuardHandler(this, [&] { pmFindClick(l); });
            else if (chosen == PmEdit)
                GuardHandler(this, [&] { PmEditClick(); });
        });
    }
    connect(mmDefaults, &QAction::triggered, this, [this] { GuardHandler(this, [&] { mmDefaultsClick(); }); });
    connect(SpDefs, &QAction::triggered, mmDefaults, &QAction::trigger);
    ConnectGuarded(fmExit, &QAction::triggered, this, [this] { close(); });
    connect(miReadReg, &QAction::triggered, this, [this] {
        if (!Busy()) GuardHandler(this, [&] { ReadSettings(); });
    });
    ConnectGuarded(Notes, &QPlainTextEdit::textChanged, this, [this] {
        if (!FListUpdating) SetModified(true);
    });
    // Nothing can be saved or compiled until a database has been read or written under a name;
    // OpenResourceFile and DoSaveAs switch these commands on.
    EnableFileCommands(false);
    SpInsRes->setEnabled(false);
    connect(SpInsRes, &QAction::triggered, this, [this] { GuardHandler(this, [&] { SpInsResClick(); }); });
    connect(TreeView, &QTreeWidget::itemDoubleClicked, this, [this] { GuardHandler(this, [&] { SpInsResClick(); }); });
    ConnectHandOff();
    PlaceWindow(this, CentredFrame);
}

// Editors point into the project; none may outlive the window.
TResEditr::~TResEditr() {
    // The splitter is a child widget and is deleted by the base destructor, after this class's
    // members are gone. Without this line an event sent to it that late could still reach
    // eventFilter.
    Splitter->removeEventFilter(this);
    FreeEditors();
}

QAction* TResEditr::ItemAction(QMenu* Menu, const char* Name, const char* Caption) {
    QAction* a = Menu->addAction(Caption);
    a->setObjectName(Name);
    return a;
}

// Widths are given in design units and scaled to the list's font. Columns named in RightColumns
// get the flush-right delegate and a header aligned to match; the others keep the default drawing.
QTreeWidget* TResEditr::MakeList(const QString& Name, const QStringList& Columns, const std::vector<int>& Widths,
                                 int Help, const std::vector<int>& RightColumns) {
    auto* l = new QTreeWidget;
    l->setObjectName(Name);
    l->setRootIsDecorated(false);
    l->setHeaderLabels(Columns);
    SetHelpContextOf(l, Help);
    l->setEditTriggers(QAbstractItemView::NoEditTriggers);
    for (size_t i = 0; i < Widths.size(); ++i) l->setColumnWidth(int(i), ScaleToFont(l, Widths[i]));
    if (!RightColumns.empty()) {
        // A view does not own its delegates, so the list is made the parent and frees this one. A
        // single delegate can serve several columns.
        auto* right = new TRightCells(l);
        for (int c : RightColumns) {
            l->headerItem()->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
            l->setItemDelegateForColumn(c, right);
        }
    }
    return l;
}

// Save as is not among these, since it also serves a project without a name; callers enable it
// themselves. The two compile buttons are looked up by object name because the window keeps no
// member for them.
void TResEditr::EnableFileCommands(bool On) {
    for (QAction* a : {fmCompile16, fmCompile32, SbSave, fmSave, fmSaveRc, fmAscHist, fmAscStrings}) a->setEnabled(On);
    for (const char* n : {"SpeedButton1", "SpeedButton2"})
        if (QAction* a = findChild<QAction*>(n)) a->setEnabled(On);
}

// FEdits counts every edit, even when the window is already marked modified, and is not turned
// back by a save. SavedSince compares two readings of it to see whether something was edited in
// between.
void TResEditr::SetModified(bool Value) {
    FModified = Value;
    if (Value) ++FEdits;
    StatusModified->setText(Value ? "Modified" : "");
}

// With Refresh the text is painted at once and waiting events are handled, so a long job shows its
// progress. User commands can therefore arrive in the middle of a save or compile, which is why
// those run under a TBusy.
void TResEditr::ShowStatus(const std::string& Text, bool Refresh) {
    StatusText->setText(Q(Text));
    if (Refresh) {
        StatusText->repaint();
        Application().ProcessMessages();
    }
}

// Replaces the project by an empty one built from the current settings. List rows still hold
// addresses of the old project's entries afterwards, so the caller must go on to ResetProject or
// FillAll before anything uses a row.
void TResEditr::CreateProject() {
    // An item editor holds the old project's rows and name lists.
    FreeEditors();
    // The old project is destroyed before the new one is built; a plain assignment would keep both
    // alive while the constructor runs.
    FResources.reset();
    FResources = std::make_unique<TResources>(
        FSettings.DefaultLanguageName, FSettings.Language, FSettings,
        [this](const std::string& t, bool r) { ShowStatus(t, r); }, *FPrompt);
    PassSettings();
}

// Copies the settings the project needs into it. This runs for each new project, again after
// SetFileNames when opening and in Save as, and after the options dialog, so the current settings
// have the last word.
void TResEditr::PassSettings() {
    FResources->DefaultsInDrc = FSettings.DefaultsInDrc;
    // Only a bare file name from the store is taken; the project falls
    // back to the default name otherwise and says so.
    FResources->SetConstsFromSetting(FSettings.ConstFileName);
    FResources->Is32Bit = FSettings.Is32BitResource;
    FResources->NoVersion = FSettings.NoVerResource;
}

// Derives the database name from the IDE's project, for example "App.DPR" gives "App.DRC". It also
// stores the project name, which UpdateProjectConstUnit later compares with the IDE's current one.
// Without services or an open project the result is empty and nothing is opened.
std::string TResEditr::ProjectDrcName() {
    FProjectName = FServices ? FServices->GetProjectName() : std::string();
    if (FProjectName.empty()) return {};
    return std::filesystem::path(FProjectName).replace_extension(".DRC").string();
}

void TResEditr::SetDateFormats() { SetResourceEditorDateFormats(); }

// Setting them again changes nothing: the first letter of the new short
// date format picks that format again.
void SetResourceEditorDateFormats() {
    TFormatSettings& fs = FormatSettings();
    fs.LongTimeFormat = " hh:nn";
    // The first day, month or year letter decides the order: "M/d/yyyy" starts with a month and
    // becomes "mm/dd/yy @". Setting bit 0x20 makes capitals small. Each branch must leave the loop
    // at once, because it has just replaced the string the loop is walking over.
    for (char c : fs.ShortDateFormat) {
        const char l = char(c | 0x20);
        if (l == 'd') {
            fs.ShortDateFormat = "dd/mm/yy @";
            break;
        }
        if (l == 'm') {
            fs.ShortDateFormat = "mm/dd/yy @";
            break;
        }
        if (l == 'y') {
            fs.ShortDateFormat = "yy/mm/dd @";
            break;
        }
    }
}

// Widens the tree panel when its longest row would be cut, and does not narrow it: a need of 180
// makes 155 into 180, a need of 140 leaves 155. The cast is there because QTreeView hides this
// size hint as protected while its base class offers it publicly.
void TResEditr::FitKindTree() {
    // The view's own measure, indentation and icon included.
    const int need = static_cast<QAbstractItemView*>(TreeView)->sizeHintForColumn(0) + 2 * TreeView->frameWidth();
    TreeViewPanel->setFixedWidth(std::max(TreeViewPanel->width(), need));
}

void TResEditr::showEvent(QShowEvent* Event) {
    QDialog::showEvent(Event);
    // A spontaneous event comes from the window system, for example on restoring a minimized
    // window. Running FormShow for it would throw away the open project.
    if (Event->spontaneous()) return;
    GuardHandler(this, [&] { FormShow(); });
}

// Runs at every real show. The first one reads the settings and fills the combo boxes; later ones
// start with a fresh project in the existing window. Then the file handed over by the modal entry
// is opened, and the database of the IDE's project if it exists.
void TResEditr::FormShow() {
    TBusy busy(this);
    // A destructor does the clean-up so that the box and the cursor are put right on an exception
    // too. The progress box is hidden in any case but deleted only when the window was given
    // ownership of it.
    struct End {
        TResEditr* w;
        ~End() {
            if (w->FProgressBox) {
                w->FProgressBox->hide();
                if (w->FOwnsProgressBox) {
                    delete w->FProgressBox.data();
                    w->FProgressBox = nullptr;
                }
            }
            SetScreenCursor(crDefault);
        }
    } end{this};
    auto progress = [&](const char* t) {
        if (FProgressBox) FProgressBox->SetSplashStatusText(t);
    };
    if (FFirstShow) {
        FListUpdating = true;
        FSplitControl = std::make_unique<TSplitControl>(this);
        progress("Reading Defaults");
        // The settings come first because CreateProject hands the default language and the compile
        // options on, and the tree reads the start page from them.
        ReadSettings();
        CreateProject();
        BuildResourceTree("Unnamed.Drc");
        FitKindTree();
        progress("Assigning resources");
        auto fill = [](QWidget* w, const TNameTable& T) {
            auto* c = static_cast<QComboBox*>(w);
            // The value is stored as an unsigned int, the same type ChooseData searches for later.
            for (const auto& [name, value] : T) c->addItem(Q(name), QVariant::fromValue(uint(value)));
            // VOS_DOS_WINDOWS16 and VOS_DOS_WINDOWS32 must read apart.
            FitComboToItems(c);
        };
        fill(FVerControls[8], FResources->Version.OsTable);
        fill(FVerControls[9], FResources->Version.TypeTable);
        fill(FVerControls[10], FResources->Version.LanguageTable);
        progress("Nurdling Resources");
        fill(FVerControls[11], FResources->Version.CodePageTable);
        SetDateFormats();
        // This has to wait until the four combo boxes are filled, since it picks their entries by
        // text or value and then copies the choices into the project.
        ResetVersionPage();
        FListUpdating = false;
    }
    if (!FFileToOpen.empty()) OpenResourceFile(FFileToOpen);
    const std::string Name = ProjectDrcName();
    if (!FFirstShow) {
        FListUpdating = true;
        CreateProject();
        ResetProject(true);
        FListUpdating = false;
    }
    progress("Reading DRC File");
    // The test comes first so that an IDE project without a resource database opens quietly,
    // without the "not found" message of OpenResourceFile.
    if (Exists(Name)) OpenResourceFile(Name);
    SelectStartNode();
    // The lists filled above widen the layout; grown now, before the window
    // manager frames the window, it is centred at its final size.
    if (FFirstShow && layout()) {
        layout()->activate();
        resize(size().expandedTo(minimumSize()));
    }
    FFirstShow = false;
}

// Watches the splitter and passes its mouse events on. The event is not swallowed: the result of
// the base class is returned, so the frame still gets it.
bool TResEditr::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == Splitter) {
        // Only the mouse events below are QMouseEvents.
        auto mouse = [Event] { return static_cast<QMouseEvent*>(Event); };
        switch (Event->type()) {
        case QEvent::MouseButtonPress: {
            QMouseEvent* me = mouse();
            GuardHandler(this, [&] { SplitterMouseDown(me->button(), me->buttons(), me->modifiers()); });
            break;
        }
        case QEvent::MouseMove: {
            const QPoint at = mouse()->position().toPoint();
            GuardHandler(this, [&] { SplitterMouseMove(at.x(), at.y()); });
            break;
        }
        case QEvent::MouseButtonRelease:
            GuardHandler(this, [&] { SplitterMouseUp(); });
            break;
        default:
            break;
        }
    }
    return QDialog::eventFilter(Watched, Event);
}

// A drag starts with the left button alone and without Shift, Ctrl or Alt. A second button pressed
// at the same time makes Buttons differ from Qt::LeftButton and is refused.
void TResEditr::SplitterMouseDown(Qt::MouseButton Button, Qt::MouseButtons Buttons, Qt::KeyboardModifiers Shift) {
    if (!FSplitControl || Button != Qt::LeftButton || Buttons != Qt::LeftButton) return;
    if (Shift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) return;
    FSplitControl->StartSplit(Splitter, TreeViewPanel);
}

void TResEditr::SplitterMouseMove(int X, int Y) {
    if (FSplitControl && FSplitControl->IsSplitting()) FSplitControl->MoveSplit(X, Y);
}

void TResEditr::SplitterMouseUp() {
    if (FSplitControl && FSplitControl->IsSplitting()) FSplitControl->FinishSplit();
}

// The window's registration carries its own copy of the caption, so each new title, such as that
// of a newly opened database, is passed on to it.
void TResEditr::changeEvent(QEvent* Event) {
    if (Event->type() == QEvent::WindowTitleChange) FRegistration.SetCaption(QStringToAnsi(windowTitle()));
    QDialog::changeEvent(Event);
}

// FormCloseQuery may refuse, and then the event is ignored and the window stays. Otherwise the
// base class goes on to call done(), where FClosing shows that the question has been answered.
void TResEditr::closeEvent(QCloseEvent* Event) {
    if (!FormCloseQuery()) {
        Event->ignore();
        return;
    }
    QDialog::closeEvent(Event);
}

// The window has no cancel action: Escape closes nothing, as in a main
// window (a dialog would take it as Cancel). Nor has it a default button:
// a dialog would take Enter that a control passed on to the default button
// of a dialog it owns (the find dialog's Find Next, an item editor's Add).
// F1 opens the help of the focused control.
void TResEditr::keyPressEvent(QKeyEvent* Event) {
    if (Event->key() == Qt::Key_Escape && Event->modifiers() == Qt::NoModifier) {
        Event->accept();
        return;
    }
    if (Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) {
        Event->accept();
        return;
    }
    if (Event->key() == Qt::Key_F1 && Event->modifiers() == Qt::NoModifier) {
        GuardHandler(this, [&] { ShowControlHelp(focusWidget(), this); });
        return;
    }
    QDialog::keyPressEvent(Event);
}

void TResEditr::done(int Result) {
    // The modal end comes here without a close event.
    if (!FClosing && !FormCloseQuery()) return;
    // Cleared at once, so that the next closing of the same window asks again.
    FClosing = false;
    QDialog::done(Result);
}

// Decides whether the window may close and, if so, saves the settings and frees the editors. The
// result is set as the last step, so a cancelled question or an exception on the way leaves it
// false and the window open.
bool TResEditr::FormCloseQuery() {
    bool ok = false;
    // This must be tested before the TBusy below is taken. A close that arrives while another
    // command runs is turned down.
    if (Busy()) return false;
    // The save that closing may start handles events like any other.
    TBusy busy(this);
    GuardHandler(this, [&] {
        if (!QuerySave()) return;
        WriteSettings();
        FreeEditors();
        // After a modal run the project is freed with the closing. With IDE services the window
        // can be shown again, and FormShow then replaces the project. The project goes before
        // ResetProject, which skips the version page when there is none.
        if (!FServices) {
            FResources.reset();
            ResetProject(false);
        }
        ok = true;
    });
    // done() follows a close event; the question is not asked twice.
    FClosing = ok;
    return ok;
}

// Builds the fixed tree under a root that shows the database's name. Each node carries a type
// number, with 0 for headings, and FindStartNode skips those. The flag is put back to its former
// value, not cleared, since most callers already hold it.
void TResEditr::BuildResourceTree(const std::string& RootText) {
    const bool was = FListUpdating;
    FListUpdating = true;
    TreeView->setUpdatesEnabled(false);
    TreeView->clear();
    auto add = [&](QTreeWidgetItem* parent, const char* text, int type, int image) {
        auto* n = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(TreeView);
        n->setText(0, text);
        n->setData(0, Qt::UserRole, type);
        n->setIcon(0, FTreeImages[size_t(image)]);
        return n;
    };
    QTreeWidgetItem* root = add(nullptr, "", 0, 0);
    root->setText(0, Q(RootText));
    QTreeWidgetItem* res = add(root, "Resources", 0, 0);
    add(res, "Version", 16, 6);
    add(res, "Strings", 6, 5);
    add(res, "Bitmaps", 2, 2);
    add(res, "Icons", 3, 3);
    add(res, "Cursors", 1, 4);
    add(res, "RCData", 10, 11);
    add(res, "Msg Table", 11, 10);
    QTreeWidgetItem* more = add(root, "Additional", 0, 0);
    add(more, "History", 242, 7);
    add(more, "Notes", 243, 8);
    QTreeWidgetItem* help = add(root, "Help Text", 0, 0);
    add(help, "Pop Up", 241, 9);
    TreeView->expandAll();
    // clear() has deleted the item this pointed to, so it must be looked up again after every
    // rebuild.
    FStartNode = FindStartNode();
    TreeView->setUpdatesEnabled(true);
    FListUpdating = was;
}

// Counts the nodes with a type from top to bottom, starting at 1: 1 is Version, 3 Bitmaps, 8
// History and 10 Pop Up. A StartPage outside 1 to 10 gives null, and SelectStartNode then leaves
// the tree as it is.
QTreeWidgetItem* TResEditr::FindStartNode() {
    int count = 0;
    for (QTreeWidgetItemIterator it(TreeView); *it; ++it) {
        if ((*it)->data(0, Qt::UserRole).toInt() == 0) continue;
        if (++count == FSettings.StartPage) return *it;
    }
    return nullptr;
}

void TResEditr::SelectStartNode() {
    if (!FStartNode) return;
    TreeView->setCurrentItem(FStartNode);
    // Called directly because the tree sends no signal when the node is already the current one,
    // and the page must be refreshed after a project change all the same.
    TreeViewChange(FStartNode);
}

QString TResEditr::ActivePageCaption() const { return ResPages->currentWidget()->property("pageCaption").toString(); }

// Shows the page for a tree node: the root gives the statistics, a heading the blank page, other
// nodes the page whose caption matches. It does nothing while FListUpdating is set, so code that
// fills the window must clear the flag before it selects a node.
void TResEditr::TreeViewChange(QTreeWidgetItem* Node) {
    if (FListUpdating || !Node) return;
    Lvc->setText("");
    CurTvItem->setText(Node->text(0));
    if (!Node->parent()) {
        FreeEditors();
        ShowResourceStats();
        ResPages->setCurrentIndex(pgStats);
        // The "&View" items belong to the Icon and Cursor pages alone.
        miView->setVisible(false);
        return;
    }
    const QString text = Node->text(0);
    int page = -1;
    // The first pass compares the whole text, the second the text without a final "s". "Notes" is
    // found in the first; "Bitmaps" fails there and is found as "Bitmap" in the second. "Help
    // Text" has no "s" to drop and stays without a page.
    for (int pass = 0; pass < 2 && page < 0; ++pass) {
        QString t = text;
        if (pass == 1) {
            if (!t.endsWith('s')) break;
            t.chop(1);
        }
        for (int i = 0; i < 12; ++i)
            if (t.compare(PageCaptions[i], Qt::CaseInsensitive) == 0) page = i;
    }
    if (page < 0) {
        FreeEditors();
        if (ResPages->currentIndex() == pgBlank) return;
        page = pgBlank;
    }
    // Item editors belong to the page being left, so they are freed on a change of page. Choosing
    // the current page again keeps them.
    if (page != ResPages->currentIndex()) {
        ResPages->setCurrentIndex(page);
        FreeEditors();
    }
    const bool lists = page != pgBlank && page != pgVersion && page != pgNotes && page != pgStats;
    SpInsRes->setEnabled(lists);
    if (lists) {
        // The caption is read from the page just made current, so this must follow the switch.
        // ApplyViewSettings then carries the new hint into the button's tool tip.
        SpInsRes->setProperty("hint", Q(Format("Insert/Edit %s resource", {QStringToAnsi(ActivePageCaption())})));
        ApplyViewSettings();
    }
    // Null on the blank, version and notes pages, which are not lists.
    FCurrentList = qobject_cast<QTreeWidget*>(ResPages->currentWidget());
    miView->setVisible(page == pgIcon || page == pgCursor);
    if (FCurrentList && FCurrentList->topLevelItemCount() > 0) {
        QTreeWidgetItem* first = FCurrentList->topLevelItem(0);
        FCurrentList->setCurrentItem(first);
        FCurrentList->scrollToItem(first);
    }
}

// Rebuilds every list from the project. Each row keeps the address of its entry, so the rows are
// valid just as long as those entries live.
void TResEditr::FillAll() {
    const void* node = nullptr;  // the entry of the row made next
    // Reads node by reference, so each loop below must set it before calling. The row is returned
    // so that the caller can add a cell that needs another conversion.
    auto row = [&node](QTreeWidget* l, const std::vector<std::string>& cells) {
        auto* r = new QTreeWidgetItem(l);
        for (size_t i = 0; i < cells.size(); ++i) r->setText(int(i), Q(cells[i]));
        SetRowNode(r, node);
        return r;
    };
    TResources& R = *FResources;
    for (QTreeWidget* l : {Sg, History, HelpPopUps, RcDataList, MsgList, Bmps, Icos, Curs}) {
        l->setUpdatesEnabled(false);
        l->clear();
    }
    // The comma operator sets node before row() uses it. The third cell is the string's block of
    // sixteen: id 37 gives 37 / 16 + 1 = 3.
    for (auto* P = R.Strings.First; P; P = P->Next)
        node = P, row(Sg, {P->Name, IntToStr(P->Id), IntToStr(P->Id / 16 + 1), P->Text});
    for (auto* P = R.History.First; P; P = P->Next)
        node = P, row(History, {THistoryResource::FormatPackedVersion(P->FileVer),
                                THistoryResource::FormatPackedVersion(P->ProductVer), DateTimeToStr(P->Date), P->Author,
                                P->Text});
    for (auto* P = R.PopUp->First; P; P = P->Next)
        node = P, row(HelpPopUps, {IntToStr(P->Id), IntToStr(P->Width), P->Text});
    // The file name is added apart from the other cells because it goes through FileNameToQString,
    // not through the text conversion that row() applies.
    for (auto* P = R.RcData->First; P; P = P->Next)
        node = P, row(RcDataList, {P->Name, IntToStr(P->Id), R.RcData->KindName(P->Kind), FlagsToLetters(P->Flags)})
                      ->setText(4, FileNameToQString(P->FileName));
    // An index that is negative or past the end of the list gives an empty cell, so an entry with
    // an unknown severity or facility still gets its row.
    auto nameOf = [](const TNameList& L, int32_t I) {
        return I >= 0 && size_t(I) < L.size() ? L[size_t(I)].first : std::string();
    };
    for (auto* P = R.MsgTables->First; P; P = P->Next)
        node = P, row(MsgList, {P->Name, IntToStr(P->Id), nameOf(R.MsgTables->SeverityNames, P->Severity),
                                nameOf(R.MsgTables->FacilityNames, P->Facility)});
    auto images = [&](QTreeWidget* l, TImageResource& K) {
        for (auto* P = K.First; P; P = P->Next)
            node = P, row(l, {P->Name, IntToStr(P->Id), FlagsToLetters(P->Flags), P->ByName ? "Y" : "N"})
                          ->setText(4, FileNameToQString(P->FileName));
    };
    images(Bmps, *R.Bitmaps);
    images(Icos, *R.Icons);
    images(Curs, *R.Cursors);
    FillThumbnails(Icos);
    FillThumbnails(Curs);
    for (QTreeWidget* l : {Sg, History, HelpPopUps, RcDataList, MsgList, Bmps, Icos, Curs}) l->setUpdatesEnabled(true);
    Notes->setPlainText(AnsiToMemo(R.Notes.Text));
    // The text is read back from the control, which may hold line ends differently from the stored
    // notes. SyncNotes compares against this copy, so such a difference does not pass for an edit.
    FNotesShown = Notes->toPlainText();
}

// Empties the window to match a new or missing project. It must also work without a project, as
// after a modal close, and then leaves out the version page and the file names.
void TResEditr::ResetProject(bool RebuildTree) {
    const bool was = FListUpdating;
    FListUpdating = true;
    if (RebuildTree) BuildResourceTree("Unnamed.Drc");
    for (QTreeWidget* l : {Sg, History, MsgList, RcDataList, HelpPopUps, Bmps, Icos, Curs}) l->clear();
    FillThumbnails(Icos);
    FillThumbnails(Curs);
    Notes->clear();
    FNotesShown.clear();
    if (FResources) {
        ResetVersionPage();
        FResources->SetFileNames("");
    }
    setWindowTitle("[ Untitled ]");
    FListUpdating = was;
}

bool TResEditr::QuerySave() {
    TBusy busy(this);
    // Yes does not end the loop by itself: when the Save as dialog is cancelled, or an edit
    // arrives during the save, FModified stays set and the question comes again. No drops the
    // mark, and Cancel makes the caller give up its command.
    while (FModified) {
        const std::string name = FResources && !FResources->DrcFileName.empty() ? FResources->DrcFileName : "Untitled";
        switch (MessageDlg(name + " NOT saved yet.  Save ?", mtConfirmation, mbYesNoCancel)) {
        case mrYes:
            DoSave();
            break;
        case mrNo:
            SetModified(false);
            break;
        default:
            return false;
        }
    }
    return true;
}

void TResEditr::fmNewClick() {
    if (Busy()) return;
    TBusy busy(this);
    if (!QuerySave()) return;
    // Clears the flag and the cursor even when building the project throws; a flag left set would
    // make the window ignore edits and tree clicks.
    struct End {
        TResEditr* w;
        ~End() {
            w->FListUpdating = false;
            SetScreenCursor(crDefault);
        }
    } end{this};
    SetScreenCursor(crHourGlass);
    FListUpdating = true;
    CreateProject();
    ResetProject(true);
    setWindowTitle("[ Untitled ]");
    EnableFileCommands(false);
    fmSaveAs->setEnabled(true);
    Lvc->setText("");
    SetModified(false);
    // The flag must be off before the start node is selected, because TreeViewChange returns at
    // once while it is set.
    FListUpdating = false;
    SelectStartNode();
}

void TResEditr::FileOpen() {
    if (Busy()) return;
    TBusy busy(this);
    if (!QuerySave()) return;
    TOpenDialogRequest r;
    r.Owner = this;
    r.Filter = DrcFilter;
    r.DefaultExt = "DRC";
    std::string path;
    if (!OpenDialogExecute(r, path)) return;
    OpenResourceFile(path);
}

// Replaces the project by the database at Path. The caller must have settled unsaved edits
// beforehand, since the modified mark is dropped here without a question. A missing file, a failed
// read and an exception all end with an empty, untitled project.
void TResEditr::OpenResourceFile(const std::string& Path) {
    if (Path.empty()) return;
    TBusy busy(this);
    struct End {
        TResEditr* w;
        ~End() {
            if (w->FProgressBox) w->FProgressBox->hide();
            w->FListUpdating = false;
            SetScreenCursor(crDefault);
        }
    } end{this};
    SetScreenCursor(crHourGlass);
    // Until the database is read whole the window is as after New: only
    // Save as of the database commands, so no route writes beside a file
    // that could not be read.
    EnableFileCommands(false);
    fmSaveAs->setEnabled(true);
    CreateProject();
    FResources->SetFileNames(Path);
    PassSettings();
    FModified = false;
    FListUpdating = true;
    if (!Exists(FResources->DrcFileName)) {
        // The box and the hourglass go away first, so that neither is in the way of the message.
        if (FProgressBox) FProgressBox->hide();
        SetScreenCursor(crDefault);
        MessageDlg("File " + Path + " not found", mtInformation, mbOK);
        ResetProject(true);
        return;
    }
    BuildResourceTree(FilePart(Path));
    bool read = false;
    // An exception leaves a half-read project, which is replaced by an empty one before the error
    // travels on to the caller.
    try {
        read = FResources->Open();
    } catch (...) {
        CreateProject();
        ResetProject(true);
        throw;
    }
    if (!read) {
        // A failed read leaves an empty project without a database, so a
        // later Save cannot overwrite the file that could not be read.
        CreateProject();
        ResetProject(true);
        return;
    }
    FillVersionPage();
    FillAll();
    // A database that keeps its own settings brings the tool bar and hints.
    ApplyViewSettings();
    AddMruFile(FResources->DrcFileName);
    setWindowTitle(Q("[ " + FResources->DrcFileName + " ]"));
    if (FResources->Version.Loaded) {
        FResources->Version.FormatVersionText(true);
        FResources->Version.FormatVersionText(false);
        if (FSettings.SetVerToCurTime) {
            auto* dt = static_cast<TDateTimeSpin*>(FVerControls[15]);
            dt->SetDateTime(Now());
            // The control's own signal is ignored while the lists are being filled, so the new
            // date has to be put into the project by hand.
            FResources->Version.SetDate(dt->GetDateTime());
        }
        if (FSettings.IncVerOnLoad) IncFileVersion();
    } else {
        // A database without version information gets the default fields from the settings, which
        // this also writes into the project.
        ResetVersionPage();
    }
    EnableFileCommands(true);
    fmSaveAs->setEnabled(true);
    for (QTreeWidget* l : {Sg, History, MsgList, HelpPopUps, RcDataList})
        if (l->topLevelItemCount() > 0) l->setCurrentItem(l->topLevelItem(0));
    // As in fmNewClick, the flag must be off for the selection to show a page. SetModified comes
    // last, so the date and version number changed on loading do not count as edits.
    FListUpdating = false;
    SelectStartNode();
    SetModified(false);
}

// Edits is the reading of FEdits from before the save. If it was 7 and one field was changed while
// the file was written, FEdits is now 8 and the window stays modified. Typing in the notes is
// caught by the text comparison.
void TResEditr::SavedSince(unsigned Edits) {
    // The save handled events while it wrote: an edit made then may have
    // come after its section was written, so it keeps the window modified.
    if (FEdits == Edits && Notes->toPlainText() == FNotesShown) SetModified(false);
}

// Notes are not copied into the project at each keystroke, so this must run before a save.
// Untouched notes are left as they were read, without a trip through the control's text and back.
void TResEditr::SyncNotes() {
    const QString shown = Notes->toPlainText();
    if (shown == FNotesShown) return;
    FResources->Notes.Text = MemoToAnsi(shown);
    FNotesShown = shown;
}

// Remembers the status text and the number of exceptions under way. Comparing the counts later,
// instead of testing for any exception, keeps the result right even if the job was started while
// another exception was unwinding.
TResEditr::TStatusKeep::TStatusKeep(TResEditr* W)
    : w(W), text(W->StatusText->text()), exceptions(std::uncaught_exceptions()) {}

TResEditr::TStatusKeep::~TStatusKeep() {
    // Just a job that fails gets the old text back; after a success its last message stays in the
    // status bar.
    if (std::uncaught_exceptions() > exceptions) w->StatusText->setText(text);
}

// Called after SavedSince, so a compile that fails does not make the saved database look unsaved.
// The constants unit is written after the compile and is skipped when that throws.
void TResEditr::CompileOnSave() {
    if (!FSettings.CompOnSave) return;
    FResources->Compile();
    FResources->WriteConsts();
}

void TResEditr::fmCompileClick(bool Is32) {
    // Without a database the outputs would have no name and no folder.
    if (!FResources || FResources->DrcFileName.empty()) return;
    TBusy busy(this);
    TStatusKeep status(this);
    THourGlass hourGlass;
    // The bit width chosen by the command holds for this one compile. The destructor restores the
    // project's own setting even after an exception, so a later compile on save follows the
    // settings again.
    struct Keep {
        TResources* r;
        bool was;
        ~Keep() { r->Is32Bit = was; }
    } keep{FResources.get(), FResources->Is32Bit};
    FResources->Is32Bit = Is32;
    FResources->Compile();
    FResources->WriteConsts();
    if (FSettings.AutoUpdate) UpdateProjectConstUnit();
}

// Brings the written constants unit into the IDE's project, or reopens it when it is already
// there. It does nothing without IDE services, so a modal run skips it.
void TResEditr::UpdateProjectConstUnit() {
    if (!FServices) return;
    const std::string project = FServices->GetProjectName();
    // The IDE may have switched projects since the window was shown. Unless the name is still the
    // one ProjectDrcName stored, the unit would be added to the wrong project.
    if (project.empty() || project != FProjectName) return;
    const std::string unit = FResources->ConstsFileName;
    const std::string key = AnsiUpperCase(FilePart(unit));
    bool named = false;
    const int32_t n = FServices->GetUnitCount();
    // Units are compared by file name without folder and without regard to case, and the loop
    // stops at the first match.
    for (int32_t i = 0; i < n && !named; ++i) named = AnsiUpperCase(FilePart(FServices->GetUnitName(i))) == key;
    if (!named) {
        if (!FServices->CreateModule(unit, nullptr, nullptr, 515))
            MessageDlg(Format("Something bad has happened trying to add %s to the current project.", {unit}), mtError,
                       mbOK);
        return;
    }
    // An open unit is closed first, so that opening it again shows the file just written.
    if (FServices->IsFileOpen(unit)) FServices->CloseFile(unit);
    FServices->OpenFile(unit);
}

void TResEditr::fmSaveRcClick() {
    if (!FResources || FResources->DrcFileName.empty()) return;
    // Held over the dialog too: its event loop must not let another
    // command replace the project this one writes.
    TBusy busy(this);
    TSaveDialogRequest r;
    r.Owner = this;
    r.Filter = "Resource Files|*.RC";
    r.DefaultExt = "RC";
    if (!SaveDialogExecute(r)) return;
    TStatusKeep status(this);
    FResources->SetRcFileName(r.FileName);
    // Repaints the area the dialog covered, since the write that follows may hold up painting.
    repaint();
    THourGlass hourGlass;
    FResources->WriteRcFile();
}

void TResEditr::fmAscHistClick() {
    SaveListing(History,
                [this](const std::string& Path) { FResources->History.WriteListing(Path, FResources->DrcFileName); });
}

void TResEditr::fmAscStringsClick() {
    SaveListing(Sg,
                [this](const std::string& Path) { FResources->Strings.WriteListing(Path, FResources->DrcFileName); });
}

// Common part of the two text listings; Write does the actual output to the chosen path. Nothing
// happens for an empty list, or for a project without a database, whose name the listings are
// given.
void TResEditr::SaveListing(QTreeWidget* List, const std::function<void(const std::string&)>& Write) {
    if (List->topLevelItemCount() == 0 || !FResources || FResources->DrcFileName.empty()) return;
    TBusy busy(this);  // over the dialog too, as for the script
    TSaveDialogRequest r;
    r.Owner = this;
    r.Filter = "Text Files|*.TXT";
    r.DefaultExt = "TXT";
    if (!SaveDialogExecute(r)) return;
    TStatusKeep status(this);
    repaint();
    THourGlass hourGlass;
    Write(r.FileName);
}

// Starts a new search at the first row of the given list. With null the list searched last is
// kept.
void TResEditr::pmFindClick(QTreeWidget* List) {
    if (List) FFindList = List;
    FFindStart = 0;
    Fd->show();
}

// Searches from FFindStart downwards and moves it past each hit, so pressing Find again goes on
// from there. Nothing happens until a list has been chosen through its popup menu.
void TResEditr::FdFind() {
    if (!FFindList) return;
    const bool matchCase = Fd->Options() & vcl::TFindDialog::frMatchCase;
    std::string what = Fd->FindText();
    if (!matchCase) what = AnsiUpperCase(what);
    const int count = FFindList->topLevelItemCount();
    for (int i = FFindStart; i < count; ++i) {
        QTreeWidgetItem* row = FFindList->topLevelItem(i);
        std::string text;
        // The cells are joined without a gap, so a match may run across two columns: the name "AB"
        // with the id "12" gives "AB12", which contains "B1".
        for (int c = 0; c < FFindList->columnCount(); ++c) text += QStringToAnsi(row->text(c));
        // Both sides are put in capitals when case does not matter; the searched text was
        // converted once before the loop.
        if (!matchCase) text = AnsiUpperCase(text);
        if (text.find(what) == std::string::npos) continue;
        if (FFindList == Sg) {
            SelectStringByName(row->text(0));
            ShowStringCaption();
            LoadStringEditor();
            FFindStart = i + 1;
        } else {
            FFindList->setCurrentItem(row);
            // After a hit in the last row the next search begins at the top: with 5 rows a hit at
            // index 4 sets the start to 0.
            FFindStart = i + 1 < count ? i + 1 : 0;
            FFindList->scrollToItem(row);
        }
        return;
    }
    MessageDlg(Format("Token \"%s\" not found.", {Fd->FindText()}), mtInformation, mbOK);
}

// Selects the first row whose name matches exactly, case included. When there is none, the
// selection stays as it was.
void TResEditr::SelectStringByName(const QString& Name) {
    for (int i = 0; i < Sg->topLevelItemCount(); ++i)
        if (Sg->topLevelItem(i)->text(0) == Name) {
            Sg->setCurrentItem(Sg->topLevelItem(i));
            Sg->scrollToItem(Sg->topLevelItem(i));
            return;
        }
}

// Shows the id and text of the selected string, for example " (37) -> Hello", or clears the
// caption when no row is selected.
void TResEditr::ShowStringCaption() {
    QTreeWidgetItem* row = SelectedRow(Sg);
    Lvc->setText(row ? Q(Format(" (%s) -> %s", {QStringToAnsi(row->text(1)), QStringToAnsi(row->text(3))}))
                     : QString());
}

// The Busy() test lives here and not in DoSave, because QuerySave calls DoSave while it is itself
// holding a TBusy.
void TResEditr::fmSaveClick() {
    if (Busy()) return;
    TBusy busy(this);
    DoSave();
}

void TResEditr::fmSaveAsClick() {
    if (Busy()) return;
    TBusy busy(this);
    DoSaveAs();
}

void TResEditr::DoSave() {
    if (FResources->DrcFileName.empty()) {
        DoSaveAs();
        return;
    }
    // Another editor may have saved the database since it was read here;
    // declining keeps this window's edits for a later Save or Save as.
    if (FResources->ChangedOnDisk() &&
        MessageDlg(Format("%s has changed on disk. Overwrite it?", {FResources->DrcFileName}), mtConfirmation,
                   mbYesNo) != mrYes)
        return;
    TStatusKeep status(this);
    THourGlass hourGlass;
    const unsigned edits = FEdits;
    // The notes must be in the project before it is written. FEdits was read before this step, so
    // any edit from here on is noticed by SavedSince.
    SyncNotes();
    FResources->Save();
    SavedSince(edits);
    CompileOnSave();
    if (FSettings.AutoUpdate) UpdateProjectConstUnit();
}

// Asks for a name and saves the project under it. A cancelled dialog changes nothing and leaves
// the modified mark set, which makes QuerySave ask again.
void TResEditr::DoSaveAs() {
    TSaveDialogRequest r;
    r.Owner = this;
    r.Filter = DrcFilter;
    r.DefaultExt = "DRC";
    r.OverwritePrompt = true;
    if (!SaveDialogExecute(r)) return;
    TStatusKeep status(this);
    THourGlass hourGlass;
    // A database that could not be written leaves the project, the title
    // and the commands on the names it had.
    TResources& R = *FResources;
    const std::string names[] = {R.DrcFileName, R.R16FileName, R.R32FileName, R.RcFileName, R.ConstsFileName};
    R.SetFileNames(r.FileName);
    PassSettings();
    const unsigned edits = FEdits;
    try {
        SyncNotes();
        R.Save();
    } catch (...) {
        // The same order as in names above, since the two arrays are matched by index when the old
        // names are put back.
        std::string* fields[] = {&R.DrcFileName, &R.R16FileName, &R.R32FileName, &R.RcFileName, &R.ConstsFileName};
        for (size_t i = 0; i < 5; ++i) *fields[i] = names[i];
        throw;
    }
    setWindowTitle(Q(r.FileName));
    SavedSince(edits);
    EnableFileCommands(true);
    if (QTreeWidgetItem* root = TreeView->topLevelItem(0)) root->setText(0, Q(FilePart(r.FileName)));
    // Save as offers nothing to the IDE's project and adds no recent file.
    CompileOnSave();
}

// Puts a path at the top of the recent files in the File menu, which holds at most four. A path
// that is already listed keeps its place.
void TResEditr::AddMruFile(const std::string& Path) {
    // The menu captions are the store of the recent paths. "&1 C.DRC" loses its first three
    // characters and gives "C.DRC"; this works as long as the numbers have a single digit.
    auto pathOf = [](QAction* a) { return QStringToAnsi(a->text().mid(3).trimmed()); };
    if (FMru.empty()) {
        FMruSeparator = FileMenu->addSeparator();
    } else {
        for (QAction* a : FMru)
            if (pathOf(a) == Path) return;
    }
    // With no recent item yet this is null, and the new one is appended after the separator just
    // added.
    QAction* before = FMru.empty() ? nullptr : FMru.front();
    auto* item = new QAction(FileMenu);
    FileMenu->insertAction(before, item);
    connect(item, &QAction::triggered, this, [this, item] {
        // The caption is copied at the click, so that the handler does not depend on the menu item
        // while it replaces projects and rebuilds the list.
        const std::string caption = QStringToAnsi(item->text());
        GuardHandler(this, [&] { PrevFileClick(caption); });
    });
    FMru.insert(FMru.begin(), item);
    if (FMru.size() > 4) {
        // Deleting the action also takes it out of the menu. At this point it is the fifth and
        // oldest one.
        delete FMru.back();
        FMru.pop_back();
    }
    for (size_t i = 0; i < FMru.size(); ++i) {
        // The new item has no caption yet, so its path comes from the argument. The others keep
        // their path and get a new number: "&1 A.DRC" becomes "&2 A.DRC".
        const std::string p = i == 0 ? Path : pathOf(FMru[i]);
        FMru[i]->setText(Q(Format("&%d %s", {int(i + 1), p})));
    }
}

std::vector<std::string> TResEditr::MruFiles() const {
    std::vector<std::string> out;
    for (QAction* a : FMru) out.push_back(QStringToAnsi(a->text().mid(3).trimmed()));
    return out;
}

void TResEditr::PrevFileClick(const std::string& Caption) {
    if (Busy()) return;
    TBusy busy(this);
    const std::string path = QStringToAnsi(Q(Caption).mid(3).trimmed());
    if (!QuerySave()) return;
    OpenResourceFile(path);
}

// Loads the settings and the recent files from the registry. It is also run by the menu command,
// where paths already in the menu are not added twice.
void TResEditr::ReadSettings() {
    TRegIniFile ini(kAddinKey);
    FSettings.Load(ini);
    ApplyViewSettings();
    const std::vector<std::string> files = ReadResRecentFiles(ini);
    // Read from the end because AddMruFile inserts at the top: for A, B, C it adds C, B and then
    // A, which leaves A first. Blank entries are skipped.
    for (auto it = files.rbegin(); it != files.rend(); ++it) {
        const std::string p = QStringToAnsi(Q(*it).trimmed());
        if (!p.empty()) AddMruFile(p);
    }
}

void TResEditr::WriteSettings() {
    TRegIniFile ini(kAddinKey);
    // A copy is saved, so the tool bar's present state goes to the registry without changing the
    // settings in use. isHidden() is asked because isVisible() would also be false whenever the
    // window itself is not shown.
    TResEditorSettings F = FSettings;
    F.Toolbar = !Tb->isHidden();
    F.Save(ini, MruFiles());
}

void TResEditr::ApplyViewSettings() {
    Tb->setVisible(FSettings.Toolbar);
    // The text comes from the "hint" property, so switching hints off and on again loses nothing,
    // and a hint changed by TreeViewChange is picked up here.
    for (QAction* a : Tb->actions()) a->setToolTip(FSettings.Hints ? a->property("hint").toString() : QString());
}

void TResEditr::mmDefaultsClick() {
    if (Busy()) return;
    TBusy busy(this);
    std::unique_ptr<TSetDefs> d;
    {
        // The hourglass ends with this block, before the dialog runs; otherwise the user would
        // work in the dialog under a waiting cursor.
        THourGlass hourGlass;
        d = std::make_unique<TSetDefs>(this);
        d->setWindowIcon(windowIcon());
        d->LoadFrom(FSettings, FResources->Version, !Tb->isHidden(), FSettings.Hints);
    }
    // The dialog has its own copy of the values until StoreTo, so any other ending leaves the
    // settings untouched.
    if (d->exec() != QDialog::Accepted) return;
    THourGlass hourGlass;
    d->StoreTo(FSettings);
    ApplyViewSettings();
    // The project's compile options and unit name follow at once; language
    // and version defaults wait for the next New or Open.
    PassSettings();
}

namespace {
// A text that is not in the box gives index -1, which clears the selection instead of keeping the
// old one.
void ChooseText(QWidget* W, const std::string& Text) {
    auto* c = static_cast<QComboBox*>(W);
    c->setCurrentIndex(c->findText(AnsiToQString(Text)));
}
// The search value is wrapped as an unsigned int, as the items were when FormShow filled the box.
// An unknown value leaves nothing selected, and SetVersionField then does not change the language
// or character set.
void ChooseData(QWidget* W, unsigned Data) {
    auto* c = static_cast<QComboBox*>(W);
    c->setCurrentIndex(c->findData(QVariant::fromValue(Data)));
}
QString EditText(QWidget* W) { return static_cast<QLineEdit*>(W)->text(); }
}  // namespace

// Copies one field of the version page into the project. Value counts for numbers 0 to 7; the
// others read their control, so it must hold the new content already. The project counts version
// parts from 1: number 5 is product part 5 - 3 = 2. Number 14 has no branch and does nothing.
void TResEditr::SetVersionField(int Tag, int Value) {
    TVersionResource& V = FResources->Version;
    auto text = [&] { return QStringToAnsi(EditText(FVerControls[Tag])); };
    auto combo = [&] { return static_cast<QComboBox*>(FVerControls[Tag]); };
    if (Tag >= 0 && Tag < 4)
        V.SetFileVersionPart(Tag + 1, Value);
    else if (Tag >= 4 && Tag < 8)
        V.SetProductVersionPart(Tag - 3, Value);
    else if (Tag == 8)
        V.FileOs = QStringToAnsi(combo()->currentText());
    else if (Tag == 9)
        V.FileType = QStringToAnsi(combo()->currentText());
    else if (Tag == 10) {
        if (combo()->currentIndex() >= 0) V.SetLanguage(uint16_t(combo()->currentData().toUInt()));
    } else if (Tag == 11) {
        if (combo()->currentIndex() >= 0) V.SetCharSet(uint16_t(combo()->currentData().toUInt()));
    } else if (Tag == 12)
        V.SetCompanyName(text());
    else if (Tag == 13)
        V.SetFileDescription(text());
    else if (Tag == 15)
        V.SetDate(static_cast<TDateTimeSpin*>(FVerControls[15])->GetDateTime());
    else if (Tag == 16)
        V.SetInternalName(text());
    else if (Tag == 17)
        V.SetLegalCopyright(text());
    else if (Tag == 18)
        V.SetOriginalFilename(text());
    else if (Tag == 19)
        V.LegalTrademarks = text();
    else if (Tag == 20)
        V.Comments = text();
    else if (Tag == 21)
        V.SpecialBuild = text();
    else if (Tag == 22)
        V.ProductName = text();
    else if (Tag == 23)
        V.PrivateBuild = text();
}

// Puts the defaults on the version page and then into the project. It needs a project and filled
// combo boxes. The signals are held off meanwhile, so the window is not marked modified.
void TResEditr::ResetVersionPage() {
    const bool was = FListUpdating;
    FListUpdating = true;
    auto set = [&](int tag, const std::string& t) { static_cast<QLineEdit*>(FVerControls[tag])->setText(Q(t)); };
    set(12, FSettings.CompName);
    set(17, FSettings.CopName);
    set(19, FSettings.TradeMarks);
    for (int t : {13, 16, 18, 20, 22}) set(t, "");
    for (int i = 0; i < 8; ++i) static_cast<QSpinBox*>(FVerControls[i])->setValue(0);
    static_cast<TDateTimeSpin*>(FVerControls[15])->SetDateTime(Now());
    set(21, "No");
    set(23, "No");
    ChooseText(FVerControls[8], FSettings.FileOs);
    ChooseText(FVerControls[9], FSettings.FileType);
    ChooseData(FVerControls[10], FSettings.Language);
    ChooseData(FVerControls[11], FSettings.CharSet);
    // Carries all fields over in one go, since the handlers were silent. The 0 suits the eight
    // version parts, which were just set to 0; the other fields are read from their controls.
    for (int t = 0; t < 24; ++t) SetVersionField(t, 0);
    FListUpdating = was;
}

// The opposite way to ResetVersionPage: it shows what the project holds. FListUpdating keeps the
// controls from writing their values back one by one while the rest still show old ones.
void TResEditr::FillVersionPage() {
    const bool was = FListUpdating;
    FListUpdating = true;
    const TVersionResource& V = FResources->Version;
    const int32_t parts[8] = {V.FileVer1, V.FileVer2, V.FileVer3, V.FileVer4,
                              V.ProdVer1, V.ProdVer2, V.ProdVer3, V.ProdVer4};
    for (int i = 0; i < 8; ++i) static_cast<QSpinBox*>(FVerControls[i])->setValue(parts[i]);
    ChooseText(FVerControls[8], V.FileOs);
    ChooseText(FVerControls[9], V.FileType);
    const std::pair<int, const std::string*> texts[] = {
        {12, &V.CompanyName},      {13, &V.FileDescription}, {16, &V.InternalName}, {17, &V.LegalCopyright},
        {18, &V.OriginalFilename}, {21, &V.SpecialBuild},    {23, &V.PrivateBuild}, {19, &V.LegalTrademarks},
        {20, &V.Comments},         {22, &V.ProductName}};
    for (auto [tag, t] : texts) static_cast<QLineEdit*>(FVerControls[tag])->setText(Q(*t));
    static_cast<TDateTimeSpin*>(FVerControls[15])->SetDateTime(V.Date);
    ChooseData(FVerControls[10], V.Language);
    ChooseData(FVerControls[11], V.CharSet);
    FListUpdating = was;
}

void TResEditr::IncFileVersion() {
    int v[4];
    for (int i = 0; i < 4; ++i) v[i] = static_cast<QSpinBox*>(FVerControls[i])->value();
    for (int i = 3; i >= 0; --i) {
        if (++v[i] < 100) break;
        v[i] = 0;
    }
    const bool was = FListUpdating;
    FListUpdating = true;
    for (int i = 0; i < 4; ++i) static_cast<QSpinBox*>(FVerControls[i])->setValue(v[i]);
    FListUpdating = was;
    // The boxes changed with their handlers held off, so the project gets the parts here, without
    // being marked modified.
    for (int i = 0; i < 4; ++i) FResources->Version.SetFileVersionPart(i + 1, v[i]);
}

// Fills the read-only fields of the statistics page from the project as it is now. It runs when
// the root of the tree is chosen, so the numbers are those of that moment.
void TResEditr::ShowResourceStats() {
    const TResources& R = *FResources;
    const std::string state = FModified ? "Modified" : "UnModified";
    auto put = [&](const char* n, const std::string& t) {
        FInfo[n]->setText(Q(t));
        FInfo[n]->setCursorPosition(0);  // a long file name shows its start
    };
    if (!R.DrcFileName.empty()) {
        put("InfName", R.DrcFileName);
        std::error_code ec;
        // The error_code form reports a file that is gone as a text in the field instead of
        // throwing.
        const auto size = std::filesystem::file_size(R.DrcFileName, ec);
        if (!ec) {
            const auto mtime = QFileInfo(FileNameToQString(R.DrcFileName)).lastModified();
            // The file's local time is rebuilt as a TDateTime, the day plus the time as a fraction
            // of it, so that it is shown in the same format as the history dates.
            const TDateTime when = EncodeDate(uint16_t(mtime.date().year()), uint16_t(mtime.date().month()),
                                              uint16_t(mtime.date().day())) +
                                   EncodeTime(uint16_t(mtime.time().hour()), uint16_t(mtime.time().minute()),
                                              uint16_t(mtime.time().second()), 0);
            put("Info", Format("%d bytes, dated : %s status %s", {int64_t(size), DateTimeToStr(when), state}));
        } else {
            put("Info", "FILE MISSING ?");
        }
    } else {
        put("InfName", "Unnamed.Drc");
        put("Info", state);
    }
    put("InfVer", R.Version.Loaded ? "Yes" : "No");
    put("InfStrings", IntToStr(R.Strings.Count));
    put("InfRcData", IntToStr(R.RcData->Count));
    put("InfMessages", IntToStr(R.MsgTables->Count));
    put("InfHistory", IntToStr(R.History.Count));
    put("InfPopUp", IntToStr(R.PopUp->Count));
    put("InfBmp", IntToStr(R.Bitmaps->Count));
    put("InfIco", IntToStr(R.Icons->Count));
    put("InfCur", IntToStr(R.Cursors->Count));
    // Asks the control, not the project, because notes typed since the last save reach the project
    // in SyncNotes.
    put("InfNotes", Notes->toPlainText().isEmpty() ? "No" : "Yes");
}

// Uses the progress box as the About box and makes one when the window has none. An owned box is
// deleted afterwards, any other is hidden and kept for the next time.
void TResEditr::ShowAboutBox() {
    TBusy busy(this);
    if (!FProgressBox) {
        FProgressBox = new TSplash(Application().Handle());
        Application().Own(FProgressBox);
        FProgressBox->VersionFile = TRegIniFile(kAddinKey).ReadString("", "Dll", "");
    }
    // exec runs an event loop in which the window or the box may be destroyed. The guarded
    // pointers tell, and then no member may be touched any more.
    QPointer<TResEditr> self(this);
    QPointer<TSplash> box = FProgressBox;
    box->SetSplashStatusLabel("Status");
    box->SetSplashStatusText(" Idle");
    box->Cancel->show();
    box->exec();
    if (!self || !box) return;
    if (FOwnsProgressBox) {
        delete box.data();
        FProgressBox = nullptr;
    } else {
        box->hide();
    }
}

// The entries.

void ShowResourceEditor(IdeServices* Services, TSplash* ProgressBox) {
    GuardEntry([&] {
        if (!Services) return;
        // Must be read before show(). A window that is already visible gets no new show event, so
        // FormShow does not run and would not hide the progress box; the last step does it
        // instead.
        const bool wasVisible = ResEditr && ResEditr->isVisible();
        if (!ResEditr) {
            ResEditr = new TResEditr(Application().Handle());
            Application().Own(ResEditr);
            ResEditr->FProgressBox = ProgressBox;
        }
        // Set before show(), because FormShow asks the services for the project name during that
        // call.
        ResEditr->FServices = Services;
        ResEditr->setWindowState(ResEditr->windowState() & ~Qt::WindowMinimized);
        ResEditr->show();
        ResEditr->raise();
        ResEditr->activateWindow();
        if (wasVisible && ProgressBox) ProgressBox->hide();
    });
}

// Runs the editor as a modal window without IDE services and returns false when an editor window
// already exists. The box and takenOver are declared outside the guarded part so that the clean-up
// at the end can still see them after a failure.
bool RunResourceEditorModal(const char* VersionFile, const char* DrcFile) {
    QPointer<TSplash> box;
    bool takenOver = false;
    const bool ok = GuardRunEntry([&] {
        if (ResEditr) return false;
        box = new TSplash(Application().Handle());
        Application().Own(box);
        box->Cancel->hide();
        // The names come as C strings that may be null, from which a std::string must not be
        // built.
        box->VersionFile = VersionFile ? VersionFile : "";
        SetResourceEditorDateFormats();
        box->show();
        box->repaint();
        ShowModalAndFree<TResEditr>(&ResEditr, [&](TResEditr* w) {
            // With a database to open, the window takes the box over and
            // frees it after its first show; otherwise the box stays.
            w->FServices = nullptr;
            // The fields are set before the window is shown, since FormShow reads the file name
            // and the box during its first run.
            if (DrcFile) w->FFileToOpen = DrcFile;
            w->FOwnsProgressBox = takenOver = DrcFile != nullptr;
            w->FProgressBox = box;
        });
        return true;
    });
    // After a failure the box is freed here unless the window has been given it to delete. The
    // guarded pointer is null if the box is already gone.
    if (!ok && box && !takenOver) delete box.data();
    return ok;
}
