// The data-file, popup help and history editors, driven through the resource
// editor window offscreen with a private store and recording stand-ins for
// the message boxes, the clipboard and the open dialog.
#include "FakeHost.h"
#include "GuiTestHelpers.h"
#include "ToolEntries.h"
#include "DateTime.h"
#include "registry/Registry.h"
#include "resources/Histedit.h"
#include "resources/ReseScrn.h"
#include "rtl/DateTime.h"
#include "vcl/Dialogs.h"
#include "vcl/FileDialogs.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// The tests click the history editor's buttons and then compare three views of the result: the
// rows of the main window's History tree, the linked nodes in the project, and the modified flag.
// Adding takes versions and date from the version page, while updating and deleting act on the
// selected row, whose contents are loaded into the editor. Message boxes are recorded instead of
// shown. Tests clear the modified flag just before a click so that a later check reflects that
// click alone.
const char* const Key = "\\Software\\Zorv\\Quorvane";

class DataEditors : public ::testing::Test {
  protected:
    // The stored section is erased and the message service replaced before the window opens, so it
    // starts without values left by an earlier run and its boxes are recorded from the start.
    void SetUp() override {
        // QV_TEST_WORK_DIR must be set, as there is no fallback folder here.
        Work = fs::path(std::getenv("QV_TEST_WORK_DIR")) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(Work);
        fs::create_directories(Work);
        TRegIniFile(Key).EraseSection("ReDefaults");
        SetMessageService(&boxes);
        ShowResourceEditor(&host, nullptr);
        W = ResourceEditorInstance();
        // A fatal failure here skips the test body, but TearDown still runs, which is why it
        // checks W.
        ASSERT_TRUE(W && W->isVisible());
    }
    void TearDown() override {
        if (W) {
            // The window is deleted with no unsaved changes pending.
            W->SetModified(false);
            delete W;
        }
        // Reset after the window is gone, so a box shown while it closes is still recorded, and
        // before boxes itself is destroyed.
        SetMessageService(nullptr);
    }

    // A missing child records a failure with its name, and null is returned.
    template <class T = QWidget> T* Child(QObject* Parent, const char* Name) {
        T* c = Parent->findChild<T*>(Name);
        EXPECT_TRUE(c) << Name;
        return c;
    }
    // Gives null once the editor is deleted. Fetch it again after each OpenHistoryEditor, since
    // opening replaces the window.
    THistoryEditor* History() { return dynamic_cast<THistoryEditor*>(W->FHistoryEditor.data()); }
    QTreeWidget* List(const char* Name) { return Child<QTreeWidget>(W, Name); }
    static void Click(QPushButton* B) { B->click(); }
    // Holds every box since the test began; nothing clears the record between clicks.
    std::vector<std::string> BoxTexts() {
        std::vector<std::string> out;
        for (const auto& b : boxes.Shown) out.push_back(b.Text);
        return out;
    }
    // The first four spin boxes take File and the rest Prod: i = 5 is Pv2 and gets Prod[1].
    void SetVersionPage(const int (&File)[4], const int (&Prod)[4], TDateTime When) {
        const char* names[8] = {"Fv1", "Fv2", "Fv3", "Fv4", "Pv1", "Pv2", "Pv3", "Pv4"};
        for (int i = 0; i < 8; ++i) Child<QSpinBox>(W, names[i])->setValue(i < 4 ? File[i] : Prod[i - 4]);
        Child<TDateTimeSpin>(W, "Dtime")->SetDateTime(When);
    }

    fs::path Work;
    // The message service and the window are given pointers to boxes and host. Both are members,
    // so they still exist while TearDown deletes the window.
    qvtest::RecordingBoxes boxes;
    fake::Host host;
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

    const TDateTime when = EncodeDate(2026, 3, 4) + EncodeTime(5, 6, 0, 0);
    // Each part fills one byte of the stored number. For the product version, 10 is 0A and 99 is
    // 63, which gives 0x02000A63.
    SetVersionPage({1, 0, 0, 5}, {2, 0, 10, 99}, when);
    W->SetModified(false);

    // The author is filled in already, so the missing text alone causes the refusal. No node is
    // added and the flag stays clear.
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
    // The row carries a pointer to its node, which ties the tree to the project's list.
    EXPECT_EQ(RowNode<THistoryNode>(row), node);
    EXPECT_EQ(node->FileVer, 0x01000005u);
    EXPECT_EQ(node->ProductVer, 0x02000A63u);
    // Dates count in days, so the tolerance is just under a tenth of a second.
    EXPECT_NEAR(node->Date, when, 1e-6);
    EXPECT_EQ(row->text(2).toStdString(), DateTimeToStr(node->Date));
    EXPECT_EQ(node->Author, "Ann");
    // The edit box uses a bare line feed; the stored text has CR LF.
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
    // Selecting the first row matters because the row just added is the selected one.
    h->setCurrentItem(h->topLevelItem(0));
    // The selection loads the row into the editor.
    EXPECT_EQ(e->Hist->toPlainText(), "one");

    // Different versions and a date one day later would show up in the row if updating stamped the
    // version page again.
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
    // The second node shows that the update did not reach beyond the selected row.
    EXPECT_EQ(W->Project()->History.Last->Text, "two");
    EXPECT_TRUE(W->Modified());

    W->SetModified(false);
    e->Hist->clear();
    // The empty text is refused before the node is touched, so neither the entry nor the flag
    // changes.
    Click(e->UpdHis);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"No point in updating with nothing"});
    EXPECT_EQ(node->Author, "Bob");
    EXPECT_FALSE(W->Modified());

    // Rows but none selected: nothing changes.
    h->clearSelection();
    e->Hist->setPlainText("nowhere");
    // Clearing the selection leaves the tree's current item in place, so this shows that updating
    // goes by the selection.
    Click(e->UpdHis);
    EXPECT_EQ(node->Text, "changed\r\nagain");
    EXPECT_EQ(W->Project()->History.Last->Text, "two");
}

TEST_F(DataEditors, HistoryDeleteSelectsTheNextOrLastRow) {
    W->OpenHistoryEditor();
    THistoryEditor* e = History();
    // Three entries give a middle, a last and an only row to delete in turn.
    for (const char* t : {"a", "b", "c"}) {
        e->Author->setText(QString("by ") + t);
        e->Hist->setPlainText(t);
        Click(e->AddHis);
    }
    QTreeWidget* h = List("History");
    // The first label in the status bar shows the modified state; value(0) gives null if there is
    // none.
    auto* modifiedLabel = W->findChild<QStatusBar*>("StatusBar")->findChildren<QLabel*>().value(0);
    ASSERT_TRUE(modifiedLabel);

    h->setCurrentItem(h->topLevelItem(1));
    W->SetModified(false);
    Click(e->DelHist);
    EXPECT_TRUE(W->Modified());
    EXPECT_EQ(modifiedLabel->text(), "");  // the flag alone; the status stays
    ASSERT_EQ(h->topLevelItemCount(), 2);
    // With b gone, c moves up to index 1 and takes over the selection.
    EXPECT_TRUE(h->topLevelItem(1)->isSelected());
    EXPECT_EQ(e->Hist->toPlainText(), "c");  // the new selection is loaded
    EXPECT_EQ(W->Project()->History.Count, 2);
    // The node before the deleted one must now link straight to c.
    EXPECT_EQ(W->Project()->History.First->Next->Text, "c");

    // The last row: the new last row is selected.
    Click(e->DelHist);
    // c was last, so the selection falls back to index 0, which holds a.
    ASSERT_EQ(h->topLevelItemCount(), 1);
    EXPECT_TRUE(h->topLevelItem(0)->isSelected());
    EXPECT_EQ(e->Author->text(), "by a");

    // The only row: the fields go back to their defaults.
    W->Settings().HistoryAuthor = "Zed";
    // The setting was changed while the editor was open, so the default author must be read at
    // this moment, not kept from opening.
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
    // The guarded pointer turns null when the window is deleted, whereas e would be left dangling.
    QPointer<THistoryEditor> first = e;

    W->OpenHistoryEditor();
    // No events are processed in between, so the old window must be deleted during the call
    // itself.
    EXPECT_FALSE(first);  // the old window is freed
    e = History();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->Author->text(), "Ann");
    // The added row is still selected, so the new window starts with its author and text.
    EXPECT_EQ(e->Hist->toPlainText(), "kept");
    EXPECT_TRUE(W->FEditorOpen);

    // Closing hides the window and clears the open mark; the window stays
    // and is still filled on selection changes.
    Click(e->CloseIt);
    EXPECT_FALSE(e->isVisible());
    EXPECT_FALSE(W->FEditorOpen);
    // Closing does not delete the editor: the same object is still there.
    ASSERT_EQ(History(), e);

    // With rows but none selected the fields stay empty.
    List("History")->clearSelection();
    W->OpenHistoryEditor();
    e = History();
    // The author setting is used for an empty list; here rows exist, so the author stays blank.
    EXPECT_TRUE(e->Author->text().isEmpty());
    EXPECT_TRUE(e->Hist->toPlainText().isEmpty());
    // Deleting the window directly must clear the open mark and the main window's pointer to it,
    // just as closing clears the mark.
    delete e;
    EXPECT_FALSE(W->FEditorOpen);
    EXPECT_FALSE(History());
}

TEST_F(DataEditors, HistoryTextIsCutAt254Characters) {
    W->OpenHistoryEditor();
    THistoryEditor* e = History();
    e->Hist->setPlainText(QString(300, 'x'));
    // The edit box accepts all 300 characters; the cut is made when HistText reads them.
    EXPECT_EQ(e->HistText(), std::string(254, 'x'));
    // A line break counts as two characters.
    e->Hist->setPlainText(QString(200, 'y') + "\n" + QString(100, 'z'));
    // 200 characters and the two of the line break make 202, which leaves room for 52 of the
    // second line.
    EXPECT_EQ(e->HistText(), std::string(200, 'y') + "\r\n" + std::string(52, 'z'));
    EXPECT_EQ(e->Author->maxLength(), 12);
}

}  // namespace
