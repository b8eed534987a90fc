// The message table editors offscreen: the message editor driven through
// the resource editor window with a private store, the facility editor on a
// table of its own, the language picker, and the message boxes whose default
// button the caller chooses. Boxes are answered by a scripted service; the
// picker by a timer that picks a row once the window is up.
#include "FakeHost.h"
#include "ToolEntries.h"
#include "registry/Registry.h"
#include "ReseScrn.h"
#include "ResMsg.h"
#include "SelLang.h"
#include "StMsgEd.h"
#include "StMsgFac.h"
#include "vcl/Application.h"
#include "vcl/Dialogs.h"
#include "vcl/SpinEdit.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <filesystem>
#include <utility>

namespace fs = std::filesystem;

namespace {

const char* const Key = "\\Software\\Zorv\\Quorvane";

// Answers boxes from a script, then with OK; records every box. During runs
// once while the next box is up, as a timer could.
class Boxes : public TMessageService {
  public:
    std::vector<TMessageRequest> Shown;
    std::deque<TModalResult> Answers;
    std::function<void()> During;
    TModalResult Show(const TMessageRequest& r) override {
        Shown.push_back(r);
        if (During) std::exchange(During, nullptr)();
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

class NoPrompt : public TResPrompt {
  public:
    void ShowError(const std::string&) override {}
    TPromptAnswer ConfirmYesNoCancel(const std::string&) override { return TPromptAnswer::No; }
};

std::string Block(uint32_t Lang, const std::string& Text) {
    const std::string m = TMessageResource::LanguageMarker(Lang);
    return m + Text + m;
}

// Runs Act on the next modal window of class W once it is up.
template <class W>
void ArmModal(std::function<void(W*)> Act, int Tries = 500) {
    QTimer::singleShot(5, [=] {
        auto* m = dynamic_cast<W*>(QApplication::activeModalWidget());
        if (!m) {
            if (Tries > 0) ArmModal<W>(Act, Tries - 1);
            return;
        }
        Act(m);
    });
}

// Picks Choice in the next language picker (none: OK with nothing chosen)
// and presses OK, or Cancel when Accept is false.
void ArmPicker(const QString& Choice, bool Accept = true) {
    ArmModal<TSelLang>([=](TSelLang* p) {
        const auto found = p->LangList->findItems(Choice, Qt::MatchExactly);
        if (!found.isEmpty()) p->LangList->setCurrentItem(found[0]);
        (Accept ? p->btnOk : p->btnCancel)->click();
    });
}

TEST(DefaultButtonDlg, DefaultFollowsTheChoiceOrTheFirstButton) {
    Boxes boxes;
    SetMessageService(&boxes);
    const struct {
        TMsgDlgButtons Buttons;
        TMsgDlgButtons Default;
    } first[] = {{mbOK, mbOK},
                 {mbYesNoCancel, mbYes},
                 {mbNo | mbCancel | mbRetry, mbNo},
                 {mbRetry | mbAbort | mbHelp, mbAbort},
                 {mbHelp | mbAll, mbAll}};
    for (const auto& c : first) {
        FirstButtonDlg("text", mtWarning, c.Buttons);
        EXPECT_EQ(boxes.Shown.back().DefaultButton, c.Default) << c.Buttons;
    }
    ChosenButtonDlg("Sure?", mtConfirmation, mbYesNoCancel, mbNo);
    const TMessageRequest& r = boxes.Shown.back();
    EXPECT_EQ(r.DefaultButton, unsigned(mbNo));
    EXPECT_EQ(r.Buttons, mbYesNoCancel);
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
        Combo.addItem("Nil", 0u);
        Combo.addItem("System", 255u);
        Combo.addItem("Application", 4095u);
        Table.Add(1, 0, 1, "IDM_SYS", Block(1033, "sys"));
        Table.Add(2, 3, 2, "IDM_APP", Block(1033, "app"));
    }
    void TearDown() override { SetMessageService(nullptr); }
    void Select(TStMsgFacilityEditor& e, int Row) { e.FacList->setCurrentItem(e.FacList->topLevelItem(Row)); }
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
    EXPECT_FALSE(e.Changed());
    EXPECT_EQ(Table.FacilityNames.size(), 3u);

    e.FacName->setText(" Network ");
    e.FacCode->setValue(7);
    e.btnAddFacClick();
    EXPECT_TRUE(e.Changed());
    EXPECT_EQ(Names().back(), "Network=7");
    ASSERT_EQ(Combo.count(), 4);
    EXPECT_EQ(Combo.itemText(3), "Network");
    EXPECT_EQ(Combo.itemData(3).toUInt(), 7u);
    EXPECT_EQ(e.FacList->currentItem()->text(1), "7");
}

TEST_F(FacilityEditor, EnterPressesTheFocusedButton) {
    Application().PressFocusedButtonOnEnter();
    TStMsgFacilityEditor e(nullptr, Table, &Combo);
    e.show();
    e.FacName->setText("Network");
    e.FacCode->setValue(7);
    e.btnAddFac->setFocus();
    QTest::keyClick(e.btnAddFac, Qt::Key_Return);
    EXPECT_EQ(Names().back(), "Network=7");
    EXPECT_TRUE(boxes.Shown.empty());
}

TEST_F(FacilityEditor, ModifyNameOrCodeAlone) {
    TStMsgFacilityEditor e(nullptr, Table, &Combo);
    Select(e, 1);
    EXPECT_EQ(e.FacName->text(), "System");
    e.FacName->setText("Kernel");  // same code 255: its own code does not count
    e.btnModFacClick();
    e.FacCode->setValue(300);  // same name
    e.btnModFacClick();
    EXPECT_TRUE(boxes.Shown.empty());
    EXPECT_EQ(Names(), (std::vector<std::string>{"Nil=0", "Kernel=300", "Application=4095"}));
    EXPECT_EQ(Combo.itemText(1), "Kernel");
    EXPECT_EQ(Combo.itemData(1).toUInt(), 300u);
    EXPECT_EQ(Table.FindById(1)->Facility, 1);  // messages keep their facility
    // Another row's name or code is refused.
    e.FacName->setText("nil");
    e.btnModFacClick();
    e.FacName->setText("Kernel2");
    e.FacCode->setValue(4095);
    e.btnModFacClick();
    EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{"Facility Name of \"nil\" already exists",
                                                       "Facility Code of 4095 already exists"}));
    EXPECT_EQ(Names()[1], "Kernel=300");
}

TEST_F(FacilityEditor, DeleteRefusesFacilitiesInUseAndKeepsMessagesOnTheirNames) {
    TStMsgFacilityEditor e(nullptr, Table, &Combo);
    Select(e, 1);
    e.btnDelFacClick();
    EXPECT_EQ(boxes.Texts(),
              std::vector<std::string>{"Can't delete System(FF) already in use in Message Table (IDM_SYS)"});
    EXPECT_EQ(Table.FacilityNames.size(), 3u);
    EXPECT_FALSE(e.Changed());

    // With "System" free, deleting it moves "Application" up one place; its
    // message follows, and the code takes the new place.
    Table.Delete(1);
    e.btnDelFacClick();
    EXPECT_EQ(Names(), (std::vector<std::string>{"Nil=0", "Application=4095"}));
    ASSERT_EQ(Combo.count(), 2);
    EXPECT_EQ(Combo.itemText(1), "Application");
    const TMessageNode* app = Table.FindById(2);
    EXPECT_EQ(app->Facility, 1);
    EXPECT_EQ(app->Code, TMessageResource::MakeMessageCode(2, 3, 1));
    EXPECT_EQ(e.FacName->text(), "Application");  // the row now at that place

    Table.Clear();
    e.btnDelFacClick();
    e.btnDelFacClick();
    EXPECT_EQ(e.FacList->topLevelItemCount(), 0);
    EXPECT_EQ(e.FacName->text(), "");
    EXPECT_EQ(e.FacCode->value(), 1);
    EXPECT_TRUE(Table.FacilityNames.empty());
}

TEST_F(FacilityEditor, ClosingReportsAChangeOnce) {
    int calls = 0;
    {
        TStMsgFacilityEditor e(nullptr, Table, &Combo);
        e.OnChanged = [&] { ++calls; };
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
        e.reject();  // the title bar's close, not Cancel
        e.btnCancelClick();
    }
    EXPECT_EQ(calls, 1);
}

// ---------------------------------------------------------------- message editor

class MsgEditor : public ::testing::Test {
  protected:
    void SetUp() override {
        Work =
            fs::path(std::getenv("QV_TEST_WORK_DIR")) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(Work);
        fs::create_directories(Work);
        TRegIniFile(Key).EraseSection("ReDefaults");
        TRegIniFile(Key).EraseSection("MRUF");
        SetMessageService(&boxes);
    }
    void TearDown() override {
        boxes.Answers.assign(8, mrNo);
        if (TResEditr* w = ResourceEditorInstance()) delete w;
        SetMessageService(nullptr);
    }

    // Three messages in two languages (US English 1033, German 1031), or
    // the table that Fill makes.
    std::string MakeDrc(const std::function<void(TMessageResource&)>& Fill = {}) {
        TResEditorSettings s;
        NoPrompt p;
        TResources r(
            "US English", 1033, s, [](const std::string&, bool) {}, p);
        r.SetFileNames((Work / "Msgs.DRC").string());
        TMessageResource& t = *r.MsgTables;
        if (Fill) {
            Fill(t);
        } else {
            t.LanguageNames.emplace_back("German", 1031);
            t.Add(1, 0, 0, "IDM_ONE", Block(1033, "one") + Block(1031, "eins"));
            t.Add(5, 3, 2, "IDM_FIVE", Block(1033, "five") + Block(1031, "fuenf"));
            t.Add(9, 1, 1, "IDM_NINE", Block(1033, "nine") + Block(1031, "neun"));
        }
        r.Save();
        return r.DrcFileName;
    }

    // The window with Drc open (none: an empty project) and the message
    // editor open on its Msg Table page.
    TMsgEditor* Open(const std::string& Drc = {}) {
        ShowResourceEditor(&host, nullptr);
        w = ResourceEditorInstance();
        EXPECT_TRUE(w);
        if (!w) return nullptr;
        if (!Drc.empty()) w->OpenResourceFile(Drc);
        auto* tree = w->findChild<QTreeWidget*>("TreeView");
        tree->setCurrentItem(tree->findItems("Msg Table", Qt::MatchExactly | Qt::MatchRecursive).value(0));
        list = w->findChild<QTreeWidget*>("MsgList");
        w->OpenMsgEditor();
        return static_cast<TMsgEditor*>(w->FMsgEditor.data());
    }
    TMessageResource& Table() { return *w->Project()->MsgTables; }
    void SelectRow(int i) { list->setCurrentItem(list->topLevelItem(i)); }
    void SelectLanguage(TMsgEditor* e, const QString& name) {
        e->LangTree->setCurrentItem(e->LangTree->findItems(name, Qt::MatchExactly | Qt::MatchRecursive).value(0));
    }
    std::vector<std::string> Row(int i) {
        std::vector<std::string> cells;
        for (int c = 0; c < 4; ++c) cells.push_back(list->topLevelItem(i)->text(c).toStdString());
        return cells;
    }
    std::vector<std::string> Languages() {
        std::vector<std::string> n;
        for (const auto& [name, lang] : Table().LanguageNames) n.push_back(name + "=" + std::to_string(lang));
        return n;
    }
    void Fill(TMsgEditor* e, const char* Name, const char* Id, const char* Text, int Sev = 0, int Fac = 0) {
        e->NewName->setText(Name);
        e->NewResId->SetText(Id);
        e->Severity->setCurrentIndex(Sev);
        e->Facility->setCurrentIndex(Fac);
        e->Msg->setPlainText(Text);
    }

    fs::path Work;
    Boxes boxes;
    fake::Host host;
    TResEditr* w = nullptr;
    QTreeWidget* list = nullptr;
};

TEST_F(MsgEditor, OpensOnEmptyTableClearedAndAddsMessagesInEveryLanguage) {
    TMsgEditor* e = Open();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->windowTitle(), "Message Table Editor");
    // Its form opens centred on the screen, over the editors' usual place.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QPoint off = e->frameGeometry().center() - area.center();
    EXPECT_LE(std::abs(off.x()), 1);
    EXPECT_LE(std::abs(off.y()), 1);
    EXPECT_TRUE(w->FEditorOpen);
    EXPECT_EQ(e->Severity->count(), 4);
    EXPECT_EQ(e->Facility->itemText(2), "Application");
    EXPECT_EQ(e->Facility->itemData(1).toUInt(), 255u);
    QTreeWidgetItem* root = e->LangTree->topLevelItem(0);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->text(0), "Languages");
    ASSERT_EQ(root->childCount(), 1);
    EXPECT_EQ(e->LangTree->currentItem(), root->child(0));
    EXPECT_EQ(e->NewName->text(), "IDM_");
    EXPECT_EQ(e->NewName->cursorPosition(), 4);
    EXPECT_EQ(e->NewResId->Text(), "1");

    // The table gets a second language before the first message exists.
    Table().LanguageNames.emplace_back("German", 1031);
    Fill(e, "IDM_HELLO", "3", "Hello\nworld", 3, 2);
    e->ResInsClick();
    ASSERT_EQ(Table().Count, 1);
    const TMessageNode* n = Table().First;
    EXPECT_EQ(n->Text, Block(1033, "Hello\r\nworld") + Block(1031, "IDM_HELLO"));
    EXPECT_EQ(n->Code, 0xC0020003u);
    EXPECT_EQ(e->FMsgText, n->Text);
    EXPECT_EQ(Row(0), (std::vector<std::string>{"IDM_HELLO", "3", "Error", "Application"}));
    EXPECT_TRUE(list->topLevelItem(0)->isSelected());
    EXPECT_TRUE(w->Modified());
    EXPECT_FALSE(e->FEdited);
    EXPECT_FALSE(e->FUpdating);
    EXPECT_FALSE(w->FListUpdating);

    // Clear then Add: the current language's text only, the name elsewhere.
    e->ResClrClick();
    Fill(e, "IDM_BYE", "2", "Bye");
    e->ResInsClick();
    ASSERT_EQ(Table().Count, 2);
    EXPECT_EQ(Table().First->Text, Block(1033, "Bye") + Block(1031, "IDM_BYE"));
    EXPECT_EQ(Row(0)[0], "IDM_BYE");  // in id order
    EXPECT_TRUE(boxes.Shown.empty());
}

TEST_F(MsgEditor, RefusesWhatValidationRefuses) {
    TMsgEditor* e = Open(MakeDrc());
    ASSERT_TRUE(e);
    const struct {
        const char *Name, *Id, *Text;
        int Sev;
        const char* Box;
    } cases[] = {
        {"IDM_NEW", "5", "t", 2, "Resource Id of 5 already exists"},  // other severity, same id
        {"IDM_FIVE", "6", "t", 0, "Resource Name of \"IDM_FIVE\" already exists"},
        {"  ", "6", "  ", 0, "No Blank fields please."},
        {"IDM_NEW", "0", "t", 0, "ID > 0 and < 65535 please"},
        {"IDM_NEW", "65536", "t", 0, "ID > 0 and < 65535 please"},
    };
    for (const auto& c : cases) {
        boxes.Shown.clear();
        Fill(e, c.Name, c.Id, c.Text, c.Sev);
        e->ResInsClick();
        EXPECT_EQ(boxes.Texts(), std::vector<std::string>{c.Box}) << c.Name << " " << c.Id;
    }
    EXPECT_EQ(Table().Count, 3);
    EXPECT_FALSE(w->FListUpdating);
    EXPECT_FALSE(e->FUpdating);
    // Update to another message's id or name is refused too.
    SelectRow(0);
    boxes.Shown.clear();
    e->NewResId->SetText("9");
    e->ResUpdClick();
    e->NewResId->SetText("1");
    e->NewName->setText("IDM_NINE");
    e->ResUpdClick();
    EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{"Resource Id of 9 already exists",
                                                       "Resource Name of \"IDM_NINE\" already exists"}));
    EXPECT_EQ(Table().First->Name, "IDM_ONE");
    // 65535 is a valid id.
    Fill(e, "IDM_TOP", "65535", "top");
    e->ResInsClick();
    EXPECT_TRUE(Table().FindById(65535));
}

TEST_F(MsgEditor, LoadsRowsAndSwitchesLanguages) {
    TMsgEditor* e = Open(MakeDrc());
    ASSERT_TRUE(e);
    ASSERT_EQ(list->topLevelItemCount(), 3);
    EXPECT_EQ(Row(1), (std::vector<std::string>{"IDM_FIVE", "5", "Error", "Application"}));
    // The first row was loaded on opening; a selection change loads another.
    EXPECT_EQ(e->NewName->text(), "IDM_ONE");
    SelectRow(1);
    EXPECT_EQ(e->NewName->text(), "IDM_FIVE");
    EXPECT_EQ(e->NewResId->Text(), "5");
    EXPECT_EQ(e->Severity->currentText(), "Error");
    EXPECT_EQ(e->Facility->currentText(), "Application");
    EXPECT_EQ(e->LangTree->currentItem()->text(0), "US English");
    EXPECT_EQ(e->Msg->toPlainText(), "five");
    EXPECT_FALSE(e->FEdited);

    SelectLanguage(e, "German");
    EXPECT_EQ(e->FCurLang, 1031);
    EXPECT_EQ(e->Msg->toPlainText(), "fuenf");
    // Typed text is dropped by another language; the menu then warns and
    // its commands do nothing.
    e->Msg->setPlainText("typed");
    EXPECT_TRUE(e->FEdited);
    e->PopUpPopup();
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{
                                 "You need to add or save the current message before meddling with the languages !"});
    EXPECT_EQ(boxes.Shown[0].Kind, mtInformation);
    e->MsgLangDelClick();
    EXPECT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(Table().LanguageNames.size(), 2u);
    SelectLanguage(e, "US English");
    SelectLanguage(e, "German");
    EXPECT_EQ(e->Msg->toPlainText(), "fuenf");
    EXPECT_FALSE(e->FEdited);

    // Clear changes the fields, so the language commands wait until the
    // next load.
    SelectLanguage(e, "US English");
    e->ResClrClick();
    EXPECT_EQ(e->NewName->text(), "IDM_");
    EXPECT_EQ(e->FCurLang, 1033);
    EXPECT_TRUE(e->FEdited);
    boxes.Answers = {mrYes, mrYes};
    e->MsgLangDelClick();
    EXPECT_EQ(Table().LanguageNames.size(), 2u);
    SelectRow(0);
    EXPECT_FALSE(e->FEdited);
    SelectRow(1);

    // Stepping moves the main list's selection and loads the next row.
    e->UdClick(true);
    EXPECT_EQ(e->NewName->text(), "IDM_NINE");
    e->UdClick(true);
    EXPECT_EQ(e->NewName->text(), "IDM_NINE");
}

TEST_F(MsgEditor, UpdatesInPlaceOrMovesTheRow) {
    TMsgEditor* e = Open(MakeDrc());
    ASSERT_TRUE(e);
    SelectRow(0);
    SelectLanguage(e, "German");
    e->NewName->setText("IDM_UNO");
    e->Severity->setCurrentIndex(2);
    e->Msg->setPlainText("uno");
    e->ResUpdClick();
    const TMessageNode* n = Table().FindById(1);
    EXPECT_EQ(n->Name, "IDM_UNO");
    EXPECT_EQ(n->Code, 0x80000001u);
    EXPECT_EQ(TMessageResource::GetLanguageText(n->Text, 1031), "uno");
    EXPECT_EQ(TMessageResource::GetLanguageText(n->Text, 1033), "one");
    EXPECT_EQ(Row(0), (std::vector<std::string>{"IDM_UNO", "1", "Warning", "Nil"}));
    EXPECT_FALSE(e->FEdited);

    // A new id moves the message and its row to their sorted place.
    e->NewResId->SetText("7");
    e->ResUpdClick();
    EXPECT_FALSE(Table().FindById(1));
    ASSERT_TRUE(Table().FindById(7));
    EXPECT_EQ(Row(1), (std::vector<std::string>{"IDM_UNO", "7", "Warning", "Nil"}));
    EXPECT_EQ(list->currentItem(), list->topLevelItem(1));
    EXPECT_EQ(TMessageResource::GetLanguageText(Table().FindById(7)->Text, 1031), "uno");
    EXPECT_TRUE(w->Modified());
}

TEST_F(MsgEditor, DeletesRowsAndClearsWhenTheTableEmpties) {
    TMsgEditor* e = Open(MakeDrc());
    ASSERT_TRUE(e);
    SelectRow(1);
    e->ResDelClick();
    EXPECT_EQ(Table().Count, 2);
    EXPECT_EQ(list->currentItem()->text(0), "IDM_NINE");  // the row that followed
    EXPECT_EQ(e->NewName->text(), "IDM_FIVE");            // not refilled meanwhile
    e->ResDelClick();
    EXPECT_EQ(list->currentItem()->text(0), "IDM_ONE");  // the new last row
    e->ResDelClick();
    EXPECT_EQ(Table().Count, 0);
    EXPECT_EQ(e->NewName->text(), "IDM_");
    EXPECT_EQ(e->Msg->toPlainText(), "");
    EXPECT_FALSE(e->FEdited);
    e->ResDelClick();  // nothing left: nothing happens
    EXPECT_FALSE(w->FListUpdating);
    EXPECT_FALSE(e->FUpdating);
}

TEST_F(MsgEditor, AddsChangesAndDeletesLanguages) {
    TMsgEditor* e = Open(MakeDrc());
    ASSERT_TRUE(e);
    SelectRow(1);
    // Add: every message starts the new language with its name.
    ArmPicker("Swiss German");
    e->MsgLangAddClick();
    EXPECT_EQ(Languages(), (std::vector<std::string>{"US English=1033", "German=1031", "Swiss German=2055"}));
    EXPECT_EQ(TMessageResource::GetLanguageText(Table().FindById(9)->Text, 2055), "IDM_NINE");
    EXPECT_EQ(e->LangTree->currentItem()->text(0), "Swiss German");
    EXPECT_EQ(e->Msg->toPlainText(), "IDM_FIVE");
    // A language the table lists already is shown, not added again.
    ArmPicker("German");
    e->MsgLangAddClick();
    EXPECT_EQ(Table().LanguageNames.size(), 3u);
    EXPECT_EQ(e->LangTree->currentItem()->text(0), "German");
    // OK without a choice, and Cancel, change nothing.
    ArmPicker("");
    e->MsgLangAddClick();
    ArmPicker("Arabic", false);
    e->MsgLangAddClick();
    EXPECT_EQ(Table().LanguageNames.size(), 3u);

    // Change Swiss German to U.K. English: asked first, default No.
    SelectLanguage(e, "Swiss German");
    boxes.Answers = {mrNo};
    e->MsgLangModClick();
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Text, "Changing Swiss German to another language will not auto translate text.");
    EXPECT_EQ(boxes.Shown[0].DefaultButton, unsigned(mbNo));
    EXPECT_EQ(Table().LanguageNames.size(), 3u);
    EXPECT_EQ(Languages()[2], "Swiss German=2055");
    boxes.Answers = {mrYes};
    ArmPicker("U.K. English");
    e->MsgLangModClick();
    EXPECT_EQ(Languages()[2], "U.K. English=2057");
    EXPECT_EQ(e->LangTree->currentItem()->text(0), "U.K. English");
    EXPECT_EQ(e->FCurLang, 2057);
    EXPECT_EQ(TMessageResource::GetLanguageText(Table().FindById(9)->Text, 2057), "IDM_NINE");
    EXPECT_EQ(TMessageResource::LanguageBlock(Table().FindById(9)->Text, 2055), "");
    // Updating now stores the text under the new language.
    e->Msg->setPlainText("five (UK)");
    e->ResUpdClick();
    EXPECT_EQ(TMessageResource::GetLanguageText(Table().FindById(5)->Text, 2057), "five (UK)");

    // The default language cannot go; another needs Yes twice.
    boxes.Shown.clear();
    SelectLanguage(e, "US English");
    e->MsgLangDelClick();
    ASSERT_EQ(boxes.Texts(), std::vector<std::string>{"Can't delete the DEFAULT language"});
    EXPECT_EQ(boxes.Shown[0].DefaultButton, unsigned(mbOK));
    boxes.Shown.clear();
    SelectLanguage(e, "German");
    boxes.Answers = {mrYes, mrNo};
    e->MsgLangDelClick();
    EXPECT_EQ(boxes.Texts(),
              (std::vector<std::string>{"Deleting German will permanently remove all messages assigned to German",
                                        "Delete German"}));
    EXPECT_EQ(boxes.Shown[1].DefaultButton, unsigned(mbNo));
    EXPECT_EQ(Table().LanguageNames.size(), 3u);
    boxes.Answers = {mrYes, mrYes};
    e->MsgLangDelClick();
    EXPECT_EQ(Languages(), (std::vector<std::string>{"US English=1033", "U.K. English=2057"}));
    // The node that took the deleted one's place is selected.
    EXPECT_EQ(e->LangTree->currentItem()->text(0), "U.K. English");
    EXPECT_EQ(e->Msg->toPlainText(), "five (UK)");
    // Setting a message's text next drops the deleted language's block.
    e->ResUpdClick();
    EXPECT_EQ(TMessageResource::LanguageBlock(Table().FindById(5)->Text, 1031), "");
}

TEST_F(MsgEditor, FacilityChangesReachTheRowsAndTheEditor) {
    TMsgEditor* e = Open(MakeDrc());
    ASSERT_TRUE(e);
    SelectRow(1);  // IDM_FIVE, facility Application
    w->SetModified(false);
    ArmModal<TStMsgFacilityEditor>([](TStMsgFacilityEditor* f) {
        f->FacList->setCurrentItem(f->FacList->topLevelItem(2));
        f->FacName->setText("App");
        f->btnModFacClick();
        f->btnCancelClick();
    });
    e->EditFacilityClick();
    EXPECT_TRUE(w->Modified());
    EXPECT_EQ(Row(1)[3], "App");
    EXPECT_EQ(e->Facility->itemText(2), "App");
    EXPECT_EQ(e->Facility->currentText(), "App");  // reloaded from the row
    EXPECT_EQ(Table().FacilityNames[2].first, "App");
}

TEST_F(MsgEditor, InsertKeyOpensTheEditorOnlyWhenNoneIsHeld) {
    ShowResourceEditor(&host, nullptr);
    w = ResourceEditorInstance();
    ASSERT_TRUE(w);
    w->OpenResourceFile(MakeDrc());
    auto* tree = w->findChild<QTreeWidget*>("TreeView");
    list = w->findChild<QTreeWidget*>("MsgList");
    tree->setCurrentItem(tree->findItems("Msg Table", Qt::MatchExactly | Qt::MatchRecursive).value(0));
    w->OpenRcDataEditor();  // another kind's editor is open meanwhile
    w->ListKeyDown(list, Qt::Key_Insert);
    auto* e = static_cast<TMsgEditor*>(w->FMsgEditor.data());
    ASSERT_TRUE(e);
    EXPECT_EQ(e->NewName->text(), "IDM_ONE");
    e->CloseItClick();  // hidden, still held
    w->ListKeyDown(list, Qt::Key_Insert);
    w->ListKeyDown(list, Qt::Key_Delete);
    EXPECT_EQ(w->FMsgEditor.data(), e);
    EXPECT_EQ(Table().Count, 3);
}

TEST_F(MsgEditor, TextFollowsTheSelectedLanguageWhenTheTableNamesItsOwn) {
    // The table's first language is not named as the settings name the
    // default one, so loading a row finds no node of that name.
    const std::string drc = MakeDrc();
    {
        TResEditorSettings s;
        NoPrompt p;
        TResources r(
            "US English", 1033, s, [](const std::string&, bool) {}, p);
        r.SetFileNames(drc);
        ASSERT_TRUE(r.Open());
        r.MsgTables->LanguageNames[0].first = "English";
        r.Save();
    }
    TMsgEditor* e = Open(drc);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->LangTree->currentItem()->text(0), "English");
    EXPECT_EQ(e->Msg->toPlainText(), "one");
    SelectLanguage(e, "German");
    SelectRow(1);
    EXPECT_EQ(e->FCurLang, 1031);
    EXPECT_EQ(e->Msg->toPlainText(), "fuenf");
    e->ResUpdClick();
    EXPECT_EQ(TMessageResource::GetLanguageText(Table().FindById(5)->Text, 1033), "five");
    EXPECT_EQ(TMessageResource::GetLanguageText(Table().FindById(5)->Text, 1031), "fuenf");
}

// A database may hold severity or facility positions that its lists do
// not hold, or two facilities of one name. The editor shows such a field
// blank and stores no position it cannot show: Update and Add refuse a
// blank field, and a loaded message keeps its own entry when names repeat.
TEST_F(MsgEditor, PositionsTheListsDoNotHoldAreShownBlankAndNeverStored) {
    TMsgEditor* e = Open(MakeDrc([](TMessageResource& t) {
        t.FacilityNames.emplace_back("Nil", 9);  // a second "Nil", at 3
        t.Add(1, 3, 7, "IDM_ODD", Block(1033, "odd"));
        t.Add(2, -1, 0, "IDM_NEG", Block(1033, "neg"));
        t.Add(3, 1, 3, "IDM_TWIN", Block(1033, "twin"));
    }));
    ASSERT_TRUE(e);
    const struct {
        int Row;
        std::vector<std::string> Cells;
        int Sev, Fac;  // the fields' positions once loaded
        bool Refused;
    } cases[] = {{0, {"IDM_ODD", "1", "Error", ""}, 3, -1, true},
                 {1, {"IDM_NEG", "2", "", "Nil"}, -1, 0, true},
                 {2, {"IDM_TWIN", "3", "Information", "Nil"}, 1, 3, false}};
    for (const auto& c : cases) {
        SelectRow(c.Row);
        EXPECT_EQ(Row(c.Row), c.Cells);
        EXPECT_EQ(e->Severity->currentIndex(), c.Sev) << c.Row;
        EXPECT_EQ(e->Facility->currentIndex(), c.Fac) << c.Row;
        const TMessageNode* n = Table().FindById(uint16_t(c.Row + 1));
        const int32_t sev = n->Severity, fac = n->Facility;
        const uint32_t code = n->Code;
        const std::string text = TMessageResource::GetLanguageText(n->Text, 1033);
        boxes.Shown.clear();
        e->Msg->setPlainText("edited");
        e->ResUpdClick();
        EXPECT_EQ(boxes.Texts(),
                  c.Refused ? std::vector<std::string>{"No Blank fields please."} : std::vector<std::string>{});
        EXPECT_EQ(n->Severity, sev) << c.Row;
        EXPECT_EQ(n->Facility, fac) << c.Row;
        EXPECT_EQ(n->Code, code) << c.Row;
        EXPECT_EQ(TMessageResource::GetLanguageText(n->Text, 1033), c.Refused ? text : "edited") << c.Row;
        EXPECT_EQ(Row(c.Row), c.Cells);
        EXPECT_FALSE(w->FListUpdating);
    }
    // A copy under a new id is refused too; once a facility is chosen the
    // message takes it.
    SelectRow(0);
    e->NewResId->SetText("4");
    e->NewName->setText("IDM_COPY");
    boxes.Shown.clear();
    e->ResInsClick();
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"No Blank fields please."});
    EXPECT_EQ(Table().Count, 3);
    SelectRow(1);
    SelectRow(0);
    e->Facility->setCurrentIndex(2);
    e->ResUpdClick();
    ASSERT_TRUE(Table().FindById(1));
    EXPECT_EQ(Table().FindById(1)->Code, 0xC0020001u);
    EXPECT_EQ(Row(0), (std::vector<std::string>{"IDM_ODD", "1", "Error", "Application"}));
}

TEST_F(MsgEditor, AddNeedsAFacilityOnceTheListIsEmptied) {
    TMsgEditor* e = Open();
    ASSERT_TRUE(e);
    ArmModal<TStMsgFacilityEditor>([](TStMsgFacilityEditor* f) {
        for (int i = 0; i < 3; ++i) f->btnDelFacClick();
        f->btnCancelClick();
    });
    e->EditFacilityClick();
    ASSERT_TRUE(Table().FacilityNames.empty());
    EXPECT_EQ(e->Facility->count(), 0);
    Fill(e, "IDM_X", "1", "x");
    boxes.Shown.clear();
    e->ResInsClick();
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"No Blank fields please."});
    EXPECT_EQ(Table().Count, 0);
    EXPECT_EQ(list->topLevelItemCount(), 0);
}

// With the Msg Table page as the start page, opening another database
// stays on the page; the editor built on the old table's facility and
// language lists must not outlive that table.
TEST_F(MsgEditor, GoesWhenAnotherDatabaseReplacesTheTable) {
    TMsgEditor* e = Open(MakeDrc());
    ASSERT_TRUE(e);
    w->Settings().StartPage = 7;  // the seventh typed node: Msg Table
    const fs::path other = Work / "Other.DRC";
    fs::copy_file(Work / "Msgs.DRC", other);
    w->OpenResourceFile(other.string());
    EXPECT_EQ(w->ActivePageCaption().toStdString(), "Msg Table");
    EXPECT_FALSE(w->FMsgEditor);
    EXPECT_FALSE(w->FEditorOpen);
}

// The editor freed while its "No Blank fields please." question is up, by a
// change of the tree's page (which Update holds off) or the window's close:
// Add and Update end without touching it.
TEST_F(MsgEditor, FreedUnderItsRefusalIsNotTouched) {
    auto pageChange = [](TResEditr* W) {
        auto* tree = W->findChild<QTreeWidget*>("TreeView");
        tree->setCurrentItem(tree->findItems("Strings", Qt::MatchExactly | Qt::MatchRecursive).value(0));
    };
    auto close = [](TResEditr* W) { W->close(); };
    const struct {
        const char* what;
        bool update;
        std::function<void(TResEditr*)> free;
    } cases[] = {{"Add, page change", false, pageChange}, {"Add, close", false, close}, {"Update, close", true, close}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QPointer<TMsgEditor> e = Open(MakeDrc());
        ASSERT_TRUE(e);
        SelectRow(0);
        Fill(e, "  ", "6", "  ");
        boxes.Shown.clear();
        boxes.During = [&] { c.free(w); };
        if (c.update)
            e->ResUpdClick();
        else
            e->ResInsClick();
        EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"No Blank fields please."});
        EXPECT_FALSE(e);
        EXPECT_FALSE(w->FMsgEditor);
        EXPECT_EQ(Table().Count, 3);
        EXPECT_FALSE(w->FListUpdating);
        delete w;
    }
}

}  // namespace
