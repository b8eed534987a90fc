// The message editor; see StMsgEd.h. At its end: the main window's side of
// it (OpenMsgEditor, LoadMsgEditor, MsgListChange).
#include "StMsgEd.h"

#include "StrUtils.h"
#include "SelLang.h"
#include "StMsgFac.h"
#include "rtl/Ansi.h"
#include "vcl/Application.h"
#include "vcl/Controls.h"
#include "vcl/Cursor.h"
#include "vcl/Dialogs.h"
#include "vcl/Placement.h"
#include "vcl/SpinEdit.h"

#include <QComboBox>
#include <QCursor>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <memory>
#include <vector>

namespace {

QString Q(const std::string& s) { return AnsiToQString(s); }

// Sets the editor's FUpdating for one scope and clears it on every way out,
// unless the editor went meanwhile: a refusal is a box, which serves events,
// and a page change or the window's close frees the editor.
struct TUpdating {
    QPointer<TMsgEditor> e;
    explicit TUpdating(TMsgEditor* E) : e(E) { e->FUpdating = true; }
    ~TUpdating() {
        if (e) e->FUpdating = false;
    }
};

std::string NameAt(const TNameList& L, int32_t I) {
    return I >= 0 && size_t(I) < L.size() ? L[size_t(I)].first : std::string();
}

uint16_t NodeLanguage(const QTreeWidgetItem* Node) { return uint16_t(Node->data(0, Qt::UserRole).toUInt()); }

// Shows the picker; true with a language chosen and OK pressed.
bool PickLanguage(QWidget* Owner, const std::string& Prompt, const TNameTable& Languages, std::string& Name,
                  uint16_t& Language) {
    QPointer<TSelLang> picker = new TSelLang(Owner);
    struct Free {
        QPointer<TSelLang>& p;
        ~Free() { delete p.data(); }
    } free{picker};
    picker->Msg->setText(Q(Prompt));
    picker->FillLanguages(Languages);
    const int result = picker->exec();
    return picker && result == QDialog::Accepted && picker->Chosen(Name, Language);
}

int LanguageIndex(const TNameList& Names, uint16_t Language) {
    for (size_t i = 0; i < Names.size(); ++i)
        if (uint16_t(Names[i].second) == Language) return int(i);
    return -1;
}

}  // namespace

TMsgEditor::TMsgEditor(TResEditr* Main)
    : TKindEditor(Main, "MsgEditor", "Message Table Editor", ipName | ipClear | ipNoButtons) {
    NewName->setMaxLength(32767);

    LangTree = new QTreeWidget(this);
    LangTree->setObjectName("LangTree");
    LangTree->setHeaderHidden(true);
    LangTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    LangTree->setContextMenuPolicy(Qt::CustomContextMenu);
    LangTree->setMinimumWidth(150);
    SetHelpContextOf(LangTree, 30705);
    static_cast<QHBoxLayout*>(layout())->insertWidget(0, LangTree);
    PopUp = new QMenu(this);
    PopUp->setObjectName("PopUp");
    MsgLangAdd = MakeAction(PopUp, "MsgLangAdd", "&Add...");
    MsgLangMod = MakeAction(PopUp, "MsgLangMod", "&Change...");
    MsgLangDel = MakeAction(PopUp, "MsgLangDel", "&Delete");

    QGridLayout* grid = FormLayout();
    auto field = [&](const char* Caption, QComboBox*& Combo, const char* Name, int Help, int Row) {
        Combo = new QComboBox(this);
        Combo->setObjectName(Name);
        SetHelpContextOf(Combo, Help);
        auto* l = new QLabel(Caption, this);
        l->setBuddy(Combo);
        grid->addWidget(l, Row, 0);
        grid->addWidget(Combo, Row, 1, 1, 2);
    };
    field("Severity", Severity, "Severity", 30710, 2);
    field("Facility", Facility, "Facility", 30715, 3);
    Msg = new QPlainTextEdit(this);
    Msg->setObjectName("Msg");
    Msg->setTabChangesFocus(true);  // a memo: Tab moves on, as it does to every other control
    Msg->setMinimumSize(260, 150);
    grid->addWidget(Msg, 4, 0, 1, 3);
    // The language tree stands left of the fields: Tab starts there.
    setTabOrder(LangTree, NewName);
    setTabOrder(NewName, NewResId->Edit());

    // The right-hand panel: Clear (made by the shared part), then these.
    EditFacility = AddButton("EditFacility", "&Facility", 30730);
    ResUpd = AddButton("ResUpd", "&Update", 30245);
    ResIns = AddButton("ResIns", "&Add", 30250);
    ResDel = AddButton("ResDel", "&Delete", 30255);
    CloseIt = AddButton("CloseIt", "&Close", 30260);
    ResIns->setDefault(true);
    OnCommand(EditFacility, [this] { EditFacilityClick(); });
    OnCommand(ResUpd, [this] { ResUpdClick(); });
    OnCommand(ResIns, [this] { ResInsClick(); });
    OnCommand(ResDel, [this] { ResDelClick(); });
    ConnectGuarded(CloseIt, &QPushButton::clicked, this, &TMsgEditor::CloseItClick);

    LangCommand(MsgLangAdd, &TMsgEditor::MsgLangAddClick);
    LangCommand(MsgLangMod, &TMsgEditor::MsgLangModClick);
    LangCommand(MsgLangDel, &TMsgEditor::MsgLangDelClick);
    ConnectGuarded(LangTree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* n) { LangTreeChange(n); });
    ConnectGuarded(LangTree, &QWidget::customContextMenuRequested, this, [this](const QPoint& At) {
        GuardHandler(this, [&] { PopUpPopup(); });
        PopUp->exec(LangTree->viewport()->mapToGlobal(At));
    });
    auto changed = [this] { MsgChange(); };
    ConnectGuarded(NewResId->Edit(), &QLineEdit::textChanged, this, changed);
    ConnectGuarded(Msg, &QPlainTextEdit::textChanged, this, changed);
    ConnectGuarded(Severity, &QComboBox::currentIndexChanged, this, changed);
    ConnectGuarded(Facility, &QComboBox::currentIndexChanged, this, changed);
    ConnectGuarded(NewName, &QLineEdit::textChanged, this, changed);
    FormCreate();
    // The form opens centred on the screen, wherever its opener put it.
    PlaceWindow(this, CentredFrame);
}

void TMsgEditor::FormCreate() {
    if (Severity->count() > 0) Severity->setCurrentIndex(0);
    if (Facility->count() > 0) Facility->setCurrentIndex(0);
    FMsgText.clear();
}

void TMsgEditor::LangCommand(QAction* Item, void (TMsgEditor::*Handler)()) {
    connect(Item, &QAction::triggered, this, [this, Handler] {
        if (!Main() || Main()->Busy()) return;
        QPointer<TMsgEditor> self(this);
        GuardHandler(this, [&] { (this->*Handler)(); });
        // Its boxes, run from the tree's menu, may have had no owner: when
        // they close the editor is brought back in front of the main window.
        if (self && isVisible()) {
            raise();
            activateWindow();
        }
    });
}

TMessageResource& TMsgEditor::KindList() const { return *Main()->Project()->MsgTables; }
QTreeWidget* TMsgEditor::MainList() const { return Main()->MsgList; }
std::string TMsgEditor::NamePrefix() const { return Settings().MsgPrefix; }
std::string TMsgEditor::ThirdText() const { return MsgText(); }

std::string TMsgEditor::MsgText() const { return ReplaceText(QStringToAnsi(Msg->toPlainText()), "\n", "\r\n"); }

void TMsgEditor::SetMsgText(const std::string& Text) {
    const QString t = Q(ReplaceText(Text, "\r\n", "\n"));
    if (Msg->toPlainText() != t) Msg->setPlainText(t);
}

void TMsgEditor::MsgChange() { FEdited = true; }

void TMsgEditor::ClearFields() {
    TKindEditor::ClearFields();
    NewName->deselect();
    NewName->setCursorPosition(int(NewName->text().size()));
}

void TMsgEditor::ClearKindFields() {
    SetMsgText("");
    FMsgText.clear();
    if (Severity->count() > 0) Severity->setCurrentIndex(0);
    if (Facility->count() > 0) Facility->setCurrentIndex(0);
    // Position 1 is the table's first language, its default. The selection
    // sets FCurLang unless Add, Update or Delete runs; set it either way.
    if (QTreeWidgetItem* root = LangTree->topLevelItem(0); root && root->childCount() > 0) {
        QTreeWidgetItem* first = root->child(0);
        LangTree->setCurrentItem(first);
        FCurLang = NodeLanguage(first);
    }
}

void TMsgEditor::ResClrClick() { ClearFields(); }

bool TMsgEditor::ValidateEntry(bool Adding) {
    if (Severity->currentIndex() < 0 || Facility->currentIndex() < 0) {
        Refuse(ResStr(10001));
        return false;
    }
    return TKindEditor::ValidateEntry(Adding);
}

void TMsgEditor::InsertEntry(uint16_t Id) {
    TMessageResource& t = KindList();
    FMsgText = t.SetLanguageText(FMsgText, FCurLang, MsgText());
    t.Insert(Id, Severity->currentIndex(), Facility->currentIndex(), NameText(), FMsgText);
    TMessageNode* node = t.Current;
    if (!node) return;
    FStored = true;
    // Every further language starts with the message's name, as a new
    // language does; a block the text holds already comes first and wins.
    if (t.LanguageNames.size() > 1) {
        for (const auto& [langName, lang] : t.LanguageNames) {
            if (uint16_t(lang) == FCurLang) continue;
            const std::string m = TMessageResource::LanguageMarker(lang);
            node->Text += m + node->Name + m;
        }
        FMsgText = node->Text;
    }
}

// Rows show what the table holds, as a reload of the database would.
void TMsgEditor::FillRow(QTreeWidgetItem* Row, const void* Entry) {
    const auto* P = static_cast<const TMessageNode*>(Entry);
    const TMessageResource& t = KindList();
    Row->setText(0, Q(P->Name));
    Row->setText(1, Q(IntToStr(P->Id)));
    Row->setText(2, Q(NameAt(t.SeverityNames, P->Severity)));
    Row->setText(3, Q(NameAt(t.FacilityNames, P->Facility)));
}

void TMsgEditor::UpdateInPlace(const void* Entry, QTreeWidgetItem* Row) {
    auto* P = const_cast<TMessageNode*>(static_cast<const TMessageNode*>(Entry));
    P->Name = NameText();
    P->Facility = Facility->currentIndex();
    P->Severity = Severity->currentIndex();
    P->Text = FMsgText;
    P->Code = TMessageResource::MakeMessageCode(P->Id, P->Severity, P->Facility);
    Row->setText(0, Q(P->Name));
    Row->setText(2, Severity->currentText());
    Row->setText(3, Facility->currentText());
    FStored = true;
}

void TMsgEditor::UpdateEntry(uint16_t OldId, uint16_t NewId) {
    KindList().Update(OldId, NewId, NameText(), Severity->currentIndex(), Facility->currentIndex(), FMsgText);
    FStored = true;
}

void TMsgEditor::ResInsClick() {
    FStored = false;
    QPointer<TMsgEditor> self(this);
    {
        TUpdating updating(this);
        TKindEditor::ResInsClick();
    }
    if (self && FStored) FEdited = false;
}

void TMsgEditor::ResUpdClick() {
    if (KindList().Count == 0) {
        ResInsClick();
        return;
    }
    // The typed text joins the combined text also when the checks refuse.
    FMsgText = KindList().SetLanguageText(FMsgText, FCurLang, MsgText());
    FStored = false;
    QPointer<TMsgEditor> self(this);
    {
        TUpdating updating(this);
        TKindEditor::ResUpdClick();
    }
    if (self && FStored) FEdited = false;
}

void TMsgEditor::ResDelClick() {
    QPointer<TMsgEditor> self(this);
    {
        TUpdating updating(this);
        TKindEditor::ResDelClick();
    }
    if (self) FEdited = false;
}

void TMsgEditor::LangTreeChange(QTreeWidgetItem* Node) {
    if (FUpdating || !Node || !Node->parent()) return;
    FCurLang = NodeLanguage(Node);
    SetMsgText(FMsgText.empty() ? std::string() : TMessageResource::GetLanguageText(FMsgText, FCurLang));
    FEdited = false;
}

void TMsgEditor::PopUpPopup() {
    if (!FEdited) return;
    const QPoint at = QCursor::pos();
    MessageDlg("You need to add or save the current message before meddling with the languages !", mtInformation, mbOK);
    QCursor::setPos(at);
}

int TMsgEditor::FindLanguageNode(const QString& Text) const {
    int i = 0;
    for (QTreeWidgetItemIterator it(LangTree); *it; ++it, ++i)
        if ((*it)->text(0) == Text) return i;
    return -1;
}

void TMsgEditor::ReloadSelectedText() {
    if (KindList().Count == 0) return;
    if (const auto* entry = RowNode<const TMessageNode>(SelectedRow(MainList()))) FMsgText = entry->Text;
}

void TMsgEditor::MsgLangAddClick() {
    if (FEdited) return;
    std::string name;
    uint16_t lang = 0;
    if (!PickLanguage(this, "Select New Language", Main()->Project()->Version.LanguageTable, name, lang)) return;
    // The picker ran an event loop: the window may have replaced the project.
    if (!Main()) return;
    THourGlass hourGlass;
    TMessageResource& t = KindList();
    QTreeWidgetItem* root = LangTree->topLevelItem(0);
    if (!root) return;
    // A language the table lists already would get a second block in every
    // message and a second compiled table: show the one there is instead.
    if (int at = LanguageIndex(t.LanguageNames, lang); at >= 0) {
        if (at < root->childCount()) LangTree->setCurrentItem(root->child(at));
        return;
    }
    t.LanguageNames.emplace_back(name, lang);
    auto* node = new QTreeWidgetItem(root);
    node->setText(0, Q(name));
    node->setData(0, Qt::UserRole, uint(lang));
    if (t.Count > 0) {
        t.AddLanguage(lang);
        ReloadSelectedText();
    }
    LangTree->setCurrentItem(node);
}

void TMsgEditor::MsgLangModClick() {
    if (FEdited) return;
    QTreeWidgetItem* node = LangTree->currentItem();
    if (!node || !node->parent()) return;
    const std::string oldName = QStringToAnsi(node->text(0));
    if (ChosenButtonDlg(Format("Changing %s to another language will not auto translate text.", {oldName}),
                        mtConfirmation, mbYesNoCancel, mbNo) != mrYes)
        return;
    std::string name;
    uint16_t lang = 0;
    if (!Main() || !PickLanguage(this, Format("Select Language to update %s with", {oldName}),
                                 Main()->Project()->Version.LanguageTable, name, lang))
        return;
    if (!Main() || LangTree->currentItem() != node) return;
    TMessageResource& t = KindList();
    const uint16_t old = NodeLanguage(node);
    // Moving onto another listed language would leave one of the two texts
    // unreachable.
    if (lang != old && LanguageIndex(t.LanguageNames, lang) >= 0) return;
    t.ChangeLanguageId(old, lang);
    for (auto& entry : t.LanguageNames)
        if (entry.first == oldName) {
            entry = {name, lang};
            break;
        }
    node->setText(0, Q(name));
    node->setData(0, Qt::UserRole, uint(lang));
    FCurLang = lang;
    ReloadSelectedText();
}

void TMsgEditor::MsgLangDelClick() {
    if (FEdited) return;
    QTreeWidgetItem* node = LangTree->currentItem();
    if (!node) return;
    const int p = FindLanguageNode(node->text(0));
    if (p <= 0) return;
    if (p == 1) {
        FirstButtonDlg("Can't delete the DEFAULT language", mtConfirmation, mbOK);
        return;
    }
    const std::string name = QStringToAnsi(node->text(0));
    if (ChosenButtonDlg(Format("Deleting %s will permanently remove all messages assigned to %s", {name, name}),
                        mtConfirmation, mbYesNoCancel, mbNo) != mrYes)
        return;
    if (ChosenButtonDlg(Format("Delete %s", {name}), mtConfirmation, mbYesNoCancel, mbNo) != mrYes) return;
    TMessageResource& t = KindList();
    // The block stays in each text until that text is next set; compiling
    // writes no table for a language the list no longer holds.
    const uint16_t lang = NodeLanguage(node);
    for (auto it = t.LanguageNames.begin(); it != t.LanguageNames.end(); ++it)
        if (it->first == name && uint16_t(it->second) == lang) {
            t.LanguageNames.erase(it);
            break;
        }
    delete node;
    ReloadSelectedText();
    std::vector<QTreeWidgetItem*> nodes;
    for (QTreeWidgetItemIterator it(LangTree); *it; ++it) nodes.push_back(*it);
    QTreeWidgetItem* next = nodes[size_t(p) < nodes.size() ? size_t(p) : nodes.size() - 1];
    // Deleting the node may have moved the selection there already.
    if (next == LangTree->currentItem())
        LangTreeChange(next);
    else
        LangTree->setCurrentItem(next);
}

void TMsgEditor::EditFacilityClick() {
    QPointer<TResEditr> window = Main();
    QPointer<TStMsgFacilityEditor> editor = new TStMsgFacilityEditor(this, KindList(), Facility);
    struct Free {
        QPointer<TStMsgFacilityEditor>& e;
        ~Free() { delete e.data(); }
    } free{editor};
    editor->OnChanged = [window] {
        if (!window) return;
        window->SetModified(true);
        window->RefreshMsgFacilityNames();
        window->LoadMsgEditor();
    };
    editor->exec();
}

// ---------------------------------------------------------------- the main window's side

void TResEditr::OpenMsgEditor() {
    FreeEditor(FMsgEditor);
    auto* e = new TMsgEditor(this);
    const TMessageResource& t = *FResources->MsgTables;
    for (const auto& [name, number] : t.SeverityNames) e->Severity->addItem(Q(name), uint(number));
    for (const auto& [name, number] : t.FacilityNames) e->Facility->addItem(Q(name), uint(number));
    auto* root = new QTreeWidgetItem(e->LangTree);
    root->setText(0, "Languages");
    for (const auto& [name, lang] : t.LanguageNames) {
        auto* node = new QTreeWidgetItem(root);
        node->setText(0, Q(name));
        node->setData(0, Qt::UserRole, uint(lang));
    }
    e->LangTree->expandAll();
    InstallEditor(FMsgEditor, e);
    if (MsgList->topLevelItemCount() > 0)
        LoadMsgEditor();
    else
        e->ResClrClick();
}

void TResEditr::LoadMsgEditor() {
    auto* e = static_cast<TMsgEditor*>(FMsgEditor.data());
    if (!e) return;
    QTreeWidgetItem* row = SelectedRow(MsgList);
    if (!row) {
        e->ClearFields();
        return;
    }
    e->NewName->setText(row->text(0));
    e->NewResId->SetText(QStringToAnsi(row->text(1)));
    // The row shows the names at the message's positions; taking the
    // positions themselves keeps a message on its own entry when two
    // entries share a name. A position the list does not hold leaves the
    // field blank, and Add and Update refuse a blank field.
    const auto* entry = RowNode<const TMessageNode>(row);
    auto choose = [](QComboBox* Combo, const QString& Name, const int32_t* Position) {
        if (!Position)
            Combo->setCurrentIndex(Combo->findText(Name, Qt::MatchExactly));
        else
            Combo->setCurrentIndex(*Position >= 0 && *Position < Combo->count() ? *Position : -1);
    };
    choose(e->Severity, row->text(2), entry ? &entry->Severity : nullptr);
    choose(e->Facility, row->text(3), entry ? &entry->Facility : nullptr);
    const QString defaultName = Q(FSettings.DefaultLanguageName);
    for (QTreeWidgetItemIterator it(e->LangTree); *it; ++it)
        if ((*it)->parent() && (*it)->text(0) == defaultName) {
            e->LangTree->setCurrentItem(*it);
            break;
        }
    // Msg shows the language the tree selects, so that Update stores the
    // text under the language it was read from, also when the table names
    // its languages otherwise than the settings.
    QTreeWidgetItem* node = e->LangTree->currentItem();
    if (!node || !node->parent()) {
        QTreeWidgetItem* root = e->LangTree->topLevelItem(0);
        node = root && root->childCount() > 0 ? root->child(0) : nullptr;
        if (node) e->LangTree->setCurrentItem(node);
    }
    e->FCurLang = node ? NodeLanguage(node) : FSettings.Language;
    e->FMsgText = entry ? entry->Text : std::string();
    e->SetMsgText(TMessageResource::GetLanguageText(e->FMsgText, e->FCurLang));
    e->FEdited = false;
}

void TResEditr::MsgListChange() { LoadMsgEditor(); }

void TResEditr::RefreshMsgFacilityNames() {
    const TMessageResource& t = *FResources->MsgTables;
    for (int i = 0; i < MsgList->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = MsgList->topLevelItem(i);
        if (const auto* entry = RowNode<const TMessageNode>(row))
            row->setText(3, Q(NameAt(t.FacilityNames, entry->Facility)));
    }
}
