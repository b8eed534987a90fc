// Every window and dialog of the resource editor at its design size,
// offscreen: the main window on each page, each item editor, the Defaults
// dialog on each tab, the facility editor and the language picker, under
// the default font and (the test's second run) a larger one. The layout
// walker fails on any text cut by its control, on controls that overlap and
// on a dialog whose tab order does not follow its form.
#include "EditorTestUtil.h"
#include "Defaults.h"
#include "SelLang.h"
#include "StMsgFac.h"
#include "support/LayoutWalker.h"
#include "vcl/Help.h"
#include "vcl/Spin.h"
#include "vcl/SpinEdit.h"

#include <QHelpEvent>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidgetItemIterator>

namespace {

using edtest::EditorTest;

// The filled window may come back null, so tests that use it stop with ASSERT_TRUE before touching
// it.
class ResEditorLayout : public EditorTest {
  protected:
    // The callback gives the project one string, one history entry and a notes text, and adds
    // nothing to the other kinds.
    TResEditr* ShowFilled() {
        return ShowWith([](TResources& r) {
            r.Strings.Add(1, "IDS_ONE", "first");
            r.History.Add(0x01000000, 0x01000000, 35300.5, "Kem", "made");
            r.Notes.Text = "some notes";
        });
    }
};

// The first entry is the tree's root, which shows the database's file name; the rest are the texts
// of the nodes below it.
const char* const Nodes[] = {"Test.DRC", "Resources", "Version",    "Strings", "Bitmaps", "Icons",     "Cursors",
                             "RCData",   "Msg Table", "Additional", "History", "Notes",   "Help Text", "Pop Up"};

TEST_F(ResEditorLayout, MainWindowOnEveryPage) {
    TResEditr* w = ShowFilled();
    ASSERT_TRUE(w);
    w->resize(648, 499);
    for (const char* node : Nodes) {
        Page(w, node);
        // EXPECT rather than ASSERT, so one page that does not fit still lets the later pages be
        // checked, and the message names the page.
        EXPECT_TRUE(qvtest::LayoutFits(w)) << "page of " << node;
    }
}

TEST_F(ResEditorLayout, ToolBarGlyphsAndTreeImages) {
    TResEditr* w = ShowFilled();
    ASSERT_TRUE(w);
    auto* bar = w->findChild<QToolBar*>("Tb");
    ASSERT_TRUE(bar);
    // The count comes first because the loops below would pass on an empty bar. A toolbar's
    // separators are actions too and carry no icon, so one among the eight would fail the next
    // check.
    ASSERT_EQ(bar->actions().size(), 8);
    for (QAction* a : bar->actions()) {
        EXPECT_FALSE(a->icon().isNull()) << a->objectName().toStdString();
        // An icon can be non-null and still render nothing, so the pixmap itself is asked for.
        EXPECT_FALSE(a->icon().pixmap(20, 20).toImage().isNull());
    }
    // The glyphs differ from one another, so the buttons can be told apart.
    for (int i = 0; i < bar->actions().size(); ++i)
        for (int j = i + 1; j < bar->actions().size(); ++j)
            EXPECT_NE(bar->actions()[i]->icon().pixmap(20, 20).toImage(),
                      bar->actions()[j]->icon().pixmap(20, 20).toImage());
    // The iterator walks nested items as well as top-level ones, and gives null after the last.
    for (QTreeWidgetItemIterator it(w->findChild<QTreeWidget*>("TreeView")); *it; ++it)
        EXPECT_FALSE((*it)->icon(0).isNull()) << (*it)->text(0).toStdString();
}

// A 255-character string in the caption bar above the list: the bar elides
// it, and the window keeps its width.
TEST_F(ResEditorLayout, LongCaptionNeverWidensTheWindow) {
    // W is among the widest letters, so a label that grew with its text would push the window far
    // beyond its set width.
    const std::string longText(255, 'W');
    TResEditr* w = ShowWith([&](TResources& r) { r.Strings.Add(1, "IDS_LONG", longText); });
    ASSERT_TRUE(w);
    w->resize(648, 499);
    // Read back rather than taken as 648, since a minimum size could have altered the request.
    const int width = w->width();
    Page(w, "Strings");
    auto* sg = w->findChild<QTreeWidget*>("Sg");
    SelectRow(sg, 0);
    w->ShowStringCaption();
    // Qt posts layout requests instead of acting on them at once. Without this delivery the widths
    // below would be read before the long text could have any effect, and the test would prove
    // nothing.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    auto* lvc = w->findChild<QLabel*>("Lvc");
    // The label keeps the whole string, 8 characters of prefix and 255 of text, so eliding must
    // not shorten what text() returns.
    EXPECT_EQ(lvc->text().toStdString(), " (1) -> " + longText);
    EXPECT_EQ(w->width(), width);
    EXPECT_LE(lvc->width(), width);
    // The list's own cell elides the text too; only the caption bar matters.
    for (const std::string& p : qvtest::LayoutProblems(w)) EXPECT_EQ(p.find("Lvc"), std::string::npos) << p;
}

// Escape in the main window closes nothing.
TEST_F(ResEditorLayout, EscapeKeepsTheMainWindow) {
    TResEditr* w = ShowFilled();
    ASSERT_TRUE(w);
    for (const char* node : {"Strings", "Version", "Notes"}) {
        Page(w, node);
        // The key goes where a user's would, to the focused control, and climbs to its parents if
        // not accepted. With no focused control the window gets it directly.
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : w;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
        EXPECT_TRUE(w->isVisible()) << node;
    }
    // Sent to the window itself this time, since a control on the page may have consumed the
    // earlier presses.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(ResourceEditorInstance(), w);
}

TEST_F(ResEditorLayout, ItemEditors) {
    TResEditr* w = ShowFilled();
    ASSERT_TRUE(w);
    // Each node is paired with the command that opens its editor; the page is selected before the
    // command is called through the member pointer.
    const std::pair<const char*, void (TResEditr::*)()> editors[] = {
        {"Strings", &TResEditr::OpenStringEditor}, {"History", &TResEditr::OpenHistoryEditor},
        {"Pop Up", &TResEditr::OpenPopUpEditor},   {"RCData", &TResEditr::OpenRcDataEditor},
        {"Msg Table", &TResEditr::OpenMsgEditor},  {"Bitmaps", &TResEditr::OpenBitmapEditor},
        {"Icons", &TResEditr::OpenIconEditor},     {"Cursors", &TResEditr::OpenCursorEditor}};
    for (auto [node, open] : editors) {
        Page(w, node);
        (w->*open)();
        // The active window is only a first candidate, as it can be null or the main window. A
        // visible dialog found among the top-level widgets replaces it.
        QWidget* editor = QApplication::activeWindow();
        for (QWidget* t : QApplication::topLevelWidgets())
            if (t != w && t->isVisible() && qobject_cast<QDialog*>(t)) editor = t;
        ASSERT_TRUE(editor && editor != w) << node;
        EXPECT_TRUE(qvtest::LayoutFits(editor)) << "editor of " << node;
        // The id's arrows stand beside its field, no higher than it.
        if (auto* id = editor->findChild<TSpinEdit*>("NewResId")) {
            EXPECT_EQ(id->Button()->y(), id->Edit()->y()) << node;
            EXPECT_EQ(id->Button()->height(), id->Edit()->height()) << node;
        }
    }
}

TEST_F(ResEditorLayout, DefaultsDialogOnEveryTab) {
    TResEditr* w = ShowFilled();
    ASSERT_TRUE(w);
    // The dialog lives on the stack with the window as parent. It is destroyed at the end of the
    // test and removes itself from the parent's children, so it is not deleted twice.
    TSetDefs d(w);
    d.LoadFrom(w->Settings(), w->Project()->Version, true, true);
    d.show();
    for (int i = 0; i < d.PageControl1->count(); ++i) {
        // Only the current tab's page is visible, so each one is brought to the front before it is
        // measured.
        d.PageControl1->setCurrentIndex(i);
        EXPECT_TRUE(qvtest::LayoutFits(&d)) << "tab " << d.PageControl1->tabText(i).toStdString();
    }
}

TEST_F(ResEditorLayout, FacilityEditorAndLanguagePicker) {
    TResEditr* w = ShowFilled();
    ASSERT_TRUE(w);
    TStMsgFacilityEditor fac(w, *w->Project()->MsgTables, nullptr);
    fac.show();
    EXPECT_TRUE(qvtest::LayoutFits(&fac));
    TSelLang lang(w);
    // Filled before it is shown, so that the layout is measured with the languages in place.
    lang.FillLanguages(w->Project()->Version.LanguageTable);
    lang.show();
    EXPECT_TRUE(qvtest::LayoutFits(&lang));
}

// F1 on a control opens its help context, or that of its nearest parent
// with one; the Defaults dialog's Help button does the same for the
// focused control.
class ResEditorHelp : public ResEditorLayout {
  protected:
    void SetUp() override {
        ResEditorLayout::SetUp();
        // The help file belongs to the application object and outlasts the test, so the old value
        // is kept for TearDown to restore.
        OldFile = Application().HelpFile();
        Application().SetHelpFile("/opt/ide/QUORVANE.HLP");
        SetHelpService([this](const std::string&, int c) { Contexts.push_back(c); });
    }
    void TearDown() override {
        // The service's lambda holds this fixture's address, so it must be unset before the
        // fixture goes away.
        SetHelpService(nullptr);
        Application().SetHelpFile(OldFile);
        ResEditorLayout::TearDown();
    }
    // Clears the record, focuses Control, sends F1 to the widget that then holds Form's focus, and
    // returns the contexts asked for by that one press.
    std::vector<int> F1(QWidget* Form, QWidget* Control) {
        Contexts.clear();
        Control->setFocus(Qt::OtherFocusReason);
        QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
        QApplication::sendEvent(Form->focusWidget() ? Form->focusWidget() : Form, &f1);
        return Contexts;
    }
    // A list rather than a single number, so that a missing call (empty) or a doubled one (two
    // entries) fails against the one expected context.
    std::vector<int> Contexts;
    std::string OldFile;
};

TEST_F(ResEditorHelp, MainWindowControls) {
    TResEditr* w = ShowFilled();
    ASSERT_TRUE(w);
    const struct {
        const char* node;
        const char* control;
        int context;
    } cases[] = {{"Strings", "TreeView", 1000},  {"Strings", "Sg", 30270},     {"Notes", "Notes", 1040},
                 {"Version", "Fv1", 30100},      {"Version", "CoName", 30100}, {"Version", "ReLang", 30100},
                 {"Test.DRC", "InfName", 31000}, {"History", "History", 30910}};
    for (const auto& c : cases) {
        // A control on a hidden page cannot take the focus, so its page is selected first.
        Page(w, c.node);
        auto* control = w->findChild<QWidget*>(c.control);
        ASSERT_TRUE(control) << c.control;
        EXPECT_EQ(F1(w, control), std::vector<int>{c.context}) << c.control;
        EXPECT_TRUE(w->isVisible());
    }
}

TEST_F(ResEditorHelp, DefaultsDialogControlsAndHelpButton) {
    TResEditr* w = ShowFilled();
    ASSERT_TRUE(w);
    TSetDefs d(w);
    d.LoadFrom(w->Settings(), w->Project()->Version, true, true);
    d.show();
    // For controls on the tabs the contexts follow the tab index: tab 0 has 321xx, tab 2 has
    // 323xx. Ok and Cancel share 31100.
    const struct {
        int tab;
        QWidget* control;
        int context;
    } cases[] = {{0, d.Start[3], 32102},  {0, d.Language, 32105},  {0, d.ConstFileName, 32115},
                 {0, d.Hints, 32135},     {1, d.CompName, 32205},  {1, d.VerToCurTime, 32240},
                 {2, d.Prefix[0], 32305}, {2, d.Prefix[5], 32330}, {2, d.ResIdInc, 32345},
                 {2, d.DefImEdit, 32340}, {3, d.CompSave, 32405},  {3, d.Res16, 32410},
                 {3, d.Ok, 31100},        {3, d.Cancel, 31100}};
    for (const auto& c : cases) {
        d.PageControl1->setCurrentIndex(c.tab);
        const std::string name = c.control->objectName().toStdString();
        EXPECT_EQ(F1(&d, c.control), std::vector<int>{c.context}) << "F1 " << name;
        Contexts.clear();
        // click() does not move the focus, so the button still sees the control that the F1 call
        // just focused; this step must stay after that call.
        d.HelpBtn->click();
        EXPECT_EQ(Contexts, std::vector<int>{c.context}) << "Help button " << name;
        Contexts.clear();
        const QPoint at = c.control->rect().center();
        // The third route skips the focus: the event goes straight to the control, with the same
        // point in local and screen coordinates.
        QHelpEvent click(QEvent::WhatsThis, at, c.control->mapToGlobal(at));
        QApplication::sendEvent(c.control, &click);
        EXPECT_EQ(Contexts, std::vector<int>{c.context}) << "help mode " << name;
    }
    // Asking for help, even on Ok and Cancel, must not close the dialog.
    EXPECT_TRUE(d.isVisible());
}

}  // namespace
