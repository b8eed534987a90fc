// The message table editors offscreen: the facility editor on a table of
// its own, the language picker, and the message boxes whose default button
// the caller chooses. Boxes are answered by a scripted service.
#include "resources/ReseScrn.h"
#include "resources/ResMsg.h"
#include "resources/SelLang.h"
#include "resources/StMsgFac.h"
#include "vcl/Dialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <deque>

namespace {

// Answers boxes from a script, then with OK; records every box.
class Boxes : public TMessageService {
  public:
    // Grows over the whole test, so checks look at the last entry or clear it first.
    std::vector<TMessageRequest> Shown;
    std::deque<TModalResult> Answers;
    TModalResult Show(const TMessageRequest& r) override {
        Shown.push_back(r);
        if (Answers.empty()) return mrOk;
        TModalResult a = Answers.front();
        Answers.pop_front();
        return a;
    }
    std::vector<std::string> Texts() const {
        std::vector<std::string> t;
        for (const auto& r : Shown) t.push_back(r.Text);
        return t;
    }
};

// The marker of the language stands both before and after the text, the form in which the fixture
// hands message texts to the table.
std::string Block(uint32_t Lang, const std::string& Text) {
    const std::string m = TMessageResource::LanguageMarker(Lang);
    return m + Text + m;
}

TEST(DefaultButtonDlg, DefaultFollowsTheChoiceOrTheFirstButton) {
    Boxes boxes;
    // The service is a local object, so it has to be taken out again before the test ends; the
    // switch to nullptr below does that too.
    SetMessageService(&boxes);
    // Combined flags carry no order of their own, so the first button follows a fixed order:
    // retry, abort and help give abort, while help and all give all.
    const struct {
        TMsgDlgButtons Buttons;
        TMsgDlgButtons Default;
    } first[] = {{mbOK, mbOK}, {mbYesNoCancel, mbYes}, {mbNo | mbCancel | mbRetry, mbNo},
                 {mbRetry | mbAbort | mbHelp, mbAbort}, {mbHelp | mbAll, mbAll}};
    for (const auto& c : first) {
        FirstButtonDlg("text", mtWarning, c.Buttons);
        EXPECT_EQ(boxes.Shown.back().DefaultButton, c.Default) << c.Buttons;
    }
    ChosenButtonDlg("Sure?", mtConfirmation, mbYesNoCancel, mbNo);
    // Refers into the Shown vector, so it must not be read after the next box, whose push_back may
    // move the elements.
    const TMessageRequest& r = boxes.Shown.back();
    EXPECT_EQ(r.DefaultButton, unsigned(mbNo));
    EXPECT_EQ(r.Buttons, mbYesNoCancel);
    // No caption was passed; this one follows from the kind of box. The next call shows that a
    // caption given by the caller wins.
    EXPECT_EQ(r.Caption, "Confirm");
    EXPECT_TRUE(r.Beep);
    EXPECT_EQ(r.HelpContext, 0);
    DefaultButtonDlg(std::string("Own"), "x", mtError, mbOK, mbOK, false);
    EXPECT_EQ(boxes.Shown.back().Caption, "Own");
    EXPECT_FALSE(boxes.Shown.back().Beep);

    // The default service, which has no one to ask offscreen, answers with
    // the chosen default.
    SetMessageService(nullptr);
    EXPECT_EQ(ChosenButtonDlg("Sure?", mtConfirmation, mbYesNoCancel, mbNo), mrNo);
    EXPECT_EQ(ChosenButtonDlg("Sure?", mtConfirmation, mbYesNoCancel, mbCancel), mrCancel);
    EXPECT_EQ(FirstButtonDlg("x", mtError, mbRetry | mbIgnore), mrRetry);
}

TEST(SelLang, SortsNamesAndReportsTheChoice) {
    TSelLang p(nullptr);
    EXPECT_EQ(p.windowTitle(), "Message Table Available Langauges");
    p.FillLanguages({{"swiss", 2055}, {"German", 1031}, {"Arabic", 1025}});
    ASSERT_EQ(p.LangList->count(), 3);
    EXPECT_EQ(p.LangList->item(0)->text(), "Arabic");
    EXPECT_EQ(p.LangList->item(2)->text(), "swiss");
    std::string name;
    uint16_t lang = 0;
    // Nothing is selected yet, so there is no choice to report.
    EXPECT_FALSE(p.Chosen(name, lang));
    p.LangList->setCurrentRow(1);
    ASSERT_TRUE(p.Chosen(name, lang));
    EXPECT_EQ(name, "German");
    EXPECT_EQ(lang, 1031);
}

// ---------------------------------------------------------------- facility editor

class FacilityEditor : public ::testing::Test {
  protected:
    void SetUp() override {
        SetMessageService(&boxes);
        // The combo mirrors the table's starting facilities in the same order, each code kept as
        // item data. The editor has to keep both in step.
        Combo.addItem("Nil", 0u);
        Combo.addItem("System", 255u);
        Combo.addItem("Application", 4095u);
        // The third number is a position in the facility list, not a facility code: 1 means
        // System, whose code is 255, and 2 means Application.
        Table.Add(1, 0, 1, "IDM_SYS", Block(1033, "sys"));
        Table.Add(2, 3, 2, "IDM_APP", Block(1033, "app"));
    }
    void TearDown() override { SetMessageService(nullptr); }
    // Making a row current also loads its name and code into the edit fields, which the modify and
    // delete tests rely on.
    void Select(TStMsgFacilityEditor& e, int Row) { e.FacList->setCurrentItem(e.FacList->topLevelItem(Row)); }
    // Kept in list order, since messages refer to facilities by position and a changed order would
    // matter.
    std::vector<std::string> Names() const {
        std::vector<std::string> n;
        for (const auto& [name, code] : Table.FacilityNames) n.push_back(name + "=" + std::to_string(code));
        return n;
    }
    Boxes boxes;
    QComboBox Combo;
    TMessageResource Table{"US English", 1033};
};

TEST_F(FacilityEditor, AddRefusesTakenNamesAndCodes) {
    TStMsgFacilityEditor e(nullptr, Table, &Combo);
    EXPECT_EQ(e.FacList->topLevelItemCount(), 3);
    EXPECT_EQ(e.FacName->text(), "Nil");  // the first row, shown in the fields
    EXPECT_EQ(e.FacCode->value(), 0);
    // Names are trimmed and compared without regard to case, so " nil " collides with "Nil" and
    // the box quotes the trimmed text. In the last case both name and code are taken, and only the
    // name is reported because it is checked first.
    const struct {
        const char* Name;
        int Code;
        const char* Box;
    } refused[] = {{" nil ", 7, "Facility Name of \"nil\" already exists"},
                   {"Other", 0, "Facility Code of 0 already exists"},
                   {"APPLICATION", 255, "Facility Name of \"APPLICATION\" already exists"}};
    for (const auto& c : refused) {
        boxes.Shown.clear();
        e.FacName->setText(c.Name);
        e.FacCode->setValue(c.Code);
        e.btnAddFacClick();
        ASSERT_EQ(boxes.Texts(), std::vector<std::string>{c.Box});
        EXPECT_EQ(boxes.Shown[0].Kind, mtError);
    }
    // A refused entry must leave no trace, neither in the changed flag nor in the table.
    EXPECT_FALSE(e.Changed());
    EXPECT_EQ(Table.FacilityNames.size(), 3u);

    e.FacName->setText(" Network ");
    e.FacCode->setValue(7);
    e.btnAddFacClick();
    EXPECT_TRUE(e.Changed());
    EXPECT_EQ(Names().back(), "Network=7");
    ASSERT_EQ(Combo.count(), 4);
    EXPECT_EQ(Combo.itemText(3), "Network");
    // The code travels as item data beside the visible name, as it does for the items set up by
    // hand.
    EXPECT_EQ(Combo.itemData(3).toUInt(), 7u);
    // The added row becomes the current one.
    EXPECT_EQ(e.FacList->currentItem()->text(1), "7");
}

TEST_F(FacilityEditor, ModifyNameOrCodeAlone) {
    TStMsgFacilityEditor e(nullptr, Table, &Combo);
    Select(e, 1);
    EXPECT_EQ(e.FacName->text(), "System");
    e.FacName->setText("Kernel");  // same code 255: its own code does not count
    e.btnModFacClick();
    // The name field still holds "Kernel", the row's own name, which must not count as taken.
    e.FacCode->setValue(300);  // same name
    e.btnModFacClick();
    EXPECT_TRUE(boxes.Shown.empty());
    EXPECT_EQ(Names(), (std::vector<std::string>{"Nil=0", "Kernel=300", "Application=4095"}));
    EXPECT_EQ(Combo.itemText(1), "Kernel");
    EXPECT_EQ(Combo.itemData(1).toUInt(), 300u);
    // The message stores position 1, so renaming the entry or changing its code from 255 to 300
    // leaves the message alone.
    EXPECT_EQ(Table.FindById(1)->Facility, 1);  // messages keep their facility
    // Another row's name or code is refused.
    e.FacName->setText("nil");
    e.btnModFacClick();
    e.FacName->setText("Kernel2");
    e.FacCode->setValue(4095);
    // The new name is free but 4095 belongs to Application, so the code is what gets refused.
    e.btnModFacClick();
    EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{"Facility Name of \"nil\" already exists",
                                                       "Facility Code of 4095 already exists"}));
    // Refusal is all or nothing: the free name "Kernel2" was not taken over either.
    EXPECT_EQ(Names()[1], "Kernel=300");
}

TEST_F(FacilityEditor, DeleteRefusesFacilitiesInUseAndKeepsMessagesOnTheirNames) {
    TStMsgFacilityEditor e(nullptr, Table, &Combo);
    Select(e, 1);
    // Message 1 uses position 1, so System cannot go. The box gives the code in hexadecimal, 255
    // as FF, and names the message that holds it.
    e.btnDelFacClick();
    EXPECT_EQ(boxes.Texts(),
              std::vector<std::string>{"Can't delete System(FF) already in use in Message Table (IDM_SYS)"});
    EXPECT_EQ(Table.FacilityNames.size(), 3u);
    EXPECT_FALSE(e.Changed());

    // With "System" free, deleting it moves "Application" up one place; its
    // message follows, and the code takes the new place.
    Table.Delete(1);
    // The refused attempt left System selected, so the same click now removes it.
    e.btnDelFacClick();
    EXPECT_EQ(Names(), (std::vector<std::string>{"Nil=0", "Application=4095"}));
    ASSERT_EQ(Combo.count(), 2);
    EXPECT_EQ(Combo.itemText(1), "Application");
    const TMessageNode* app = Table.FindById(2);
    EXPECT_EQ(app->Facility, 1);
    // The facility is part of the message code, so moving from position 2 to 1 means the code has
    // to be built anew from 2, 3 and 1.
    EXPECT_EQ(app->Code, TMessageResource::MakeMessageCode(2, 3, 1));
    EXPECT_EQ(e.FacName->text(), "Application");  // the row now at that place

    // Clearing the messages frees both remaining facilities but keeps their names, so two deletes
    // are needed. The second works only if the selection moves on to the row that is left.
    Table.Clear();
    e.btnDelFacClick();
    e.btnDelFacClick();
    EXPECT_EQ(e.FacList->topLevelItemCount(), 0);
    EXPECT_EQ(e.FacName->text(), "");
    // With no row left the fields fall back to an empty name and code 1.
    EXPECT_EQ(e.FacCode->value(), 1);
    EXPECT_TRUE(Table.FacilityNames.empty());
}

TEST_F(FacilityEditor, ClosingReportsAChangeOnce) {
    int calls = 0;
    {
        TStMsgFacilityEditor e(nullptr, Table, &Combo);
        e.OnChanged = [&] { ++calls; };
        // Nothing was edited, so closing must stay silent.
        e.btnCancelClick();
    }
    EXPECT_EQ(calls, 0);
    {
        TStMsgFacilityEditor e(nullptr, Table, &Combo);
        e.OnChanged = [&] { ++calls; };
        e.show();
        e.FacName->setText("Extra");
        e.FacCode->setValue(9);
        e.btnAddFacClick();
        // Closed twice by different routes: the first reports the change, the second must not
        // report it again.
        e.reject();  // the title bar's close, not Cancel
        e.btnCancelClick();
    }
    // Checked after the block, so a report made while the editor is being destroyed would be
    // counted as well.
    EXPECT_EQ(calls, 1);
}

}  // namespace
