// The facility editor; see StMsgFac.h. The rows of FacList stand for the
// entries of the table's FacilityNames one for one, in the same order, so a
// row's index is its facility's position.
#include "StMsgFac.h"

#include "ItemEdit.h"
#include "ResMsg.h"
#include "ReseScrn.h"
#include "StrUtils.h"
#include "rtl/Ansi.h"
#include "rtl/SysUtils.h"
#include "vcl/Application.h"
#include "vcl/Controls.h"
#include "vcl/Dialogs.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

// The constructor builds the whole window first and loads the rows last. Table is held by
// reference and Facility by pointer, so both have to outlive this window. Facility may be null,
// and each button handler tests it before use.
TStMsgFacilityEditor::TStMsgFacilityEditor(QWidget* Owner, TMessageResource& Table, QComboBox* Facility)
    : QDialog(Owner), FTable(Table), FFacility(Facility) {
    setObjectName("StMsgFacilityEditor");
    setProperty("windowClass", QString::fromLatin1("TStMsgFacilityEditor"));
    setWindowTitle("Edit Facilities");
    auto* root = new QVBoxLayout(this);
    auto* group = new QGroupBox(" Facilities List ", this);
    root->addWidget(group, 1);
    auto* g = new QGridLayout(group);
    FacList = new QTreeWidget(group);
    FacList->setObjectName("FacList");
    FacList->setRootIsDecorated(false);
    FacList->setHeaderLabels({"Facility", "Code"});
    FacList->setColumnWidth(0, ScaleToFont(FacList, 195));
    // Room beside the names for the codes, right-aligned, and a scroll bar.
    FacList->setMinimumWidth(
        FacList->columnWidth(0) +
        std::max(FacList->header()->sectionSizeHint(1), FacList->fontMetrics().horizontalAdvance("40950")) +
        FacList->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 2 * FacList->frameWidth());
    FacList->headerItem()->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    FacList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SetHelpContextOf(FacList, 30780);
    g->addWidget(FacList, 0, 0, 1, 4);
    FacName = new QLineEdit(group);
    FacName->setObjectName("FacName");
    SetHelpContextOf(FacName, 30785);
    auto* nameLabel = new QLabel("&Name", group);
    nameLabel->setBuddy(FacName);
    FacCode = new QSpinBox(group);
    FacCode->setObjectName("FacCode");
    // The range also clamps what setValue is given, so a code taken from this box is between 0 and
    // 4095.
    FacCode->setRange(0, 4095);
    FacCode->setValue(1);
    SetHelpContextOf(FacCode, 30790);
    auto* codeLabel = new QLabel("C&ode", group);
    codeLabel->setBuddy(FacCode);
    g->addWidget(nameLabel, 1, 0);
    g->addWidget(FacName, 1, 1);
    g->addWidget(codeLabel, 1, 2);
    g->addWidget(FacCode, 1, 3);
    auto* buttons = new QHBoxLayout;
    auto button = [&](const char* name, const char* caption, int help) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(name);
        // Inside a dialog, push buttons are auto-default unless told otherwise; without this,
        // Enter in Name or Code could press one of them.
        b->setAutoDefault(false);
        SetHelpContextOf(b, help);
        buttons->addWidget(b);
        return b;
    };
    btnAddFac = button("btnAddFac", "&Add", 30765);
    btnModFac = button("btnModFac", "&Modify", 30770);
    btnDelFac = button("btnDelFac", "&Delete", 30775);
    btnCancel = button("btnCancel", "&Cancel", 30775);
    root->addLayout(buttons);
    // The design's size, or what the font needs.
    setFixedSize(QSize(ScaleToFont(this, 367), ScaleToFont(this, 320)).expandedTo(minimumSizeHint()));

    // Qt passes the new and the previous item; only the new one is taken. It is null when no row
    // is current any more, which FacListChange ignores.
    connect(FacList, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item) { Guarded([&] { FacListChange(item); }); });
    connect(btnAddFac, &QPushButton::clicked, this, [this] { Guarded([&] { btnAddFacClick(); }); });
    connect(btnModFac, &QPushButton::clicked, this, [this] { Guarded([&] { btnModFacClick(); }); });
    connect(btnDelFac, &QPushButton::clicked, this, [this] { Guarded([&] { btnDelFacClick(); }); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { Guarded([&] { btnCancelClick(); }); });
    // This has to come after the connections: FormCreate selects the first row, and only the
    // currentItemChanged signal carries that row's values into Name and Code.
    FormCreate();
}

// Adds one row per FacilityNames entry in table order, which sets up the match between row index
// and facility position. With an empty table nothing is selected, and Name stays empty and Code at
// 1.
void TStMsgFacilityEditor::FormCreate() {
    // While this is set, FacListChange ignores selection signals, so filling the list cannot touch
    // the fields. It must be off again before SelectRow below, or the first row's values would not
    // be shown.
    FLoading = true;
    for (const auto& [name, code] : FTable.FacilityNames) {
        auto* row = new QTreeWidgetItem(FacList);
        SetRow(row, name, int(code));
    }
    FLoading = false;
    if (FacList->topLevelItemCount() > 0) SelectRow(FacList->topLevelItem(0));
}

void TStMsgFacilityEditor::showEvent(QShowEvent* Event) {
    if (TResEditr* w = ResourceEditorInstance()) setWindowIcon(w->windowIcon());
    QDialog::showEvent(Event);
}

// The code is stored twice: as a number under UserRole, which the comparisons and FacListChange
// read, and as text for display. Writing both here keeps them equal. The table is not touched;
// callers change it themselves.
void TStMsgFacilityEditor::SetRow(QTreeWidgetItem* Row, const std::string& Name, int Code) {
    Row->setText(0, AnsiToQString(Name));
    Row->setData(0, Qt::UserRole, Code);
    Row->setText(1, QString::number(Code));
    Row->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
}

// The fields follow through currentItemChanged, which Qt emits only when the current row really
// changes. Selecting the row that is already current leaves the fields as they are.
void TStMsgFacilityEditor::SelectRow(QTreeWidgetItem* Row) {
    FacList->setCurrentItem(Row);
    FacList->scrollToItem(Row);
}

void TStMsgFacilityEditor::FacListChange(QTreeWidgetItem* Item) {
    if (FLoading || !Item) return;
    FacName->setText(Item->text(0));
    FacCode->setValue(Item->data(0, Qt::UserRole).toInt());
}

// Except lets a row be compared with all the others but not with itself: renaming "Disk" to "DISK"
// passes when its own row is given. Null leaves no row out, as Add needs.
QTreeWidgetItem* TStMsgFacilityEditor::RowNamed(const std::string& Name, QTreeWidgetItem* Except) const {
    for (int i = 0; i < FacList->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = FacList->topLevelItem(i);
        if (row != Except && AnsiSameText(QStringToAnsi(row->text(0)), Name)) return row;
    }
    return nullptr;
}

QTreeWidgetItem* TStMsgFacilityEditor::RowWithCode(int Code, QTreeWidgetItem* Except) const {
    for (int i = 0; i < FacList->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = FacList->topLevelItem(i);
        if (row != Except && row->data(0, Qt::UserRole).toInt() == Code) return row;
    }
    return nullptr;
}

// Tells the user about a clash and returns true, in which case the caller must stop before
// changing anything. The name is tested first, so when name and code both clash only the name is
// reported.
bool TStMsgFacilityEditor::Refused(const std::string& Name, int Code, QTreeWidgetItem* Except) {
    if (RowNamed(Name, Except)) {
        MessageDlg(Format(ResStr(10007), {Name}), mtError, mbOK);
        return true;
    }
    if (RowWithCode(Code, Except)) {
        MessageDlg(Format(ResStr(10006), {Code}), mtError, mbOK);
        return true;
    }
    return false;
}

// A new facility goes to the end of the list, the table and the combo box alike. Existing
// positions therefore stay as they are, and no message has to be renumbered.
void TStMsgFacilityEditor::btnAddFacClick() {
    const std::string name = TrimText(QStringToAnsi(FacName->text()));
    const int code = FacCode->value();
    if (Refused(name, code, nullptr)) return;
    // Set before the first change, so that done() reports even when a later step here fails.
    FChanged = true;
    auto* row = new QTreeWidgetItem(FacList);
    SetRow(row, name, code);
    SelectRow(row);
    FTable.FacilityNames.emplace_back(name, uint32_t(code));
    if (FFacility) FFacility->addItem(AnsiToQString(name), uint(code));
}

// Changes the selected facility in place. Its position stays the same in the row list, the table
// and the combo box, and only the parts that differ are written to the last two.
void TStMsgFacilityEditor::btnModFacClick() {
    QTreeWidgetItem* row = FacList->currentItem();
    if (!row) return;
    const std::string name = TrimText(QStringToAnsi(FacName->text()));
    const int code = FacCode->value();
    // The row itself is left out of the check; otherwise keeping the name and changing only the
    // code would be refused as a duplicate name.
    if (Refused(name, code, row)) return;
    const int index = FacList->indexOfTopLevelItem(row);
    const int old = row->data(0, Qt::UserRole).toInt();
    FChanged = true;
    // at() throws when the list and the table are out of step, instead of writing past the end.
    auto& entry = FTable.FacilityNames.at(size_t(index));
    // Messages hold the facility's position, so none of them changes.
    if (QStringToAnsi(row->text(0)) != name) {
        entry.first = name;
        if (FFacility && index < FFacility->count()) FFacility->setItemText(index, AnsiToQString(name));
    }
    if (old != code) {
        entry.second = uint32_t(code);
        if (FFacility && index < FFacility->count()) FFacility->setItemData(index, uint(code));
    }
    // The row is rewritten last, because the comparisons above still need its old name and code.
    SetRow(row, name, code);
}

// Deletes the selected facility unless a message uses it, then closes the gap in the positions
// that messages hold.
void TStMsgFacilityEditor::btnDelFacClick() {
    QTreeWidgetItem* row = FacList->currentItem();
    if (!row) return;
    const int index = FacList->indexOfTopLevelItem(row);
    // The first message holding this position stops the deletion and is named in the text. After
    // this loop no message refers to the position, so the renumbering below has only greater ones
    // to handle.
    for (const TMessageNode* P = FTable.First; P; P = P->Next)
        if (P->Facility == index) {
            MessageDlg(
                Format(ResStr(10008), {QStringToAnsi(row->text(0)), row->data(0, Qt::UserRole).toInt(), P->Name}),
                mtError, mbOK);
            return;
        }
    FChanged = true;
    FTable.FacilityNames.erase(FTable.FacilityNames.begin() + index);
    if (FFacility && index < FFacility->count()) FFacility->removeItem(index);
    // The later facilities move up one place; their messages follow them, so
    // each message keeps its facility's name (its code takes the new place).
    for (TMessageNode* P = FTable.First; P; P = P->Next)
        if (P->Facility > index) {
            // With position 1 deleted, a message at 2 moves to 1 and one at 3 moves to 2, while
            // one at 0 is left alone. The code is built from the position, so it has to be made
            // again after the decrement.
            --P->Facility;
            P->Code = TMessageResource::MakeMessageCode(P->Id, P->Severity, P->Facility);
        }
    // Deleting the item also takes it out of FacList, so the count below is the new one. The row's
    // texts must not be read after this.
    delete row;
    const int count = FacList->topLevelItemCount();
    if (count == 0) {
        FacName->setText("");
        FacCode->setValue(1);
        return;
    }
    // The row that moved into the gap is selected, or the new last row when the last was deleted.
    // With four rows, deleting index 1 selects index 1 again, and deleting index 3 selects index
    // 2.
    QTreeWidgetItem* next = FacList->topLevelItem(index < count ? index : count - 1);
    SelectRow(next);
    // Called directly because the tree may already have made this row current during the deletion;
    // SelectRow then causes no signal.
    FacListChange(next);
}

// QDialog turns close() into reject(), which ends in done(), so this button takes the same way out
// as the title bar.
void TStMsgFacilityEditor::btnCancelClick() { close(); }

void TStMsgFacilityEditor::done(int Result) {
    // Whatever closes the window, a change reaches the owner once.
    if (FChanged && !FReported) {
        // Marked before the callback runs, so a second done(), even one caused by OnChanged
        // itself, does not report again.
        FReported = true;
        Guarded([&] {
            if (OnChanged) OnChanged();
        });
    }
    QDialog::done(Result);
}
