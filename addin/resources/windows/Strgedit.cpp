// The string editor and the main window's string-kind members: its opener,
// loader and change body.
#include "Strgedit.h"

#include "StrUtils.h"
#include "rtl/Ansi.h"
#include "vcl/Application.h"
#include "vcl/Clipboard.h"
#include "vcl/Controls.h"
#include "vcl/SpinEdit.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

#include <vector>

namespace {

QString Q(const std::string& S) { return AnsiToQString(S); }

// The project keeps names and texts of at most 255 characters.
std::string Cut255(const std::string& S) { return S.size() > 255 ? S.substr(0, 255) : S; }

}  // namespace

// Adds the text field and the clipboard buttons to the form's grid, in rows 2 and 3. The clipboard
// buttons work on the fields and the clipboard alone; none of them changes the project.
TStringEditor::TStringEditor(TResEditr* Main) : TKindEditor(Main, "StringEditor", "String Editor", ipName | ipClear) {
    NewString = new QLineEdit(this);
    NewString->setObjectName("NewString");
    // The field accepts far more than UpdateInPlace keeps, which is the first 255 characters.
    NewString->setMaxLength(32767);
    auto* label = new QLabel("String", this);
    label->setBuddy(NewString);
    FormLayout()->addWidget(label, 2, 0);
    FormLayout()->addWidget(NewString, 2, 1, 1, 2);
    auto* clips = new QHBoxLayout;
    auto button = [&](const char* Name, const char* Caption, int Help) {
        auto* b = new QPushButton(Caption, this);
        b->setObjectName(Name);
        b->setAutoDefault(false);
        SetHelpContextOf(b, Help);
        clips->addWidget(b);
        return b;
    };
    ClipStr = button("ClipStr", "Cli&p LoadStr", 30220);
    ClipFmtStr = button("ClipFmtStr", "Clip F&mtStr", 30225);
    CopyToClip = button("CopyToClip", "&Copy", 30230);
    PasteFromClip = button("PasteFromClip", "&Paste", 30235);
    FormLayout()->addLayout(clips, 3, 0, 1, 3);
    FormLayout()->setColumnMinimumWidth(1, 300);
    connect(ClipStr, &QPushButton::clicked, this, [this] { Guarded([&] { ClipStrClick(); }); });
    connect(ClipFmtStr, &QPushButton::clicked, this, [this] { Guarded([&] { ClipFmtStrClick(); }); });
    connect(CopyToClip, &QPushButton::clicked, this, [this] { Guarded([&] { CopyToClipClick(); }); });
    connect(PasteFromClip, &QPushButton::clicked, this, [this] { Guarded([&] { PasteFromClipClick(); }); });
}

TStringResource& TStringEditor::KindList() const { return Main()->Project()->Strings; }
QTreeWidget* TStringEditor::MainList() const { return Main()->Sg; }
std::string TStringEditor::NamePrefix() const { return Settings().StringPrefix; }
std::string TStringEditor::Text() const { return QStringToAnsi(NewString->text()); }
std::string TStringEditor::ThirdText() const { return Text(); }
void TStringEditor::ClearKindFields() { NewString->clear(); }

void TStringEditor::InsertEntry(uint16_t Id) { KindList().Insert(Id, NameText(), Text()); }

// Rows show what the project holds, so a row matches the one a reload of
// the database would make.
void TStringEditor::FillRow(QTreeWidgetItem* Row, const void* Entry) {
    // The entry arrives untyped, so the cast relies on callers passing a TStringNode and nothing
    // else.
    const auto* P = static_cast<const TStringNode*>(Entry);
    Row->setText(0, Q(P->Name));
    Row->setText(1, Q(IntToStr(P->Id)));
    // Windows stores string resources in blocks of 16, numbered from 1. Ids 0 to 15 give block 1,
    // id 16 gives block 2, and id 100 gives 100 / 16 + 1 = 7.
    Row->setText(2, Q(IntToStr(P->Id / 16 + 1)));
    Row->setText(3, Q(P->Text));
}

// Rewrites name and text in the existing node, which the const_cast makes writable. The id stays,
// so columns 1 and 2 (id and block) remain right and are not set again.
void TStringEditor::UpdateInPlace(const void* Entry, QTreeWidgetItem* Row) {
    auto* P = const_cast<TStringNode*>(static_cast<const TStringNode*>(Entry));
    P->Name = Cut255(NameText());
    P->Text = Cut255(Text());
    // The row is filled from the node and not from the fields, so a text that was cut shows as
    // cut.
    Row->setText(0, Q(P->Name));
    Row->setText(3, Q(P->Text));
}

void TStringEditor::UpdateEntry(uint16_t OldId, uint16_t NewId) { KindList().Update(OldId, NewId, NameText(), Text()); }

// Puts the name from the field into a resource text and copies the result. AutoClipCopy runs this
// same method.
void TStringEditor::ClipStrClick() { Clipboard().SetText(Format(ResStr(5022), {NameText()})); }

void TStringEditor::ClipFmtStrClick() { Clipboard().SetText(Format(ResStr(5021), {NameText()})); }

// Copies what the fields hold now, including changes not yet added or updated. Name IDS_OPEN, id
// 100 and text Open give "IDS_OPEN|100|Open".
void TStringEditor::CopyToClipClick() {
    Clipboard().SetText(Format("%s|%d|%s", {NameText(), NewResId->Value(), Text()}));
}

// Spreads a text in the form made by CopyToClipClick over the three fields. Without text on the
// clipboard the fields keep their contents.
void TStringEditor::PasteFromClipClick() {
    if (!Clipboard().HasText()) return;
    const std::string text = Clipboard().GetText();
    // NextToken gets a writable copy that ends in a zero, which is added by hand because the
    // vector does not supply one.
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    const char* pieces[3];
    pieces[0] = NextToken(buffer.data(), "|");
    // A null first argument goes on in the text given by the first call, so the three calls must
    // stay in this order with no other NextToken use between them.
    pieces[1] = NextToken(nullptr, "|");
    pieces[2] = NextToken(nullptr, "|");
    // A missing piece comes back as null and becomes an empty text, so its field is blanked
    // instead of keeping an old value.
    auto piece = [&](int I) { return Q(pieces[I] ? pieces[I] : ""); };
    NewName->setText(piece(0));
    NewResId->Edit()->setText(piece(1));
    NewString->setText(piece(2));
}

// The main window's string-kind members.

void TResEditr::OpenStringEditor() {
    FreeEditor(FStringEditor);
    auto* E = new TStringEditor(this);
    // The editor has to be installed before LoadStringEditor runs, since that finds it through
    // FStringEditor.
    InstallEditor(FStringEditor, E);
    if (Sg->topLevelItemCount() > 0)
        LoadStringEditor();
    else
        E->ResClrClick();
}

// Fills the fields from the selected row. Column 2 is left out because the block number follows
// from the id. Without an open editor or a selected row it does nothing, so SgChange can call it
// on every selection.
void TResEditr::LoadStringEditor() {
    auto* E = static_cast<TStringEditor*>(FStringEditor.data());
    QTreeWidgetItem* row = SelectedRow(Sg);
    if (!E || !row) return;
    E->NewName->setText(row->text(0));
    E->NewResId->Edit()->setText(row->text(1));
    E->NewString->setText(row->text(3));
}

void TResEditr::SgChange() {
    LoadStringEditor();
    ShowStringCaption();
}
