// The data-file, popup help and history editors, driven through the resource
// editor window offscreen with a private store and recording stand-ins for
// the message boxes, the clipboard and the open dialog.
#include "EditorTestUtil.h"
#include "DateTime.h"
#include "PopHelp.h"
#include "PopHelpW.h"
#include "Histedit.h"
#include "PopUpEd.h"
#include "RcdEdit.h"
#include "ResOptions.h"
#include "rtl/Ansi.h"
#include "rtl/DateTime.h"
#include "vcl/FileDialogs.h"

#include <QAction>
#include <QKeyEvent>
#include <QCheckBox>
#include <QComboBox>
#include <QLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QSpinBox>
#include <QTimer>
#include <QtTest/QTest>
#include <QToolButton>

namespace {

// Stands in for the open dialog. Execute stores the request first, then runs During, and reads
// Choice last, so During can look at Last, change Choice or tear down the editor that asked. An
// empty Choice plays the cancel: f is set to the empty string and the result is false.
class OpenDlg : public TOpenDialogService {
  public:
    std::string Choice;
    TOpenDialogRequest Last;
    // May free the calling editor, so it touches nothing of OpenDlg that depends on that editor.
    // Left empty, it is skipped.
    std::function<void()> During;  // runs while the dialog is up
    bool Execute(const TOpenDialogRequest& r, std::string& f) override {
        Last = r;
        if (During) During();
        f = Choice;
        return !Choice.empty();
    }
};

// The window shown on an empty project; OpenDrc replaces it by a database.
class DataEditors : public edtest::EditorTest {
  protected:
    // The base fixture goes first; the dialog service is put in place before the window exists, so
    // a dialog asked for by the editors lands in open. The closing assert ends SetUp when no
    // window came up, which is why TearDown tests W before using it.
    void SetUp() override {
        EditorTest::SetUp();
        SetOpenDialogService(&open);
        ShowResourceEditor(&host, nullptr);
        W = ResourceEditorInstance();
        ASSERT_TRUE(W && W->isVisible());
    }
    // The modified flag is dropped before the base teardown, so the window goes down with no
    // change pending. The dialog service is taken out last: it points at the member open, which
    // dies with the fixture, and a pointer left behind would dangle in the next test.
    void TearDown() override {
        if (W) W->SetModified(false);
        EditorTest::TearDown();
        SetOpenDialogService(nullptr);
    }

    // Builds the database in a TResources of its own, saves it to Data.DRC under Work and has the
    // window open that file. The rows a test then sees have been through a save and a load. Nodes
    // and references taken from W->Project() before the call belong to the earlier project, so
    // take them afterwards.
    void OpenDrc(const std::function<void(TResources&)>& Fill) {
        TResEditorSettings s;
        edtest::NoPrompt p;
        TResources r(
            "US English", 1033, s, [](const std::string&, bool) {}, p);
        r.SetFileNames((Work / "Data.DRC").string());
        Fill(r);
        r.Save();
        W->OpenResourceFile(r.DrcFileName);
    }

    template <class T = QWidget>
    T* Child(QObject* Parent, const char* Name) {
        // findChild searches the whole tree below Parent. A missing child is recorded as a failure
        // but the null is still returned, because an ASSERT cannot be used in a function that
        // returns a value; callers that use the result at once rely on the name being right.
        T* c = Parent->findChild<T*>(Name);
        EXPECT_TRUE(c) << Name;
        return c;
    }
    // The window's reference is a QPointer, which goes null by itself when the editor is deleted.
    // The result is therefore null both with no editor and after one was freed, and has to be
    // fetched again after each call that may replace the window.
    THistoryEditor* History() { return dynamic_cast<THistoryEditor*>(W->FHistoryEditor.data()); }
    QTreeWidget* List(const char* Name) { return Child<QTreeWidget>(W, Name); }
    static void Click(QPushButton* B) { B->click(); }
    // Makes the tree node with exactly this text current, which brings up its page. The text must
    // occur once at any depth of the tree. A failing ASSERT leaves only Select, not the test that
    // called it.
    void Select(const QString& Node) {
        auto* t = Child<QTreeWidget>(W, "TreeView");
        auto found = t->findItems(Node, Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_EQ(found.size(), 1);
        t->setCurrentItem(found[0]);
    }
    std::vector<std::string> BoxTexts() { return boxes.Texts(); }
    // Fills the spin boxes that a new history entry takes its stamp from: File goes to Fv1 to Fv4
    // and Prod to Pv1 to Pv4, so index 6 of the names gets Prod[2].
    void SetVersionPage(const int (&File)[4], const int (&Prod)[4], TDateTime When) {
        const char* names[8] = {"Fv1", "Fv2", "Fv3", "Fv4", "Pv1", "Pv2", "Pv3", "Pv4"};
        for (int i = 0; i < 8; ++i) Child<QSpinBox>(W, names[i])->setValue(i < 4 ? File[i] : Prod[i - 4]);
        Child<TDateTimeSpin>(W, "Dtime")->SetDateTime(When);
    }

    TPopUpEditor* PopUp() { return dynamic_cast<TPopUpEditor*>(W->FPopUpEditor.data()); }
    TRcDataEditor* RcData() { return dynamic_cast<TRcDataEditor*>(W->FRcDataEditor.data()); }

    // Handed to the dialog service by address in SetUp, so it has to live until TearDown has reset
    // the service.
    OpenDlg open;
    TResEditr* W = nullptr;
};

// ------------------------------------------------------------ history

TEST_F(DataEditors, HistoryAddStampsTheVersionPage) {
    W->OpenHistoryEditor();
    THistoryEditor* e = History();
    ASSERT_TRUE(e);
    EXPECT_TRUE(W->FEditorOpen);
    EXPECT_EQ(e->windowTitle(), "History Editor");
    EXPECT_EQ(e->pos(), QPoint(100, 100));
    // An empty list: the author setting and no text.
    EXPECT_EQ(e->Author->text(), "Kem");
    EXPECT_TRUE(e->Hist->toPlainText().isEmpty());

    // A TDateTime counts days, with the time as the fraction: 5:06 is 306 of 1440 minutes, or
    // 0.2125. Adding the two parts gives the full stamp.
    const TDateTime when = EncodeDate(2026, 3, 4) + EncodeTime(5, 6, 0, 0);
    SetVersionPage({1, 0, 0, 5}, {2, 0, 10, 99}, when);
    W->SetModified(false);

    // Hist is still empty here, so the add is refused with one information box. The flag was
    // cleared just before, which lets the check below show that a refusal does not mark the
    // project as modified.
    Click(e->AddHis);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"No point in adding nothing"});
    EXPECT_EQ(boxes.Shown[0].Kind, mtInformation);
    EXPECT_EQ(W->Project()->History.Count, 0);
    EXPECT_FALSE(W->Modified());

    e->Author->setText("Ann");
    e->Hist->setPlainText("first line\nsecond");
    Click(e->AddHis);
    QTreeWidget* h = List("History");
    ASSERT_EQ(h->topLevelItemCount(), 1);
    QTreeWidgetItem* row = h->topLevelItem(0);
    EXPECT_EQ(row->text(0), "01.00.00.05");
    EXPECT_EQ(row->text(1), "02.00.10.99");
    EXPECT_EQ(row->text(3), "Ann");
    const THistoryNode* node = W->Project()->History.First;
    ASSERT_TRUE(node);
    // The row carries a pointer to its node, so identity is compared, not equal contents. Update
    // and delete depend on this link being right.
    EXPECT_EQ(RowNode<THistoryNode>(row), node);
    EXPECT_EQ(node->FileVer, 0x01000005u);
    EXPECT_EQ(node->ProductVer, 0x02000A63u);
    // The date passed through the spin control, so it is compared with a tolerance. One millionth
    // of a day is about 0.09 seconds.
    EXPECT_NEAR(node->Date, when, 1e-6);
    EXPECT_EQ(row->text(2).toStdString(), DateTimeToStr(node->Date));
    EXPECT_EQ(node->Author, "Ann");
    // The box separates lines with a bare line feed, while the node stores carriage return and
    // line feed. Comparisons with toPlainText therefore use "\n" and those with stored text
    // "\r\n".
    EXPECT_EQ(node->Text, "first line\r\nsecond");
    EXPECT_TRUE(row->isSelected());
    EXPECT_EQ(h->currentItem(), row);
    EXPECT_TRUE(W->Modified());

    // Entries keep the order they were added in, not a sorted one.
    SetVersionPage({0, 0, 0, 1}, {0, 0, 0, 1}, when);
    e->Hist->setPlainText("older version, added later");
    Click(e->AddHis);
    ASSERT_EQ(h->topLevelItemCount(), 2);
    EXPECT_EQ(h->topLevelItem(1)->text(0), "00.00.00.01");
    EXPECT_EQ(W->Project()->History.Last->Text, "older version, added later");
    EXPECT_TRUE(h->topLevelItem(1)->isSelected());
}

// Add takes the versions and the date from the version page, update must not. The page is moved to
// other values between the two, so an update that stamped the entry again would show up in the row
// and in the node.
TEST_F(DataEditors, HistoryUpdateChangesOnlyAuthorAndText) {
    const TDateTime when = EncodeDate(2025, 12, 1) + EncodeTime(9, 30, 0, 0);
    SetVersionPage({1, 2, 3, 4}, {5, 6, 7, 8}, when);
    W->OpenHistoryEditor();
    THistoryEditor* e = History();
    e->Hist->setPlainText("one");
    Click(e->AddHis);
    e->Hist->setPlainText("two");
    Click(e->AddHis);
    QTreeWidget* h = List("History");
    h->setCurrentItem(h->topLevelItem(0));
    // The selection loads the row into the editor.
    EXPECT_EQ(e->Hist->toPlainText(), "one");

    // Different from the stored stamp in all parts, and one day later. The flag is cleared after
    // this, so that only the update can set it again.
    SetVersionPage({9, 9, 9, 9}, {9, 9, 9, 9}, when + 1);
    W->SetModified(false);
    e->Author->setText("Bob");
    e->Hist->setPlainText("changed\nagain");
    Click(e->UpdHis);
    QTreeWidgetItem* row = h->topLevelItem(0);
    EXPECT_EQ(row->text(0), "01.02.03.04");
    EXPECT_EQ(row->text(1), "05.06.07.08");
    EXPECT_EQ(row->text(3), "Bob");
    const THistoryNode* node = W->Project()->History.First;
    EXPECT_EQ(node->Text, "changed\r\nagain");
    EXPECT_EQ(node->FileVer, 0x01020304u);
    EXPECT_NEAR(node->Date, when, 1e-6);
    EXPECT_EQ(W->Project()->History.Last->Text, "two");
    EXPECT_TRUE(W->Modified());

    W->SetModified(false);
    // An empty text is refused on update as on add, with a message of its own. The list of boxes
    // has just this one entry, so the adds and the update before it raised none.
    e->Hist->clear();
    Click(e->UpdHis);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"No point in updating with nothing"});
    EXPECT_EQ(node->Author, "Bob");
    EXPECT_FALSE(W->Modified());

    // Rows but none selected: nothing changes.
    h->clearSelection();
    // clearSelection leaves the current item where it was, so this also pins down that update goes
    // by the selected row and not by the current one.
    e->Hist->setPlainText("nowhere");
    Click(e->UpdHis);
    EXPECT_EQ(node->Text, "changed\r\nagain");
    EXPECT_EQ(W->Project()->History.Last->Text, "two");
}

TEST_F(DataEditors, HistoryDeleteSelectsTheNextOrLastRow) {
    W->OpenHistoryEditor();
    THistoryEditor* e = History();
    // Gives rows a, b and c with authors "by a", "by b" and "by c", so both fields tell which row
    // was loaded after each delete.
    for (const char* t : {"a", "b", "c"}) {
        e->Author->setText(QString("by ") + t);
        e->Hist->setPlainText(t);
        Click(e->AddHis);
    }
    QTreeWidget* h = List("History");
    // The first label in the status bar. value(0) gives null for an empty list instead of reading
    // past its end, and the assert below then stops the test.
    auto* modifiedLabel = W->findChild<QStatusBar*>("StatusBar")->findChildren<QLabel*>().value(0);
    ASSERT_TRUE(modifiedLabel);

    h->setCurrentItem(h->topLevelItem(1));
    W->SetModified(false);
    // Deletes b at index 1. Row c moves up to index 1 and is selected there, so the selection
    // keeps its index as long as a row follows.
    Click(e->DelHist);
    EXPECT_TRUE(W->Modified());
    EXPECT_EQ(modifiedLabel->text(), "");  // the flag alone; the status stays
    ASSERT_EQ(h->topLevelItemCount(), 2);
    EXPECT_TRUE(h->topLevelItem(1)->isSelected());
    EXPECT_EQ(e->Hist->toPlainText(), "c");  // the new selection is loaded
    EXPECT_EQ(W->Project()->History.Count, 2);
    EXPECT_EQ(W->Project()->History.First->Next->Text, "c");

    // The last row: the new last row is selected.
    Click(e->DelHist);
    ASSERT_EQ(h->topLevelItemCount(), 1);
    EXPECT_TRUE(h->topLevelItem(0)->isSelected());
    EXPECT_EQ(e->Author->text(), "by a");

    // The only row: the fields go back to their defaults.
    W->Settings().HistoryAuthor = "Zed";
    // The setting was changed only just before, so "Zed" in the field shows that the setting is
    // read at the time of the delete and not remembered from when the window opened.
    Click(e->DelHist);
    EXPECT_EQ(h->topLevelItemCount(), 0);
    EXPECT_EQ(W->Project()->History.Count, 0);
    EXPECT_EQ(e->Author->text(), "Zed");
    EXPECT_TRUE(e->Hist->toPlainText().isEmpty());
    Click(e->DelHist);  // an empty list: nothing
    EXPECT_TRUE(boxes.Shown.empty());
}

TEST_F(DataEditors, HistoryOpenerLoadsTheSelectedRowAndReplacesTheWindow) {
    W->OpenHistoryEditor();
    THistoryEditor* e = History();
    e->Author->setText("Ann");
    e->Hist->setPlainText("kept");
    Click(e->AddHis);
    // Tracks the first window across the second open. The plain pointer e dangles once that window
    // is freed, so it is fetched anew before its next use.
    QPointer<THistoryEditor> first = e;

    W->OpenHistoryEditor();
    EXPECT_FALSE(first);  // the old window is freed
    e = History();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->Author->text(), "Ann");
    EXPECT_EQ(e->Hist->toPlainText(), "kept");
    EXPECT_TRUE(W->FEditorOpen);

    // Closing hides the window and clears the open mark; the window stays
    // and is still filled on selection changes.
    Click(e->CloseIt);
    // After CloseIt the object still exists, as the History() check shows: closing and freeing are
    // two states, and FEditorOpen stands for the visible one.
    EXPECT_FALSE(e->isVisible());
    EXPECT_FALSE(W->FEditorOpen);
    ASSERT_EQ(History(), e);
    // Escape does the same.
    e->show();
    // show() goes past the opener that would set the mark, so it is set by hand. Without this the
    // check after Escape would pass on the mark already cleared by the close button.
    W->FEditorOpen = true;
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // sendEvent delivers at once and does not take ownership, so an event on the stack is fine and
    // the result can be checked on the next line.
    QApplication::sendEvent(e, &escape);
    EXPECT_FALSE(e->isVisible());
    EXPECT_FALSE(W->FEditorOpen);

    // With rows but none selected the fields stay empty.
    List("History")->clearSelection();
    W->OpenHistoryEditor();
    // The list still has its row, so this is not the empty-list case, where the author setting
    // would be filled in.
    e = History();
    EXPECT_TRUE(e->Author->text().isEmpty());
    EXPECT_TRUE(e->Hist->toPlainText().isEmpty());
    // Deleting the window directly, without closing it first, must clear the open mark too, and
    // the QPointer in W goes null.
    delete e;
    EXPECT_FALSE(W->FEditorOpen);
    EXPECT_FALSE(History());
}

TEST_F(DataEditors, HistoryTextIsCutAt254Characters) {
    W->OpenHistoryEditor();
    THistoryEditor* e = History();
    // 300 characters go in and HistText gives the first 254; the rest is dropped from the end.
    e->Hist->setPlainText(QString(300, 'x'));
    EXPECT_EQ(e->HistText(), std::string(254, 'x'));
    // A line break counts as two characters.
    e->Hist->setPlainText(QString(200, 'y') + "\n" + QString(100, 'z'));
    // 200 characters plus 2 for the break leave room for 52 of the 100 z: 200 + 2 + 52 = 254.
    EXPECT_EQ(e->HistText(), std::string(200, 'y') + "\r\n" + std::string(52, 'z'));
}

// The limits of Author (12) and Hist (254) hold typing only, as an edit's
// limit does: a longer setting or stored entry is shown and kept whole.
TEST_F(DataEditors, HistoryLimitsHoldTypingOnly) {
    // Both values are over their typing limits: 20 characters against 12 for the author, and 100 +
    // 2 + 153 = 255 against 254 for the text. One character over is enough to expose a cut while
    // loading or updating.
    const std::string author20 = "Twenty Chars Author!";
    const std::string text255 = std::string(100, 'a') + "\r\n" + std::string(153, 'b');
    OpenDrc([&](TResources& r) { r.History.Add(0x01000000, 0x01000000, 46000.5, author20, text255); });
    Select("History");
    // Unlike the stored author, so the check below can tell a loaded entry from the default. The
    // value is used again at the end, when the fields are cleared.
    W->Settings().HistoryAuthor = "Setting Author 20ch";
    W->OpenHistoryEditor();
    THistoryEditor* e = History();
    ASSERT_TRUE(e);
    EXPECT_EQ(QStringToAnsi(e->Author->text()), author20);
    EXPECT_EQ(e->HistText(), text255);

    // Update of the author alone keeps the stored text whole.
    e->Author->setText("Ann");
    // Update writes both fields even when only the author was edited, so a text shortened while
    // loading would be lost from the entry here.
    Click(e->UpdHis);
    const THistoryNode* node = W->Project()->History.First;
    EXPECT_EQ(node->Author, "Ann");
    EXPECT_EQ(node->Text, text255);

    // Typing into a full box is refused where the caret stands; nothing at
    // its end is pushed out.
    e->Hist->setPlainText(QString(254, 'x'));
    QTextCursor c = e->Hist->textCursor();
    // A caret in the middle shows the difference: a box that inserted first and cut afterwards
    // would hold y and z at position 10 and lose two x from the end.
    c.setPosition(10);
    e->Hist->setTextCursor(c);
    // keyClicks sends real key events, the way the typing limit works on. Setting the text from
    // code takes another path and would not exercise it.
    QTest::keyClicks(e->Hist, "yz");
    EXPECT_EQ(e->HistText(), std::string(254, 'x'));
    e->Hist->clear();
    QTest::keyClicks(e->Hist, "ab");
    EXPECT_EQ(e->HistText(), "ab");
    e->Author->clear();
    QTest::keyClicks(e->Author, "ABCDEFGHIJKLMNOP");
    // Of the 16 letters typed, the first 12 are kept, A to L.
    EXPECT_EQ(e->Author->text(), "ABCDEFGHIJKL");
    e->Author->setText(AnsiToQString(author20));
    // Puts the caret at the end with nothing selected. With a selection, Z would replace text
    // instead of lengthening it, and the limit would not be tested.
    e->Author->end(false);
    QTest::keyClicks(e->Author, "Z");
    EXPECT_EQ(QStringToAnsi(e->Author->text()), author20);
    QTest::keyClick(e->Author, Qt::Key_Backspace);  // shortening stays possible
    EXPECT_EQ(QStringToAnsi(e->Author->text()), author20.substr(0, 19));

    // A new entry takes a setting longer than the typing limit whole.
    e->ClearFields();
    // Clearing has put the 19-character setting into Author and emptied Hist, so a text is needed
    // again or the add would be refused.
    e->Hist->setPlainText("new");
    Click(e->AddHis);
    EXPECT_EQ(W->Project()->History.Last->Author, "Setting Author 20ch");
}

// ------------------------------------------------------------ memos

// Multi-line boxes take no Tab: Tab and Shift+Tab move the focus on and
// back, and the text stays as typed.
TEST_F(DataEditors, TabLeavesEveryMultiLineBox) {
    // Pairs a box's name with a function that opens its window and returns the box. The functions
    // run inside the loop, so each window is opened just before its own turn. The name boxes hides
    // the fixture's message box recorder within this test.
    const std::pair<const char*, std::function<QPlainTextEdit*()>> boxes[] = {
        {"Notes", [&] { return Child<QPlainTextEdit>(W, "Notes"); }},
        {"Hist",
         [&] {
             W->OpenHistoryEditor();
             // Searches inside the editor window just opened, not in W. The pointer is read after
             // the open call, since opening puts a new window there.
             return Child<QPlainTextEdit>(W->FHistoryEditor, "Hist");
         }},
        {"HelpText",
         [&] {
             W->OpenPopUpEditor();
             return Child<QPlainTextEdit>(W->FPopUpEditor, "HelpText");
         }},
        {"Msg",
         [&] {
             W->OpenMsgEditor();
             return Child<QPlainTextEdit>(W->FMsgEditor, "Msg");
         }},
    };
    for (const auto& [name, open] : boxes) {
        // Notes sits on a page of the main window and can take the focus only while that page is
        // shown. The other boxes have windows of their own.
        if (std::string(name) == "Notes") Select("Notes");
        QPlainTextEdit* box = open();
        ASSERT_TRUE(box) << name;
        QWidget* window = box->window();
        window->show();
        window->activateWindow();
        // The focus widget belongs to the active window, so without an active window the assert on
        // focusWidget would fail before a key is sent.
        QApplication::setActiveWindow(window);
        box->setFocus(Qt::OtherFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), box) << name;
        QTest::keyClicks(box, "ab");
        QTest::keyClick(box, Qt::Key_Tab);
        EXPECT_NE(QApplication::focusWidget(), box) << name;
        // Sent to whichever control Tab moved to, since the box no longer has the focus. Going one
        // step back from there has to land on the box.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(QApplication::focusWidget(), box) << name;
        QTest::keyClick(box, Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_NE(QApplication::focusWidget(), box) << name;
        EXPECT_EQ(box->toPlainText(), "ab") << name;
        // An editor window is put away before the next one is opened. W stays up because the
        // remaining editors are opened from it.
        if (window != W) window->hide();
    }
}

// ------------------------------------------------------------ popup help

TEST_F(DataEditors, PopUpAddAndUpdateStoreTheTextBoxWidth) {
    // Set before the window opens, because the opener reads it for the starting id of an empty
    // list.
    W->Settings().BumpResId = 10;
    W->OpenPopUpEditor();
    TPopUpEditor* e = PopUp();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->windowTitle(), "Pop Up Help editor");
    // An empty list: the id step setting as id, no text.
    EXPECT_EQ(e->NewResId->Text(), "10");
    EXPECT_TRUE(e->HelpText->toPlainText().isEmpty());

    // The argument is the width of the text box, not of the window; the window is sized around it.
    // This same number ends up as the entry's width.
    e->SetHelpWidth(250);
    EXPECT_EQ(e->HelpText->width(), 250);
    e->NewResId->SetText("20");
    e->HelpText->setPlainText("Line one\nLine two");
    W->SetModified(false);
    e->ResIns->click();
    // Refers to the project's own list and stays good through the add and the updates below.
    // P.First is read afresh each time, since an update may move the entry.
    const TPopUpResource& P = *W->Project()->PopUp;
    ASSERT_EQ(P.Count, 1);
    EXPECT_EQ(P.First->Id, 20);
    EXPECT_EQ(P.First->Width, 250);
    EXPECT_EQ(P.First->Text, "Line one\r\nLine two");
    QTreeWidget* l = List("HelpPopUps");
    ASSERT_EQ(l->topLevelItemCount(), 1);
    EXPECT_EQ(l->topLevelItem(0)->text(0), "20");
    EXPECT_EQ(l->topLevelItem(0)->text(1), "250");
    EXPECT_EQ(RowNode<TPopUpNode>(l->topLevelItem(0)), P.First);
    EXPECT_TRUE(W->Modified());
    EXPECT_TRUE(clip.Text.empty());  // no load text for popups, AutoClip or not

    // Growing the window widens the text box by as much.
    e->resize(e->width() + 40, e->height() + 30);
    // Runs the layout now, so the width read next does not depend on pending events. 250 + 40
    // gives the 290 expected.
    e->layout()->activate();
    EXPECT_EQ(e->HelpText->width(), 290);

    // Update to a new id: the entry moves and keeps the box's width.
    e->NewResId->SetText("5");
    e->HelpText->setPlainText("moved");
    e->ResUpd->click();
    ASSERT_EQ(P.Count, 1);
    EXPECT_EQ(P.First->Id, 5);
    // The entry was stored with 250 and now has 290: an update takes the box's present width along
    // with id and text.
    EXPECT_EQ(P.First->Width, 290);
    EXPECT_EQ(l->topLevelItem(0)->text(0), "5");
    EXPECT_EQ(l->topLevelItem(0)->text(2), "moved");

    // Same id: width and text in place. A narrow entry keeps its width,
    // while the window stays wide enough for every control above the box.
    e->SetHelpWidth(60);
    e->layout()->activate();
    QList<QWidget*> controls = e->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    // The search for direct children does not reach the controls inside the up-down, so they are
    // added. Each visible one must keep at least its minimum hint; the text box is left out
    // because its width is checked separately.
    controls += e->Ud->findChildren<QWidget*>();
    for (QWidget* c : controls) {
        if (!c->isVisible() || c == e->HelpText) continue;
        EXPECT_GE(c->width(), c->minimumSizeHint().width())
            << c->metaObject()->className() << " " << c->objectName().toStdString();
    }
    EXPECT_GT(e->HelpText->width(), 60);
    e->HelpText->setPlainText("narrow");
    e->ResUpd->click();
    // The box is wider than 60 on screen, yet 60 is stored. The width asked for is kept apart from
    // the width shown, so updating a narrow entry does not widen it by accident.
    EXPECT_EQ(P.First->Width, 60);
    EXPECT_EQ(P.First->Text, "narrow");
    EXPECT_EQ(l->topLevelItem(0)->text(1), "60");
    EXPECT_TRUE(boxes.Shown.empty());
}

TEST_F(DataEditors, PopUpWiderThanTheScreenFitsItAndKeepsItsWidth) {
    // The 400 letters have no break in them, so they form one long line that cannot wrap and the
    // horizontal scroll bar has something to scroll.
    OpenDrc([](TResources& r) { r.PopUp->Add(3, 2000, std::string(400, 'w') + " end"); });
    W->OpenPopUpEditor();
    TPopUpEditor* e = PopUp();
    ASSERT_TRUE(e);
    e->layout()->activate();
    const QRect area = e->screen()->availableGeometry();
    // The frame geometry counts the window border as well. Checking both edges besides the width
    // catches a window that would fit but is placed partly off the screen.
    EXPECT_LE(e->frameGeometry().width(), area.width());
    EXPECT_GE(e->frameGeometry().left(), area.left());
    EXPECT_LE(e->frameGeometry().right(), area.right());
    // The box is narrower than the entry's width and scrolls its lines.
    EXPECT_LT(e->HelpText->width(), 2000);
    EXPECT_GT(e->HelpText->horizontalScrollBar()->maximum(), 0);
    // TextWidth still gives the entry's own 2000 although the box is narrower. Update stores this
    // value, so opening and updating on a small screen does not shrink the entry.
    EXPECT_EQ(e->TextWidth(), 2000);
    e->ResUpd->click();
    EXPECT_EQ(W->Project()->PopUp->First->Width, 2000);
    EXPECT_EQ(List("HelpPopUps")->topLevelItem(0)->text(1), "2000");

    // Resized by the user, the box's own width counts again.
    e->resize(e->width() - 100, e->height());
    e->layout()->activate();
    // Once the size is changed after loading, the remembered 2000 no longer applies and the next
    // update stores what the box measures.
    EXPECT_EQ(e->TextWidth(), e->HelpText->width());
    e->ResUpd->click();
    EXPECT_EQ(W->Project()->PopUp->First->Width, e->HelpText->width());
    EXPECT_TRUE(boxes.Shown.empty());
}

TEST_F(DataEditors, PopUpRefusals) {
    OpenDrc([](TResources& r) {
        r.PopUp->Add(3, 200, "three");
        r.PopUp->Add(7, 0, "seven");
    });
    Select("Pop Up");
    W->OpenPopUpEditor();
    TPopUpEditor* e = PopUp();
    ASSERT_TRUE(e);
    // One refused click each: the id and text to enter, whether to add or update, and the message
    // expected. Text of spaces alone counts as blank, and the ids 0 and 65536 lie on either side
    // of the range.
    struct Case {
        const char* Id;
        const char* Text;
        bool Add;
        std::string Message;
    } cases[] = {
        {"7", "x", true, "Resource Id of 7 already exists"},
        {"7", "x", false, "Resource Id of 7 already exists"},  // row 3 selected
        {"", "x", true, "No Blank fields please."},
        {"9", "  ", true, "No Blank fields please."},
        {"0", "x", true, "ID > 0 and < 65535 please"},
        {"65536", "x", false, "ID > 0 and < 65535 please"},
    };
    for (const Case& c : cases) {
        // Emptied for each case, so the comparison with a one-element list also shows that a
        // refused click gives one box and not two.
        boxes.Shown.clear();
        // Has to come before the fields are set, since a selection change loads the row into them
        // and would overwrite the case's values. The row is id 3, which makes the update to 7 a
        // clash with another entry.
        List("HelpPopUps")->setCurrentItem(List("HelpPopUps")->topLevelItem(0));
        e->NewResId->SetText(c.Id);
        e->HelpText->setPlainText(c.Text);
        (c.Add ? e->ResIns : e->ResUpd)->click();
        EXPECT_EQ(BoxTexts(), std::vector<std::string>{c.Message}) << c.Id << " " << c.Add;
        EXPECT_EQ(boxes.Shown.back().Kind, mtError);
        EXPECT_EQ(W->Project()->PopUp->Count, 2);
        EXPECT_EQ(W->Project()->PopUp->First->Text, "three");
    }
    // After the refusals a selection change still fills the editor.
    List("HelpPopUps")->setCurrentItem(List("HelpPopUps")->topLevelItem(1));
    EXPECT_EQ(e->NewResId->Text(), "7");
    EXPECT_EQ(e->HelpText->toPlainText(), "seven");
}

TEST_F(DataEditors, PopUpLoaderAndDelete) {
    OpenDrc([](TResources& r) {
        r.PopUp->Add(3, 200, "three\r\nlines");
        r.PopUp->Add(7, 0, "seven");
    });
    Select("Pop Up");
    QTreeWidget* l = List("HelpPopUps");
    W->OpenPopUpEditor();
    TPopUpEditor* e = PopUp();
    ASSERT_TRUE(e);
    // The first row is selected when the page shows; its width sizes the box.
    EXPECT_EQ(e->NewResId->Text(), "3");
    EXPECT_EQ(e->HelpText->width(), 200);
    EXPECT_EQ(e->HelpText->toPlainText(), "three\nlines");
    // A row of width 0 leaves the window as it is.
    const QSize before = e->size();
    // The entry has width 0, so id and text are loaded but no size is applied. The size taken just
    // before must come out unchanged.
    l->setCurrentItem(l->topLevelItem(1));
    EXPECT_EQ(e->NewResId->Text(), "7");
    EXPECT_EQ(e->HelpText->toPlainText(), "seven");
    EXPECT_EQ(e->size(), before);

    // Stepping back with the up-down loads the row above.
    e->Ud->Click(false);
    EXPECT_EQ(e->NewResId->Text(), "3");

    // Delete keeps the deleted entry's fields; the last one clears them.
    e->ResDel->click();
    ASSERT_EQ(l->topLevelItemCount(), 1);
    EXPECT_TRUE(l->topLevelItem(0)->isSelected());
    // Row 7 is the selected one now, but the field still says 3. The history editor differs: after
    // its delete it loads the newly selected row.
    EXPECT_EQ(e->NewResId->Text(), "3");
    e->ResDel->click();
    EXPECT_EQ(l->topLevelItemCount(), 0);
    EXPECT_EQ(W->Project()->PopUp->Count, 0);
    // With no rows left the fields go back to those of an empty list. The id is 1 here, where the
    // test sets no id step of its own.
    EXPECT_EQ(e->NewResId->Text(), "1");
    EXPECT_TRUE(e->HelpText->toPlainText().isEmpty());
}

TEST_F(DataEditors, PopUpTestShowsTheTextAsWideAsTheBoxAtMost) {
    W->OpenPopUpEditor();
    TPopUpEditor* e = PopUp();
    ASSERT_TRUE(e);
    e->activateWindow();
    e->TestHelp->setFocus();
    QApplication::processEvents();

    // No text: no box.
    bool shown = false;
    // TestHelpClick has to run events while its box is up, or the probe could not fire before it
    // returns. The probe looks for the box every few milliseconds and hides it, which lets the
    // click finish.
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (THelpWindow* box = e->Hw->Window()) {
            shown = true;
            box->hide();
        }
    });
    probe.start(5);
    e->TestHelpClick();
    EXPECT_FALSE(shown);

    e->SetHelpWidth(150);
    e->HelpText->setPlainText("first line of the help\nsecond");
    std::string text;
    int wrap = 0;
    // Removes the first handler but leaves the timer running. Otherwise that handler would run
    // first and hide the box before the second one could read its text and width.
    QObject::disconnect(&probe, nullptr, nullptr, nullptr);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (THelpWindow* box = e->Hw->Window()) {
            shown = true;
            // Text and wrap width are read before the box is hidden, and kept in locals for the
            // checks after the click has returned.
            text = box->Text();
            wrap = box->WrapWidth();
            box->hide();
        }
    });
    e->TestHelpClick();
    EXPECT_TRUE(shown);
    EXPECT_EQ(text, "first line of the help\r\nsecond");
    // The wrap width is the box's 150, so the text breaks in the popup at the width the user sees
    // while editing.
    EXPECT_EQ(wrap, 150);
    EXPECT_EQ(e->Hw->Lines.Count(), 0);
    EXPECT_EQ(e->Hw->WindowColour, 0xE8FFFFu);
}

// ------------------------------------------------------------ data files

TEST_F(DataEditors, RcDataClearAndOptionLetters) {
    W->Settings().RcDataPrefix = "IDR_";
    W->Settings().BumpResId = 4;
    W->OpenRcDataEditor();
    TRcDataEditor* e = RcData();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->windowTitle(), "RcData Editor");
    // An empty list runs Clear.
    EXPECT_EQ(e->NewName->text(), "IDR_");
    // The caret stands behind the four characters of "IDR_", so typing continues the prefix.
    EXPECT_EQ(e->NewName->cursorPosition(), 4);
    EXPECT_EQ(e->NewResId->Text(), "4");
    EXPECT_TRUE(e->Dlo->isChecked());
    EXPECT_TRUE(e->Dmm->isChecked());
    EXPECT_TRUE(e->Dmd->isChecked());
    EXPECT_TRUE(e->RcFile->text().isEmpty());
    EXPECT_EQ(e->ReResTypes->currentText(), "RCData");
    EXPECT_EQ(e->ReResTypes->count(), 4);
    EXPECT_EQ(e->OptionLetters(), "OMD");

    // The letters are built in a fixed order: P or O for the load choice, F or M for the memory
    // choice, then D only when the discard box is ticked. Preload without the other two gives
    // "PM".
    struct Case {
        bool Preload, Fixed, Discard;
        const char* Letters;
    } cases[] = {
        {true, true, true, "PFD"}, {false, false, false, "OM"}, {true, false, false, "PM"}, {false, true, true, "OFD"}};
    for (const Case& c : cases) {
        (c.Preload ? e->Dlp : e->Dlo)->setChecked(true);
        (c.Fixed ? e->Dmf : e->Dmm)->setChecked(true);
        e->Dmd->setChecked(c.Discard);
        EXPECT_EQ(e->OptionLetters(), c.Letters);
        // The loader's reading of the letters gives the same controls back.
        e->ResClrClick();
        // The clear just before has put the controls back to "OMD", so the letters must really be
        // applied. For "OM" this means taking the discard tick away again, not just leaving it
        // alone.
        e->SetOptionLetters(c.Letters);
        EXPECT_EQ(e->OptionLetters(), c.Letters);
    }
    e->NewName->setText("IDR_DATA");
    e->ClipStr->click();
    EXPECT_EQ(clip.Text, "LoadStr(IDR_DATA)");
}

TEST_F(DataEditors, RcDataFileDialogFollowsTheKind) {
    W->OpenRcDataEditor();
    TRcDataEditor* e = RcData();
    ASSERT_TRUE(e);
    // Pairs an index of the type box with the filter the dialog should get. Index 0 comes last, so
    // the plain type is also tested after a special one.
    const std::pair<int, const char*> filters[] = {{1, "Sound Files (*.Wav)|*.wav"},
                                                   {2, "Video Files (*.Avi)|*.avi"},
                                                   {3, "Delphi Form Files (*.DFM)|*.dfm"},
                                                   {0, "All Files (*.*)|*.*"}};
    for (auto [index, filter] : filters) {
        e->ReResTypes->setCurrentIndex(index);
        open.Choice = (Work / "pick.bin").string();
        e->GetFileName->click();
        EXPECT_EQ(open.Last.Filter, filter) << index;
    }
    EXPECT_EQ(e->RcFile->text().toStdString(), open.Choice);
    // The dialog starts at the file in the field; a cancel keeps it.
    open.Choice.clear();
    e->GetFileName->click();
    // Execute records the request even when it plays the cancel, so the starting file can be
    // checked although nothing was picked.
    EXPECT_EQ(open.Last.FileName, (Work / "pick.bin").string());
    EXPECT_EQ(e->RcFile->text().toStdString(), (Work / "pick.bin").string());
    e->RcFile->clear();
    e->GetFileName->click();
    EXPECT_TRUE(open.Last.FileName.empty());

    // The editor freed while its dialog is up (a page change, the window
    // closing): the chosen file goes nowhere.
    open.Choice = (Work / "late.bin").string();
    open.During = [this] { W->FreeEditors(); };
    // The editor is deleted during this call, so e dangles from here on and only W may be asked.
    // GetFileNameClick has to notice the loss after Execute returns true, before it writes the
    // choice to a field.
    e->GetFileNameClick();
    EXPECT_FALSE(W->FRcDataEditor);
}

TEST_F(DataEditors, RcDataAddUpdateAndRefusals) {
    W->Settings().AutoClip = true;
    W->OpenRcDataEditor();
    TRcDataEditor* e = RcData();
    ASSERT_TRUE(e);
    QTreeWidget* l = List("RcDataList");
    // Refers to the list inside the open project. No project is opened later in the test, so it
    // stays good to the end.
    const TRcDataResource& R = *W->Project()->RcData;

    e->NewName->setText("IDR_WAVE");
    e->NewResId->SetText("5");
    e->ReResTypes->setCurrentIndex(1);
    e->Dlp->setChecked(true);
    // With Dlp set above and the memory choice left at its default, this gives "PM": no D because
    // the discard box is off.
    e->Dmd->setChecked(false);
    e->RcFile->setText("sounds/ding.wav");
    e->ResIns->click();
    ASSERT_EQ(R.Count, 1);
    const TRcDataNode* n = R.First;
    EXPECT_EQ(n->Name, "IDR_WAVE");
    EXPECT_EQ(n->Id, 5);
    EXPECT_EQ(n->Kind, 1);
    EXPECT_EQ(FlagsToLetters(n->Flags), "PM");
    EXPECT_EQ(n->FileName, "sounds/ding.wav");
    ASSERT_EQ(l->topLevelItemCount(), 1);
    const QStringList cells{"IDR_WAVE", "5", "Sound File", "PM", "sounds/ding.wav"};
    for (int c = 0; c < 5; ++c) EXPECT_EQ(l->topLevelItem(0)->text(c), cells[c]);
    // With AutoClip on, the add itself copies the load text; ClipStr was not clicked. The update
    // below does the same with the new name.
    EXPECT_EQ(clip.Text, "LoadStr(IDR_WAVE)");

    // Takes the file, options and type of the first entry out of the fields before the second is
    // entered.
    e->ResClrClick();
    e->NewName->setText("IDR_FORM");
    e->NewResId->SetText("2");
    e->ReResTypes->setCurrentIndex(3);
    e->RcFile->setText("main.dfm");
    e->ResIns->click();
    ASSERT_EQ(l->topLevelItemCount(), 2);
    EXPECT_EQ(l->topLevelItem(0)->text(0), "IDR_FORM");  // in id order
    EXPECT_EQ(R.First->Kind, TRcDataResource::FormKind);

    // Refusals change nothing.
    struct Case {
        // Entries are IDR_FORM with id 2 and IDR_WAVE with id 5. An add clashes on name or id with
        // either one; an update of IDR_FORM clashes only with IDR_WAVE, so its own name or id may
        // stay.
        const char* Name;
        const char* Id;
        const char* File;
        bool Add;
        std::string Message;
    } cases[] = {
        {"IDR_WAVE", "9", "x", true, "Resource Name of \"IDR_WAVE\" already exists"},
        {"IDR_NEW", "5", "x", true, "Resource Id of 5 already exists"},
        {"IDR_NEW", "9", " ", true, "No Blank fields please."},
        {"IDR_WAVE", "2", "x", false, "Resource Name of \"IDR_WAVE\" already exists"},
        {"IDR_FORM", "5", "x", false, "Resource Id of 5 already exists"},
    };
    for (const Case& c : cases) {
        boxes.Shown.clear();
        // Comes before the fields are filled, because loading the row would overwrite them.
        l->setCurrentItem(l->topLevelItem(0));  // IDR_FORM, id 2
        e->NewName->setText(c.Name);
        e->NewResId->SetText(c.Id);
        e->RcFile->setText(c.File);
        (c.Add ? e->ResIns : e->ResUpd)->click();
        EXPECT_EQ(BoxTexts(), std::vector<std::string>{c.Message}) << c.Name << " " << c.Id;
        EXPECT_EQ(R.Count, 2);
        EXPECT_EQ(R.First->Name, "IDR_FORM");
    }

    // Update in place: name, trimmed file, options and kind; the row stays.
    l->setCurrentItem(l->topLevelItem(0));
    e->NewName->setText("IDR_MAIN");
    // The selected entry already has id 2. Keeping it is no duplicate, so the update goes through
    // and the entry stays in its place.
    e->NewResId->SetText("2");
    e->ReResTypes->setCurrentIndex(0);
    e->RcFile->setText("  data.bin  ");
    e->Dlp->setChecked(true);
    e->Dmf->setChecked(true);
    e->Dmd->setChecked(true);
    e->ResUpd->click();
    EXPECT_EQ(R.First->Name, "IDR_MAIN");
    EXPECT_EQ(R.First->FileName, "data.bin");
    EXPECT_EQ(R.First->Kind, 0);
    EXPECT_EQ(FlagsToLetters(R.First->Flags), "PFD");
    const QStringList updated{"IDR_MAIN", "2", "RCData", "PFD", "data.bin"};
    for (int c = 0; c < 5; ++c) EXPECT_EQ(l->topLevelItem(0)->text(c), updated[c]);
    EXPECT_EQ(clip.Text, "LoadStr(IDR_MAIN)");

    // A new id moves the entry and its row to their sorted place.
    e->NewResId->SetText("9");
    // The ids were 2 and 5. With 9 the entry sorts behind IDR_WAVE, so it becomes the last node
    // and row 1, and the selection moves with it.
    e->ResUpd->click();
    EXPECT_EQ(R.Last->Id, 9);
    EXPECT_EQ(R.Last->Name, "IDR_MAIN");
    EXPECT_EQ(R.Last->FileName, "data.bin");
    EXPECT_EQ(l->topLevelItem(1)->text(0), "IDR_MAIN");
    EXPECT_EQ(l->topLevelItem(1)->text(1), "9");
    EXPECT_TRUE(l->topLevelItem(1)->isSelected());
    // The row at the new place must point at the moved node, or the next update or delete would
    // hit the wrong entry.
    EXPECT_EQ(RowNode<TRcDataNode>(l->topLevelItem(1)), R.Last);
}

TEST_F(DataEditors, RcDataLoaderReadsTheRow) {
    OpenDrc([](TResources& r) {
        // Letters without D, so the loader has to leave the discard box unticked and "PF" must
        // come back unchanged.
        r.RcData->Add(1, "IDR_A", 2, LettersToFlags("PF"), "a.avi");
        // A kind of 258 cannot be an index into a box of four types, yet it is shown as "DFM
        // File". Kinds 1 and 2 match their index; this one has to be translated when loading.
        r.RcData->Add(4, "IDR_B", 258, LettersToFlags("OMD"), "b.dfm");
    });
    Select("RCData");
    QTreeWidget* l = List("RcDataList");
    ASSERT_EQ(l->topLevelItemCount(), 2);
    W->OpenRcDataEditor();
    TRcDataEditor* e = RcData();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->NewName->text(), "IDR_A");
    EXPECT_EQ(e->NewResId->Text(), "1");
    EXPECT_EQ(e->ReResTypes->currentText(), "Video File");
    EXPECT_EQ(e->OptionLetters(), "PF");
    EXPECT_EQ(e->RcFile->text(), "a.avi");
    // The filter comes from the type just loaded, so the dialog fits the row without the user
    // touching the type box.
    EXPECT_EQ(e->FileFilter(), "Video Files (*.Avi)|*.avi");
    l->setCurrentItem(l->topLevelItem(1));
    EXPECT_EQ(e->NewName->text(), "IDR_B");
    EXPECT_EQ(e->ReResTypes->currentText(), "DFM File");
    EXPECT_EQ(e->OptionLetters(), "OMD");
    EXPECT_EQ(e->RcFile->text(), "b.dfm");
    // Delete of the last row selects the new last row; the fields stay.
    e->ResDel->click();
    ASSERT_EQ(l->topLevelItemCount(), 1);
    EXPECT_TRUE(l->topLevelItem(0)->isSelected());
    EXPECT_EQ(e->NewName->text(), "IDR_B");
    EXPECT_EQ(W->Project()->RcData->Count, 1);
}

// ------------------------------------------------------------ hand-off

TEST_F(DataEditors, PagesOpenTheirEditorsAndPageChangesFreeThem) {
    // Describes a page by its tree node, its list, the window field that holds its editor and the
    // editor's caption. Ref is a pointer to member, which lets one loop check three different
    // fields of W.
    struct Case {
        const char* Node;
        const char* List;
        QPointer<QWidget> TResEditr::*Ref;
        const char* Caption;
    } cases[] = {{"History", "History", &TResEditr::FHistoryEditor, "History Editor"},
                 {"Pop Up", "HelpPopUps", &TResEditr::FPopUpEditor, "Pop Up Help editor"},
                 {"RCData", "RcDataList", &TResEditr::FRcDataEditor, "RcData Editor"}};
    auto* insert = W->findChild<QAction*>("SpInsRes");
    for (const Case& c : cases) {
        Select(c.Node);
        ASSERT_TRUE(insert->isEnabled()) << c.Node;
        insert->trigger();
        // A copy that watches the window itself. It goes null when that window is deleted,
        // whatever happens to the field in W.
        QPointer<QWidget> e = W->*c.Ref;
        ASSERT_TRUE(e) << c.Node;
        EXPECT_EQ(e->windowTitle(), c.Caption);
        EXPECT_TRUE(W->FEditorOpen);
        // The Insert key opens nothing while the window holds this kind.
        W->ListKeyDown(List(c.List), Qt::Key_Insert);
        EXPECT_EQ(W->*c.Ref, e);
        // Leaving the page frees the editor. Both the copy and the field in W must go null and the
        // open mark must be cleared.
        Select("Strings");
        EXPECT_FALSE(e) << c.Node;
        EXPECT_FALSE(W->*c.Ref);
        EXPECT_FALSE(W->FEditorOpen);
        Select(c.Node);
        // The list is empty, so the key has no row to delete. Afterwards the page's editor exists
        // again, although the page change had freed it.
        W->ListKeyDown(List(c.List), Qt::Key_Delete);
        EXPECT_TRUE(W->*c.Ref) << c.Node;
        // The pop-up "&Edit" opens the kind of the tree's node.
        W->FreeEditors();
        // The editors were freed just before, so a window found now was made by this call and is
        // not left over from the Delete key.
        W->PmEditClick();
        EXPECT_TRUE(W->*c.Ref) << c.Node;
        // Opening editors by button, key and menu has added no entry to the three lists.
        EXPECT_EQ(W->Project()->History.Count + W->Project()->PopUp->Count + W->Project()->RcData->Count, 0);
    }
}

}  // namespace
