// The item editors' shared form and flow: name, id and up-down with the
// five buttons, the checks before an entry is added or changed, and the
// Add, Update and Delete steps that keep the main list row for row with
// the project list. Each kind supplies only its own fields and rows.
#include "ItemEdit.h"

#include "rtl/Ansi.h"
#include "vcl/Application.h"
#include "vcl/Controls.h"
#include "vcl/Dialogs.h"
#include "vcl/EditLimit.h"
#include "vcl/Help.h"
#include "vcl/SpinEdit.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// One numbered text; its %s, %d and %x places are filled by Format at the point of use.
struct TResText {
    int Id;
    const char* Text;
};

// The resource editor's texts by string-table number.
constexpr TResText kResTexts[] = {
    {5014, "LoadBitmap(HInstance,MakeIntResource(%s))"},
    {5015, "LoadIcon(HInstance,MakeIntResource(%s))"},
    {5020, "LoadCursor(HInstance,MakeIntResource(%s))"},
    {5021, "FmtLoadStr(%s,[ ])"},
    {5022, "LoadStr(%s)"},
    {5065, "LoadBitmap(HInstance,'%s')"},
    {5066, "LoadIcon(HInstance,'%s')"},
    {5067, "LoadCursor(HInstance,'%s')"},
    {10001, "No Blank fields please."},
    {10002, "ID > 0 and < 65535 please"},
    {10004, "Resource Name of \"%s\" already exists"},
    {10005, "Resource Id of %d already exists"},
    {10006, "Facility Code of %d already exists"},
    {10007, "Facility Name of \"%s\" already exists"},
    {10008, "Can't delete %s(%x) already in use in Message Table (%s)"},
};

// Used for the blank-field checks: a field holding nothing but spaces or control characters comes
// out empty and counts as blank. The unsigned cast keeps characters above 127 from being taken for
// control characters where char is signed.
std::string Trimmed(const std::string& S) {
    size_t b = 0, e = S.size();
    while (b < e && uint8_t(S[b]) <= ' ') ++b;
    while (e > b && uint8_t(S[e - 1]) <= ' ') --e;
    return S.substr(b, e - b);
}

}  // namespace

// Searches the table from the start; a number that is not in it gives an empty string, not an
// error.
std::string ResStr(int Id) {
    for (const TResText& t : kResTexts)
        if (t.Id == Id) return t.Text;
    return {};
}

TUpDown::TUpDown(QWidget* Parent) : QWidget(Parent) {
    auto* l = new QHBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    auto make = [this, l](Qt::ArrowType Arrow, const char* Name, bool Next) {
        auto* b = new QToolButton(this);
        b->setObjectName(Name);
        // The arrows take no focus, so stepping through the rows leaves the caret in the field
        // being edited.
        b->setArrowType(Arrow);
        b->setAutoRepeat(true);
        b->setFocusPolicy(Qt::NoFocus);
        l->addWidget(b);
        connect(b, &QToolButton::clicked, this, [this, Next] { Click(Next); });
        return b;
    };
    FPrev = make(Qt::LeftArrow, "Prev", false);
    FNext = make(Qt::RightArrow, "Next", true);
}

void TUpDown::Click(bool Next) {
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires: ResDelClick sets Max to -1 when the last row goes. At either end Position stays
    // put, but OnClick is still called.
    Position = std::clamp(Position + (Next ? 1 : -1), Min, std::max(Min, Max));
    if (OnClick) OnClick(Next);
}

TNameEdit::TNameEdit(QWidget* Parent) : QLineEdit(Parent) {
    // Set and pasted text is held in upper case as well as typed text.
    FLimit =
        new TEditLimit(this, 0, [](const QString& Text) { return AnsiToQString(AnsiUpperCase(QStringToAnsi(Text))); });
}

// Hides QLineEdit's own limit, which would cut text set by the program. The number goes to the
// TEditLimit instead. QLineEdit's method is not virtual, so a call through a QLineEdit pointer
// does not come here.
void TNameEdit::setMaxLength(int Length) { FLimit->Max = Length; }

int TNameEdit::maxLength() const { return FLimit->Max; }

void TNameEdit::NewNameKeyPress(char& Key) {
    if (Key == ' ') Key = '_';
}

void TNameEdit::keyPressEvent(QKeyEvent* Event) {
    // A typed blank becomes an underscore by passing on a substitute key event, so the base class
    // still handles selection, undo and the limit as for other typing. Pasted text does not come
    // this way.
    if (Event->text() == " ") {
        char key = ' ';
        NewNameKeyPress(key);
        QKeyEvent mapped(Event->type(), Qt::Key_Underscore, Event->modifiers(), QString(QChar::fromLatin1(key)));
        QLineEdit::keyPressEvent(&mapped);
        return;
    }
    QLineEdit::keyPressEvent(Event);
}

// The editor is a window of its own over the main window: a child in Qt's
// terms, so that it takes input also while the main window runs modally
// under the run entry. Its lifetime is the openers' and FreeEditors' affair.
TItemEditor::TItemEditor(TResEditr* Main, const char* ObjectName, const char* Caption, unsigned Parts)
    : QDialog(Main, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                        Qt::WindowContextHelpButtonHint),
      FMain(Main) {
    setObjectName(ObjectName);
    setWindowTitle(Caption);
    auto* root = new QHBoxLayout(this);
    FGrid = new QGridLayout;
    FButtons = new QVBoxLayout;
    root->addLayout(FGrid, 1);
    root->addLayout(FButtons);
    // Ties the window to the size its layout asks for, so it also fits the fields a derived
    // constructor adds later.
    if (!(Parts & ipSizeable)) root->setSizeConstraint(QLayout::SetFixedSize);

    auto label = [this](const char* Text, QWidget* Buddy, int Row) {
        auto* l = new QLabel(Text, this);
        l->setBuddy(Buddy);
        FGrid->addWidget(l, Row, 0);
    };
    // Parts decides which controls exist. Other methods test NewName, NewResId and Ud before use
    // where a kind may lack them.
    if (Parts & ipName) {
        NewName = new TNameEdit(this);
        NewName->setObjectName("NewName");
        NewName->setMaxLength(32);
        SetHelpContextOf(NewName, 30015);
        label("Name", NewName, 0);
        FGrid->addWidget(NewName, 0, 1, 1, 2);
    }
    if (!(Parts & ipNoId)) {
        NewResId = new TSpinEdit(this);
        NewResId->setObjectName("NewResId");
        NewResId->MinValue = 1;
        NewResId->MaxValue = 65535;
        // Five digits are enough for the largest id, 65535.
        NewResId->SetMaxLength(5);
        NewResId->SetValue(65535);
        NewResId->Increment = Settings().BumpResId;
        SetHelpContextOf(NewResId, 30210);
        label("Res Id", NewResId, 1);
        FGrid->addWidget(NewResId, 1, 1);
        Ud = new TUpDown(this);
        Ud->setObjectName("Ud");
        SetHelpContextOf(Ud, 30205);
        Ud->OnClick = [this](bool Next) {
            // Stepping is ignored while the main window runs a command of its own, just as the
            // buttons wired by OnCommand are.
            if (FMain && !FMain->Busy()) Guarded([&] { UdClick(Next); });
        };
        FGrid->addWidget(Ud, 1, 2, Qt::AlignLeft);
    }

    if (Parts & ipClear) {
        ResClr = AddButton("ResClr", "&Clear", 30240);
        connect(ResClr, &QPushButton::clicked, this, [this] { Guarded([&] { ResClrClick(); }); });
    }
    // Past this point an editor without the common buttons has nothing to set up; Update, Add,
    // Delete and Close are then not made.
    if (Parts & ipNoButtons) return;
    ResUpd = AddButton("ResUpd", "&Update", 30245);
    ResIns = AddButton("ResIns", "&Add", 30250);
    ResDel = AddButton("ResDel", "&Delete", 30255);
    CloseIt = AddButton("CloseIt", "&Close", 30260);
    // Enter adds the entry. AddButton turns autoDefault off for the buttons so that focus on
    // another one does not take this role away.
    ResIns->setDefault(true);
    OnCommand(ResUpd, [this] { ResUpdClick(); });
    OnCommand(ResIns, [this] { ResInsClick(); });
    OnCommand(ResDel, [this] { ResDelClick(); });
    // Escape (the cancel button) and Close hide the window; it stays alive.
    connect(CloseIt, &QPushButton::clicked, this, [this] { CloseItClick(); });
}

TItemEditor::~TItemEditor() {
    if (FMain) FMain->FEditorOpen = false;
}

QPushButton* TItemEditor::AddButton(const char* Name, const char* Caption, int HelpContext) {
    auto* b = new QPushButton(Caption, this);
    b->setObjectName(Name);
    b->setAutoDefault(false);
    if (HelpContext) SetHelpContextOf(b, HelpContext);
    FButtons->addWidget(b);
    return b;
}

// Handler is copied into the connection, so it may be a temporary. Whether the main window is busy
// is tested at each click, not when the button is wired.
void TItemEditor::OnCommand(QAbstractButton* Button, std::function<void()> Handler) {
    connect(Button, &QAbstractButton::clicked, this, [this, Handler] {
        if (FMain && !FMain->Busy()) Guarded(Handler);
    });
}

const TResEditorSettings& TItemEditor::Settings() const { return FMain->Settings(); }

void TItemEditor::Refuse(const std::string& Text) { MessageDlg(Text, mtError, mbOK); }

int TItemEditor::IdValue() const { return StrToInt(NewResId->Text()); }

std::string TItemEditor::NameText() const { return NewName ? QStringToAnsi(NewName->text()) : std::string(); }

// Derived constructors create their fields after the base form's buttons, and Qt tabs in order of
// creation. This finds the last focusable control that is not one of the buttons and chains the
// buttons behind it, in their order from top to bottom.
void TItemEditor::ButtonsLastInTabOrder() {
    std::vector<QWidget*> buttons;
    for (int i = 0; i < FButtons->count(); ++i)
        if (QWidget* b = FButtons->itemAt(i)->widget()) buttons.push_back(b);
    QWidget* last = nullptr;
    // The focus chain is a ring, so the walk ends when it comes back to the dialog itself.
    for (QWidget* w = nextInFocusChain(); w != this; w = w->nextInFocusChain())
        if (w->window() == this && w->focusPolicy() != Qt::NoFocus &&
            std::find(buttons.begin(), buttons.end(), w) == buttons.end())
            last = w;
    for (QWidget* b : buttons) {
        if (last) setTabOrder(last, b);
        last = b;
    }
}

void TItemEditor::showEvent(QShowEvent* Event) {
    ButtonsLastInTabOrder();
    QDialog::showEvent(Event);
    // A spontaneous show comes from the window system, such as a restore after minimising;
    // FormShow is left out then.
    if (!Event->spontaneous() && FMain) Guarded([&] { FormShow(); });
}

bool TItemEditor::event(QEvent* Event) {
    if (Event->type() == QEvent::WhatsThis) {
        // The question mark in the title bar delivers the clicked point; childAt gives null where
        // the form is bare.
        QWidget* at = childAt(static_cast<QHelpEvent*>(Event)->pos());
        Guarded([&] { ShowControlHelp(at, this); });
        return true;
    }
    return QDialog::event(Event);
}

void TItemEditor::keyPressEvent(QKeyEvent* Event) {
    if (Event->key() == Qt::Key_F1 && Event->modifiers() == Qt::NoModifier) {
        Guarded([&] { ShowControlHelp(focusWidget(), this); });
        return;
    }
    QDialog::keyPressEvent(Event);
}

void TItemEditor::FormShow() {
    setWindowIcon(FMain->windowIcon());
    if (!NewResId) return;
    // Read again at each show, since the setting may have changed after the editor was made.
    NewResId->Increment = Settings().BumpResId;
    QTreeWidget* list = MainList();
    if (list->topLevelItemCount() > 0) {
        // The up-down counts rows from 0: three rows give Max 2. With no row selected the index is
        // -1, which becomes position 0.
        Ud->Max = list->topLevelItemCount() - 1;
        Ud->Position = std::max(0, list->indexOfTopLevelItem(SelectedRow(list)));
    }
}

void TItemEditor::ClearFields() {
    if (NewName) {
        NewName->setText(AnsiToQString(NamePrefix()));
        NewName->setFocus();
    }
    // A cleared form starts from the settings' id increment, not from 1.
    if (NewResId) NewResId->SetText(IntToStr(int64_t(Settings().BumpResId)));
    ClearKindFields();
}

void TItemEditor::ResClrClick() {
    ClearFields();
    if (NewName && FMain) FMain->FocusEditEnd(NewName);
}

void TItemEditor::UdClick(bool Next) {
    // The direction is passed inverted, because StepListSelection takes its flag in the opposite
    // sense to Next.
    if (FMain) FMain->StepListSelection(MainList(), !Next);
}

// Returns true when the fields may go into the project; most refusals show a message first. Blank
// fields are tested before the id is converted, so an empty id gets the blank-field text. The id
// field must exist.
bool TItemEditor::ValidateEntry(bool Adding) {
    const std::string name = Trimmed(NameText());
    if ((NewName && name.empty()) || Trimmed(NewResId->Text()).empty() || Trimmed(ThirdText()).empty()) {
        Refuse(ResStr(10001));
        return false;
    }
    const int id = IdValue();
    // Both ends are accepted, so the later casts to uint16_t lose nothing.
    if (id < 1 || id > 65535) {
        Refuse(ResStr(10002));
        NewResId->setFocus();
        return false;
    }
    // An empty project list cannot hold a duplicate.
    if (EntryCount() == 0) return true;
    auto idTaken = [&] {
        Refuse(Format(ResStr(10005), {id}));
        return false;
    };
    auto nameTaken = [&] {
        Refuse(Format(ResStr(10004), {name}));
        return false;
    };
    if (Adding) {
        if (IdTaken(uint16_t(id))) return idTaken();
        if (NewName && NameTaken(name, nullptr)) return nameTaken();
        return true;
    }
    const void* entry = RowData(SelectedRow(MainList()));
    if (!entry) return false;
    // An entry keeps its own id without being reported as a duplicate of itself; the name gets the
    // same treatment below.
    if (id != EntryId(entry) && IdTaken(uint16_t(id))) return idTaken();
    if (!NewName || name == EntryName(entry)) return true;
    if (NameTaken(name, entry)) return nameTaken();
    return true;
}

void TItemEditor::ResInsClick() {
    if (!FMain || !ValidateEntry(true)) return;
    TListUpdating updating(FMain);
    FMain->SetModified(true);
    const int id = IdValue();
    // The entry goes into the project first: CurrentIndex and CurrentEntry then give the place and
    // the data for the new row, which keeps both lists in the same order.
    InsertEntry(uint16_t(id));
    QTreeWidget* list = MainList();
    auto* row = new QTreeWidgetItem;
    list->insertTopLevelItem(CurrentIndex(), row);
    // The row gets its entry before it is filled or selected, so code that reads the selected row
    // finds its data.
    SetRowNode(row, CurrentEntry());
    FillRow(row, CurrentEntry());
    if (Ud) Ud->Max = list->topLevelItemCount() - 1;
    list->setCurrentItem(row);
    list->scrollToItem(row);
    if (Settings().AutoClip) AutoClipCopy();
}

void TItemEditor::ResUpdClick() {
    if (!FMain) return;
    if (EntryCount() == 0) {
        // With nothing to update, Update acts as Add, which makes its own checks.
        ResInsClick();
        return;
    }
    TListUpdating updating(FMain);
    QTreeWidget* list = MainList();
    QTreeWidgetItem* row = SelectedRow(list);
    const void* entry = RowData(row);
    // Rows but none selected: there is no entry to change.
    if (!entry || !ValidateEntry(false)) return;
    const int id = IdValue();
    if (id == EntryId(entry)) {
        // Same id, same place in the list: the existing row is kept.
        UpdateInPlace(entry, row);
    } else {
        // A new id can change the entry's place, so the row is made again at CurrentIndex. The old
        // row must live until UpdateEntry returns, since the image editors read its thumbnail
        // index there. The number of rows is unchanged, so Ud needs no new Max.
        UpdateEntry(EntryId(entry), uint16_t(id));
        delete row;
        row = new QTreeWidgetItem;
        list->insertTopLevelItem(CurrentIndex(), row);
        SetRowNode(row, CurrentEntry());
        FillRow(row, CurrentEntry());
        list->setCurrentItem(row);
        list->scrollToItem(row);
    }
    if (Settings().AutoClip) AutoClipCopy();
    FMain->SetModified(true);
}

void TItemEditor::ResDelClick() {
    if (!FMain) return;
    TListUpdating updating(FMain);
    QTreeWidget* list = MainList();
    QTreeWidgetItem* row = SelectedRow(list);
    if (list->topLevelItemCount() == 0 || !row) return;
    FMain->SetModified(true);
    // Taken before the row is deleted; it decides which row is selected next.
    const int index = list->indexOfTopLevelItem(row);
    // The entry goes before its row, because the row holds the pointer to it and the icon and
    // cursor editors still read the row's thumbnail index in DeleteEntry.
    DeleteEntry(RowData(row));
    delete row;
    const int count = list->topLevelItemCount();
    if (Ud) Ud->Max = count - 1;
    if (EntryCount() == 0) {
        ClearFields();
    } else if (count > 0) {
        // Selects the row that moved up into the gap, or the new last one. With three rows,
        // deleting index 0 selects 0 again; deleting index 2 leaves two rows and selects 1.
        list->setCurrentItem(list->topLevelItem(index < count ? index : count - 1));
    }
}
