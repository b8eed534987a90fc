// The string editor driven offscreen against the resource editor window:
// the checks before Add and Update and their messages, the rows kept in
// step with the project's string table, Delete's choice of the next row,
// the clipboard texts, the name field's rule and the fields' typing limits,
// stepping with the up-down, the help key, the number columns drawn flush
// right, and the window's hand-off (which events open the editor, when it
// is freed, and how selection changes fill it).
#include "EditorTestUtil.h"

#include "Strgedit.h"
#include "vcl/FindDialog.h"
#include "vcl/Help.h"
#include "vcl/Spin.h"

#include <QAction>
#include <QHeaderView>
#include <QHelpEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QtTest/QTest>

#include <algorithm>
#include <map>

using namespace edtest;

namespace {

class StringEditor : public EditorTest {
  protected:
    // The window on the String page of a database with these strings, and
    // the string editor opened from the tool bar.
    TStringEditor* Open(std::vector<std::pair<uint16_t, std::string>> Strings) {
        w = ShowWith([&](TResources& r) {
            for (auto& [id, name] : Strings) r.Strings.Add(id, name, "text of " + name);
        });
        if (!w) return nullptr;
        Page(w, "Strings");
        sg = w->Sg;
        w->SpInsResClick();
        return e = static_cast<TStringEditor*>(w->FStringEditor.data());
    }
    void Fill(const std::string& Name, const std::string& Id, const std::string& Text) {
        e->NewName->setText(QString::fromStdString(Name));
        e->NewResId->SetText(Id);
        e->NewString->setText(QString::fromStdString(Text));
    }
    // Ids and names of the project's string table, in list order.
    std::vector<std::string> Table() const {
        std::vector<std::string> t;
        for (auto* P = w->Project()->Strings.First; P; P = P->Next) t.push_back(std::to_string(P->Id) + " " + P->Name);
        return t;
    }
    std::vector<std::string> Rows() const {
        std::vector<std::string> t;
        for (int i = 0; i < sg->topLevelItemCount(); ++i) {
            t.push_back(Cell(sg, i, 1) + " " + Cell(sg, i, 0));
            // Each row points at the node it shows.
            auto* P = RowNode<TStringNode>(sg->topLevelItem(i));
            EXPECT_TRUE(P && std::to_string(P->Id) == Cell(sg, i, 1) && P->Name == Cell(sg, i, 0)) << i;
        }
        return t;
    }

    TResEditr* w = nullptr;
    QTreeWidget* sg = nullptr;
    TStringEditor* e = nullptr;
};

TEST_F(StringEditor, ClearPutsPrefixAndBumpAndTheSpinStepsByBump) {
    Setting("BumpResId", "10");
    ASSERT_TRUE(Open({}));
    // An empty list opens cleared, with the caret after the prefix.
    EXPECT_EQ(e->NewName->text(), "IDS_");
    EXPECT_EQ(e->NewName->cursorPosition(), 4);
    EXPECT_EQ(e->focusWidget(), e->NewName);
    EXPECT_EQ(e->NewResId->Text(), "10");
    EXPECT_EQ(e->NewString->text(), "");
    EXPECT_EQ(e->pos(), QPoint(100, 100));
    e->NewResId->SetText("20");
    e->NewResId->Button()->UpButton()->click();
    EXPECT_EQ(e->NewResId->Text(), "30");
    e->NewResId->SetText("65530");
    e->NewResId->Button()->UpButton()->click();
    EXPECT_EQ(e->NewResId->Text(), "65535");
}

TEST_F(StringEditor, RefusedEntriesChangeNothing) {
    ASSERT_TRUE(Open({{1, "IDS_ONE"}, {5, "IDS_FIVE"}}));
    struct Case {
        const char *name, *id, *text;
        std::string message;
        bool idFocused;
    } cases[] = {
        {"IDS_NEW", "0", "x", "ID > 0 and < 65535 please", true},
        {"IDS_NEW", "65536", "x", "ID > 0 and < 65535 please", true},
        {"IDS_NEW", "5", "x", "Resource Id of 5 already exists", false},  // new name, taken id
        {"IDS_ONE", "7", "x", "Resource Name of \"IDS_ONE\" already exists", false},
        {"  ", "7", " ", "No Blank fields please.", false},  // one message for two blanks
        {"IDS_NEW", " ", "x", "No Blank fields please.", false},
        {"IDS_NEW", "-", "x", "'-' is not a valid integer value", false},
        {"IDS_NEW", "1.5", "x", "'1.5' is not a valid integer value", false},
    };
    for (const Case& c : cases) {
        boxes.Shown.clear();
        Fill(c.name, c.id, c.text);
        e->ResIns->click();
        ASSERT_EQ(boxes.Texts(), std::vector<std::string>{c.message}) << c.id << " " << c.name;
        EXPECT_EQ(boxes.Shown[0].Kind, mtError);
        if (c.idFocused) {
            EXPECT_EQ(e->focusWidget(), e->NewResId->Edit());
        }
        EXPECT_EQ(Table(), (std::vector<std::string>{"1 IDS_ONE", "5 IDS_FIVE"}));
        EXPECT_FALSE(w->Modified());
        EXPECT_FALSE(w->FListUpdating) << c.id;
    }
    // Update of the row 1 to the other row's id or name.
    SelectRow(sg, 0);
    for (auto [name, id, msg] : {std::tuple{"IDS_ONE", "5", "Resource Id of 5 already exists"},
                                 std::tuple{"IDS_FIVE", "1", "Resource Name of \"IDS_FIVE\" already exists"},
                                 std::tuple{"IDS_ONE", "x", "'x' is not a valid integer value"}}) {
        boxes.Shown.clear();
        Fill(name, id, "changed");
        e->ResUpd->click();
        EXPECT_EQ(boxes.Texts(), std::vector<std::string>{msg});
        EXPECT_FALSE(w->FListUpdating);
    }
    EXPECT_EQ(Rows(), (std::vector<std::string>{"1 IDS_ONE", "5 IDS_FIVE"}));
    EXPECT_EQ(w->Project()->Strings.First->Text, "text of IDS_ONE");
    EXPECT_FALSE(w->Modified());
    // The window still fills the editor after the refusals.
    SelectRow(sg, 1);
    EXPECT_EQ(e->NewName->text(), "IDS_FIVE");
    EXPECT_EQ(e->NewResId->Text(), "5");
    EXPECT_EQ(e->NewString->text(), "text of IDS_FIVE");
}

TEST_F(StringEditor, AddKeepsRowsInIdOrder) {
    Setting("AutoClip", "1");
    ASSERT_TRUE(Open({}));
    Fill("IDS_X", "65535", "last");  // the top id is accepted
    e->ResIns->click();
    EXPECT_TRUE(boxes.Shown.empty());
    EXPECT_EQ(Rows(), std::vector<std::string>{"65535 IDS_X"});
    EXPECT_EQ(clip.Text, "LoadStr(IDS_X)");
    EXPECT_TRUE(w->Modified());
    EXPECT_EQ(Status(w)[0], "Modified");
    for (auto [id, name] : {std::pair{"1", "IDS_A"}, std::pair{"5", "IDS_B"}, std::pair{"3", "IDS_C"}}) {
        Fill(name, id, std::string("text ") + name);
        e->ResIns->click();
        EXPECT_EQ(Cell(sg, Selected(sg), 0), name);
    }
    EXPECT_TRUE(boxes.Shown.empty());
    EXPECT_EQ(Rows(), (std::vector<std::string>{"1 IDS_A", "3 IDS_C", "5 IDS_B", "65535 IDS_X"}));
    EXPECT_EQ(Table(), (std::vector<std::string>{"1 IDS_A", "3 IDS_C", "5 IDS_B", "65535 IDS_X"}));
    EXPECT_EQ(Cell(sg, 1, 3), "text IDS_C");
    EXPECT_EQ(Cell(sg, 3, 2), "4096");
    EXPECT_EQ(e->Ud->Max, 3);
    EXPECT_FALSE(w->FListUpdating);
    // The project cuts a long text to 255 characters, and the row shows
    // what the project holds.
    Fill("IDS_LONG", "9", std::string(300, 'x'));
    e->ResIns->click();
    EXPECT_EQ(Cell(sg, 3, 3), std::string(255, 'x'));
}

TEST_F(StringEditor, UpdateInPlaceOrMovedToTheNewId) {
    ASSERT_TRUE(Open({{1, "IDS_ONE"}, {5, "IDS_FIVE"}, {40, "IDS_FORTY"}}));
    SelectRow(sg, 1);
    Fill("IDS_RENAMED", "5", "new text");
    e->ResUpd->click();
    EXPECT_EQ(Rows(), (std::vector<std::string>{"1 IDS_ONE", "5 IDS_RENAMED", "40 IDS_FORTY"}));
    EXPECT_EQ(Cell(sg, 1, 3), "new text");
    EXPECT_EQ(w->Project()->Strings.FindById(5)->Text, "new text");
    EXPECT_TRUE(w->Modified());
    // 5 to 16: the row moves after 1 and before 40, in block 2.
    struct Case {
        const char* id;
        const char* block;
        std::vector<std::string> rows;
    } cases[] = {{"16", "2", {"1 IDS_ONE", "16 IDS_RENAMED", "40 IDS_FORTY"}},
                 {"15", "1", {"1 IDS_ONE", "15 IDS_RENAMED", "40 IDS_FORTY"}},
                 {"41", "3", {"1 IDS_ONE", "40 IDS_FORTY", "41 IDS_RENAMED"}}};
    for (const Case& c : cases) {
        Fill("IDS_RENAMED", c.id, "moved");
        e->ResUpd->click();
        EXPECT_TRUE(boxes.Shown.empty());
        EXPECT_EQ(Rows(), c.rows);
        const int at = Selected(sg);
        ASSERT_GE(at, 0);
        EXPECT_EQ(Cell(sg, at, 1), c.id);
        EXPECT_EQ(Cell(sg, at, 2), c.block);
    }
    EXPECT_EQ(Table(), (std::vector<std::string>{"1 IDS_ONE", "40 IDS_FORTY", "41 IDS_RENAMED"}));
}

TEST_F(StringEditor, UpdateOnAnEmptyListAddsAndEnterPressesTheFocusedButtonOrAddEscapeHides) {
    ASSERT_TRUE(Open({}));
    Fill("IDS_A", "2", "a");
    e->ResUpd->click();
    EXPECT_EQ(Rows(), std::vector<std::string>{"2 IDS_A"});
    // Add is the default button and Close the cancel button.
    SelectRow(sg, 0);
    Fill("IDS_B", "3", "b");
    e->NewString->setFocus();
    QTest::keyClick(e->NewString, Qt::Key_Return);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"2 IDS_A", "3 IDS_B"}));
    // Enter on a focused button presses that button, not the default one.
    e->NewString->setText("changed");
    e->ResUpd->setFocus();
    QTest::keyClick(e->ResUpd, Qt::Key_Return);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"2 IDS_A", "3 IDS_B"}));
    auto* P = w->Project()->Strings.First;
    while (P && P->Id != 3) P = P->Next;
    ASSERT_TRUE(P);
    EXPECT_EQ(P->Text, "changed");
    EXPECT_TRUE(boxes.Shown.empty()) << boxes.Texts().front();
    QTest::keyClick(e->NewString, Qt::Key_Escape);
    EXPECT_FALSE(e->isVisible());
    EXPECT_EQ(w->FStringEditor, e);
}

TEST_F(StringEditor, DeleteSelectsTheFollowingRow) {
    ASSERT_TRUE(Open({{1, "IDS_A"}, {2, "IDS_B"}, {3, "IDS_C"}}));
    SelectRow(sg, 1);
    e->ResDel->click();
    EXPECT_EQ(Rows(), (std::vector<std::string>{"1 IDS_A", "3 IDS_C"}));
    EXPECT_EQ(Selected(sg), 1);
    EXPECT_EQ(sg->currentItem(), sg->topLevelItem(1));
    EXPECT_EQ(e->NewName->text(), "IDS_B");  // fields keep the deleted entry
    EXPECT_EQ(e->Ud->Max, 1);
    EXPECT_TRUE(w->Modified());
    e->ResDel->click();  // the last row: the new last row
    EXPECT_EQ(Rows(), std::vector<std::string>{"1 IDS_A"});
    EXPECT_EQ(Selected(sg), 0);
    e->ResDel->click();  // the only row: cleared fields
    EXPECT_TRUE(Rows().empty());
    EXPECT_EQ(w->Project()->Strings.Count, 0);
    EXPECT_EQ(e->NewName->text(), "IDS_");
    EXPECT_EQ(e->NewResId->Text(), "1");
    EXPECT_EQ(e->NewString->text(), "");
    e->ResDel->click();  // nothing left: nothing happens
    EXPECT_TRUE(boxes.Shown.empty());
    EXPECT_FALSE(w->FListUpdating);
}

TEST_F(StringEditor, ClipboardTexts) {
    ASSERT_TRUE(Open({}));
    Fill("IDS_A", "12", "Hello");
    e->CopyToClip->click();
    EXPECT_EQ(clip.Text, "IDS_A|12|Hello");
    e->ClipStr->click();
    EXPECT_EQ(clip.Text, "LoadStr(IDS_A)");
    e->ClipFmtStr->click();
    EXPECT_EQ(clip.Text, "FmtLoadStr(IDS_A,[ ])");
    struct Case {
        const char* clip;
        const char *name, *id, *text;
    } cases[] = {{"IDS_A|12|Hello", "IDS_A", "12", "Hello"},
                 {"IDS_B", "IDS_B", "", ""},
                 {"IDS_C|7", "IDS_C", "7", ""},
                 {"IDS_D|8|one|two", "IDS_D", "8", "one"},
                 {"ids_e||x", "IDS_E", "", "x"}};
    for (const Case& c : cases) {
        Fill("IDS_OLD", "99", "old");
        clip.Text = c.clip;
        e->PasteFromClip->click();
        EXPECT_EQ(e->NewName->text().toStdString(), c.name) << c.clip;
        EXPECT_EQ(e->NewResId->Text(), c.id) << c.clip;
        EXPECT_EQ(e->NewString->text().toStdString(), c.text) << c.clip;
    }
    // No text on the clipboard: the fields stay.
    clip.Holds = false;
    Fill("IDS_KEEP", "3", "kept");
    e->PasteFromClip->click();
    EXPECT_EQ(e->NewName->text(), "IDS_KEEP");
    EXPECT_EQ(e->NewResId->Text(), "3");
    EXPECT_TRUE(w->Project()->Strings.Count == 0);
}

TEST_F(StringEditor, NameFieldTakesUpperCaseAndUnderscores) {
    ASSERT_TRUE(Open({}));
    e->activateWindow();
    e->NewName->clear();
    QTest::keyClicks(e->NewName, "my key");
    EXPECT_EQ(e->NewName->text(), "MY_KEY");
    // Typing stops at 32 characters; a key into a full field adds nothing
    // and pushes nothing out.
    e->NewName->clear();
    QTest::keyClicks(e->NewName, QString(40, 'b'));
    EXPECT_EQ(e->NewName->text(), QString(32, 'B'));
    e->NewName->setText(QString(30, 'A') + "XY");
    e->NewName->setCursorPosition(0);
    QTest::keyClicks(e->NewName, "z");
    EXPECT_EQ(e->NewName->text(), QString(30, 'A') + "XY");
    // The id field takes digits and signs only when typed, five at most.
    e->NewResId->Edit()->clear();
    QTest::keyClicks(e->NewResId->Edit(), "1a2-");
    EXPECT_EQ(e->NewResId->Text(), "12-");
    e->NewResId->Edit()->clear();
    QTest::keyClicks(e->NewResId->Edit(), "123456");
    EXPECT_EQ(e->NewResId->Text(), "12345");
}

// The length limits hold typing only: what a row or Paste puts into the
// fields stays whole, so Update keeps a long name, and a pasted id out of
// range is refused rather than cut to another id.
TEST_F(StringEditor, LoadedAndPastedTextsStayWhole) {
    const std::string longName = "IDS_" + std::string(36, 'L');
    ASSERT_TRUE(Open({{1, longName}}));
    EXPECT_EQ(e->NewName->text().toStdString(), longName);
    e->NewString->setText("changed");
    e->ResUpd->click();
    EXPECT_TRUE(boxes.Shown.empty());
    EXPECT_EQ(w->Project()->Strings.First->Name, longName);
    EXPECT_EQ(w->Project()->Strings.First->Text, "changed");
    // A long name can still be shortened by hand.
    e->activateWindow();
    e->NewName->setFocus();
    e->NewName->end(false);
    QTest::keyClick(e->NewName, Qt::Key_Backspace);
    EXPECT_EQ(e->NewName->text().size(), 39);
    clip.SetText("IDS_B|123456|b");
    e->PasteFromClip->click();
    EXPECT_EQ(e->NewResId->Text(), "123456");
    e->ResIns->click();
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"ID > 0 and < 65535 please"});
    EXPECT_EQ(w->Project()->Strings.Count, 1);
}

TEST_F(StringEditor, HelpKeyAndHelpButtonOpenTheControlsContext) {
    ASSERT_TRUE(Open({}));
    std::vector<int> contexts;
    const std::string helpFile = Application().HelpFile();
    Application().SetHelpFile("/opt/ide/QUORVANE.HLP");
    SetHelpService([&](const std::string&, int c) { contexts.push_back(c); });
    struct Case {
        QWidget* control;
        std::vector<int> context;  // none for a control without one
    } cases[] = {
        {e->NewName, {30015}}, {e->NewResId->Edit(), {30210}}, {e->Ud->NextButton(), {30205}}, {e->ResIns, {30250}},
        {e->CloseIt, {30260}}, {e->ClipFmtStr, {30225}},       {e->PasteFromClip, {30235}},    {e->NewString, {}}};
    for (const Case& c : cases) {
        const std::string name = c.control->objectName().toStdString();
        contexts.clear();
        c.control->setFocus(Qt::OtherFocusReason);
        QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
        QApplication::sendEvent(e->focusWidget(), &f1);
        if (c.control->focusPolicy() != Qt::NoFocus) {
            EXPECT_EQ(contexts, c.context) << "F1 " << name;
        }
        contexts.clear();
        const QPoint at = c.control->rect().center();
        QHelpEvent click(QEvent::WhatsThis, at, c.control->mapToGlobal(at));
        QApplication::sendEvent(c.control, &click);
        EXPECT_EQ(contexts, c.context) << "help button " << name;
    }
    SetHelpService(nullptr);
    Application().SetHelpFile(helpFile);
}

TEST_F(StringEditor, StepsThroughTheList) {
    ASSERT_TRUE(Open({{1, "IDS_A"}, {2, "IDS_B"}, {3, "IDS_C"}}));
    // Opened on the first row, which the page selected.
    EXPECT_EQ(e->NewName->text(), "IDS_A");
    EXPECT_EQ(e->Ud->Max, 2);
    e->Ud->NextButton()->click();
    EXPECT_EQ(Selected(sg), 1);
    EXPECT_EQ(e->NewName->text(), "IDS_B");
    EXPECT_EQ(Status(w), (std::vector<std::string>{"0", "1"}));
    e->Ud->NextButton()->click();
    e->Ud->NextButton()->click();  // on the last row: stays
    EXPECT_EQ(Selected(sg), 2);
    EXPECT_EQ(e->NewString->text(), "text of IDS_C");
    e->Ud->PrevButton()->click();
    EXPECT_EQ(Selected(sg), 1);
    EXPECT_EQ(w->findChild<QLabel*>("Lvc")->text(), " (2) -> text of IDS_B");
    SelectRow(sg, 0);
    e->Ud->PrevButton()->click();
    EXPECT_EQ(Selected(sg), 0);
}

TEST_F(StringEditor, WindowOpensAndFreesEditors) {
    ASSERT_TRUE(Open({{1, "IDS_A"}, {2, "IDS_B"}}));
    EXPECT_TRUE(w->FEditorOpen);
    EXPECT_TRUE(e->isVisible());
    EXPECT_EQ(e->windowTitle(), "String Editor");
    // Another open replaces the window.
    QPointer<QWidget> first = e;
    w->SpInsResClick();
    EXPECT_FALSE(first);
    ASSERT_TRUE(w->FStringEditor);
    EXPECT_TRUE(w->FEditorOpen);
    // Close only hides; the Insert and Delete keys then open nothing new,
    // and Delete deletes nothing.
    QPointer<QWidget> second = w->FStringEditor;
    static_cast<TStringEditor*>(second.data())->CloseIt->click();
    EXPECT_FALSE(second->isVisible());
    for (int key : {Qt::Key_Insert, Qt::Key_Delete}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(sg, &press);
        EXPECT_EQ(w->FStringEditor, second);
        EXPECT_FALSE(second->isVisible());
    }
    EXPECT_EQ(sg->topLevelItemCount(), 2);
    // The pop-up "&Edit" is refused while an editor is open.
    w->PmEditClick();
    EXPECT_EQ(w->FStringEditor, second);
    // A page change frees it.
    Page(w, "Notes");
    EXPECT_FALSE(second);
    EXPECT_FALSE(w->FEditorOpen);
    Page(w, "Strings");
    // With no editor, the Delete key opens one, on the selected row.
    SelectRow(sg, 1);
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(sg, &del);
    ASSERT_TRUE(w->FStringEditor);
    e = static_cast<TStringEditor*>(w->FStringEditor.data());
    EXPECT_EQ(e->NewName->text(), "IDS_B");
    EXPECT_EQ(sg->topLevelItemCount(), 2);
    // Destroying the editor clears the window's mark and reference.
    delete e;
    EXPECT_FALSE(w->FEditorOpen);
    EXPECT_FALSE(w->FStringEditor);
    // The pop-up "&Edit" follows the tree's node.
    w->PmEditClick();
    EXPECT_TRUE(w->FStringEditor);
}

TEST_F(StringEditor, DoubleClickSelectsTheFocusedRowAndOpens) {
    ASSERT_TRUE(Open({{1, "IDS_A"}, {2, "IDS_B"}}));
    w->FreeEditors();
    sg->setCurrentItem(sg->topLevelItem(1));
    sg->clearSelection();
    ASSERT_EQ(SelectedRow(sg), nullptr);
    w->ListDblClick(sg);
    EXPECT_EQ(Selected(sg), 1);
    auto* ed = static_cast<TStringEditor*>(w->FStringEditor.data());
    ASSERT_TRUE(ed);
    EXPECT_EQ(ed->NewName->text(), "IDS_B");
    // A mouse press selects the row under it.
    const QRect r = sg->visualItemRect(sg->topLevelItem(0));
    QTest::mousePress(sg->viewport(), Qt::RightButton, Qt::NoModifier, QPoint(40, r.center().y()));
    EXPECT_EQ(Selected(sg), 0);
    EXPECT_EQ(ed->NewName->text(), "IDS_A");
    // A real double click on the list opens a fresh editor.
    QPointer<QWidget> before = ed;
    QTest::mouseDClick(sg->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(40, r.center().y()));
    EXPECT_FALSE(before);
    ASSERT_TRUE(w->FStringEditor);
    EXPECT_EQ(static_cast<TStringEditor*>(w->FStringEditor.data())->NewName->text(), "IDS_A");
}

TEST_F(StringEditor, InsertEditFollowsThePageAndFindFillsTheEditor) {
    ASSERT_TRUE(Open({{1, "IDS_A"}, {2, "IDS_B"}}));
    auto* insert = w->findChild<QAction*>("SpInsRes");
    for (auto [node, enabled] : {std::pair{"Version", false}, std::pair{"Notes", false}, std::pair{"Resources", false},
                                 std::pair{"History", true}, std::pair{"Cursors", true}, std::pair{"Strings", true}}) {
        Page(w, node);
        EXPECT_EQ(insert->isEnabled(), enabled) << node;
    }
    // The tool button opens the page's editor, loaded from its row.
    SelectRow(sg, 1);
    insert->trigger();
    e = static_cast<TStringEditor*>(w->FStringEditor.data());
    ASSERT_TRUE(e);
    EXPECT_EQ(e->NewName->text(), "IDS_B");
    // A hit of Find in the string list is loaded into the editor.
    w->pmFindClick(sg);
    w->FindDialog()->SetFindText("text of IDS_A");
    w->FdFind();
    EXPECT_EQ(Selected(sg), 0);
    EXPECT_EQ(e->NewName->text(), "IDS_A");
    EXPECT_EQ(e->NewString->text(), "text of IDS_A");
    // With no row selected the caption bar is empty.
    sg->clearSelection();
    w->ShowStringCaption();
    EXPECT_EQ(w->findChild<QLabel*>("Lvc")->text(), "");
    // FocusEditEnd puts the caret after the text, nothing selected.
    e->NewName->setText("IDS_ABC");
    e->NewName->selectAll();
    w->FocusEditEnd(e->NewName);
    EXPECT_EQ(e->NewName->cursorPosition(), 7);
    EXPECT_FALSE(e->NewName->hasSelectedText());
    EXPECT_EQ(e->focusWidget(), e->NewName);
}

// The leftmost and rightmost columns of Rect in Image whose pixels differ
// from the background (each line's most frequent colour), a few pixels in
// from each edge so that borders and separators do not count.
std::pair<int, int> Ink(const QImage& Image, const QRect& Rect) {
    const QRect in = Rect.adjusted(5, 2, -5, -2);
    std::map<int, QRgb> back;
    for (int y = in.top(); y <= in.bottom(); ++y) {
        std::map<QRgb, int> count;
        for (int x = in.left(); x <= in.right(); ++x) ++count[Image.pixel(x, y)];
        back[y] =
            std::max_element(count.begin(), count.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
    }
    int first = -1, last = -1;
    for (int x = in.left(); x <= in.right(); ++x)
        for (int y = in.top(); y <= in.bottom(); ++y)
            if (Image.pixel(x, y) != back[y]) {
                if (first < 0) first = x;
                last = x;
                break;
            }
    return {first, last};
}

TEST_F(StringEditor, NumberColumnsStandFlushRight) {
    ASSERT_TRUE(Open({{1, "IDS_A"}}));
    // A row the editor adds is drawn like one the page fill made.
    Fill("IDS_B", "2", "b");
    e->ResIns->click();
    ASSERT_EQ(sg->topLevelItemCount(), 2);
    sg->resize(600, 200);
    sg->clearSelection();
    QApplication::processEvents();
    const QImage cells = sg->viewport()->grab().toImage();
    QHeaderView* header = sg->header();
    const QImage heads = header->grab().toImage();
    for (int row = 0; row < 2; ++row) {
        for (int col = 0; col < 3; ++col) {
            const QRect r = sg->visualItemRect(sg->topLevelItem(row))
                                .intersected(QRect(header->sectionViewportPosition(col), 0, header->sectionSize(col),
                                                   cells.height()));
            auto [first, last] = Ink(cells, r);
            ASSERT_GE(first, 0) << row << " " << col;
            // The name stays on the left; id and block lean on the right.
            EXPECT_EQ(r.right() - last<first - r.left(), col> 0) << row << " " << col;
        }
    }
    for (int col = 0; col < 3; ++col) {
        const QRect r(header->sectionViewportPosition(col), 0, header->sectionSize(col), heads.height());
        auto [first, last] = Ink(heads, r);
        ASSERT_GE(first, 0) << col;
        EXPECT_EQ(r.right() - last<first - r.left(), col> 0) << col;
    }
    // The other pages' "Id" columns too; the popup page's is not one of them.
    for (QTreeWidget* l : {w->RcDataList, w->MsgList, w->Bmps, w->Icos, w->Curs})
        EXPECT_EQ(l->headerItem()->textAlignment(1), int(Qt::AlignRight | Qt::AlignVCenter))
            << l->objectName().toStdString();
    EXPECT_NE(w->HelpPopUps->headerItem()->textAlignment(0) & Qt::AlignRight, int(Qt::AlignRight));
}

}  // namespace
