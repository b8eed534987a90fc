// The data-file editor and the main window's side of it (opener, loader,
// change handler). File names are the system's bytes, so the file field and
// the file cell of a row convert as file names, not as 1252 text.
#include "RcdEdit.h"

#include "ResOptions.h"
#include "rtl/Ansi.h"
#include "rtl/SysUtils.h"
#include "vcl/Application.h"
#include "vcl/Clipboard.h"
#include "vcl/Controls.h"
#include "vcl/FileDialogs.h"
#include "vcl/SpinEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Strips blanks and control bytes from both ends: " a.wav\r\n" gives "a.wav", and a text of
// nothing but blanks gives "". The cast to uint8_t matters where char is signed: without it bytes
// from 0x80 up, such as accented letters, would compare as negative and be cut off as blanks.
std::string Trim(const std::string& S) {
    size_t b = 0, e = S.size();
    while (b < e && uint8_t(S[b]) <= ' ') ++b;
    while (e > b && uint8_t(S[e - 1]) <= ' ') --e;
    return S.substr(b, e - b);
}

}  // namespace

TRcDataEditor::TRcDataEditor(TResEditr* Main) : TKindEditor(Main, "RcDataEditor", "RcData Editor", ipName | ipClear) {
    setProperty("windowClass", QString::fromLatin1("TRcDataEditor"));
    // This form's buttons carry no help contexts.
    for (QPushButton* b : {ResClr, ResUpd, ResIns, ResDel, CloseIt}) SetHelpContextOf(b, 0);
    QGridLayout* g = FormLayout();
    ReResTypes = Named(new QComboBox(this), "ReResTypes");
    SetHelpContextOf(ReResTypes, 30605);
    auto* typeLabel = new QLabel("Resource Type", this);
    typeLabel->setBuddy(ReResTypes);
    g->addWidget(typeLabel, 2, 0);
    g->addWidget(ReResTypes, 2, 1, 1, 2);
    RcFile = Named(new QLineEdit(this), "RcFile");
    GetFileName = Named(new QToolButton(this), "GetFileName");
    GetFileName->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    auto* fileLabel = new QLabel("&File", this);
    fileLabel->setBuddy(RcFile);
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(RcFile, 1);
    fileRow->addWidget(GetFileName);
    g->addWidget(fileLabel, 3, 0);
    g->addLayout(fileRow, 3, 1, 1, 2);

    auto* load = Named(new QGroupBox(" Load Options ", this), "LoadOpts");
    SetHelpContextOf(load, 30320);
    auto* ll = new QVBoxLayout(load);
    // Radio buttons exclude each other within one parent, so each pair is made a child of its own
    // group box. With a common parent, choosing Fixed would uncheck PreLoad.
    Dlp = Named(new QRadioButton("PreLoad", load), "Dlp");
    Dlo = Named(new QRadioButton("OnCall", load), "Dlo");
    ll->addWidget(Dlp);
    ll->addWidget(Dlo);
    auto* memory = Named(new QGroupBox(" Memory Opts ", this), "MemOpts");
    SetHelpContextOf(memory, 30325);
    auto* ml = new QVBoxLayout(memory);
    Dmf = Named(new QRadioButton("Fixed", memory), "Dmf");
    Dmm = Named(new QRadioButton("Movable", memory), "Dmm");
    Dmd = Named(new QCheckBox("Discardable", memory), "Dmd");
    ml->addWidget(Dmf);
    ml->addWidget(Dmm);
    ml->addWidget(Dmd);
    Dlo->setChecked(true);
    Dmm->setChecked(true);
    Dmd->setChecked(true);
    auto* groups = new QHBoxLayout;
    groups->addWidget(load);
    groups->addWidget(memory);
    g->addLayout(groups, 4, 0, 1, 3);

    ClipStr = AddButton("ClipStr", "Clip &Load Res", 0);
    // These three handlers touch only the clipboard and the editor's own fields, not the project
    // or the main list, so they are connected directly and not through OnCommand.
    connect(ClipStr, &QPushButton::clicked, this, [this] { Guarded([&] { Button1Click(); }); });
    connect(GetFileName, &QToolButton::clicked, this, [this] { Guarded([&] { GetFileNameClick(); }); });
    connect(ReResTypes, &QComboBox::currentIndexChanged, this, [this] { Guarded([&] { ReResTypesChange(); }); });
    // Filling the combo comes after its signal is connected: the first item added moves the index
    // from -1 to 0, which runs ReResTypesChange and so sets the first file filter.
    FormCreate();
}

void TRcDataEditor::FormCreate() {
    // Each item shows the kind's name and carries its number as data. SelectedKind reads the
    // number, while rows hold the name and are matched by it on loading.
    for (const auto& [name, kind] : KindList().Kinds)
        ReResTypes->addItem(AnsiToQString(name), QVariant::fromValue(uint(kind)));
}

TRcDataResource& TRcDataEditor::KindList() const { return *Main()->Project()->RcData; }

QTreeWidget* TRcDataEditor::MainList() const { return Main()->RcDataList; }

std::string TRcDataEditor::NamePrefix() const { return Settings().RcDataPrefix; }

std::string TRcDataEditor::ThirdText() const { return QStringToFileName(RcFile->text()); }

// The letters go by position: P or O, then F or M, then D only when Discardable is checked.
// OnCall, Movable and Discardable give "OMD"; PreLoad and Fixed alone give "PF".
std::string TRcDataEditor::OptionLetters() const {
    std::string letters = Dlp->isChecked() ? "P" : "O";
    letters += Dmf->isChecked() ? "F" : "M";
    if (Dmd->isChecked()) letters += "D";
    return letters;
}

// Reverse of OptionLetters. A missing or unknown first or second letter leaves that pair of
// buttons as it was, but Discardable is always set, from the length alone: "OM" unchecks it, "OMD"
// checks it.
void TRcDataEditor::SetOptionLetters(const std::string& Letters) {
    if (!Letters.empty() && Letters[0] == 'P') Dlp->setChecked(true);
    if (!Letters.empty() && Letters[0] == 'O') Dlo->setChecked(true);
    if (Letters.size() > 1 && Letters[1] == 'F') Dmf->setChecked(true);
    if (Letters.size() > 1 && Letters[1] == 'M') Dmm->setChecked(true);
    Dmd->setChecked(Letters.size() > 2);
}

// With no item selected (index -1) the data is an invalid variant, and the result is 0.
uint16_t TRcDataEditor::SelectedKind() const { return uint16_t(ReResTypes->currentData().toUInt()); }

void TRcDataEditor::ClearKindFields() {
    Dlo->setChecked(true);
    Dmm->setChecked(true);
    Dmd->setChecked(true);
    RcFile->clear();
    ReResTypes->setCurrentIndex(0);
}

void TRcDataEditor::InsertEntry(uint16_t Id) {
    KindList().Insert(Id, NameText(), SelectedKind(), LettersToFlags(OptionLetters()), ThirdText());
}

// Name, id and file come from the stored node, but type and option letters come from the controls,
// so this must run while the fields still hold what the entry was inserted with.
void TRcDataEditor::FillRow(QTreeWidgetItem* Row, const void* Entry) {
    const auto* P = static_cast<const TRcDataNode*>(Entry);
    Row->setText(0, AnsiToQString(P->Name));
    Row->setText(1, AnsiToQString(IntToStr(int64_t(P->Id))));
    Row->setText(2, ReResTypes->currentText());
    Row->setText(3, AnsiToQString(OptionLetters()));
    Row->setText(4, FileNameToQString(P->FileName));
}

// Writes straight into the project's node, whose id stays, so the id cell is left alone. The node
// is changed first because the name and file cells are then read back from it.
void TRcDataEditor::UpdateInPlace(const void* Entry, QTreeWidgetItem* Row) {
    auto* P = const_cast<TRcDataNode*>(static_cast<const TRcDataNode*>(Entry));
    const std::string name = NameText();
    if (Trim(name) != P->Name) P->Name = name;
    const std::string file = Trim(ThirdText());
    if (file != P->FileName) P->FileName = file;
    P->Flags = LettersToFlags(OptionLetters());
    P->Kind = SelectedKind();
    Row->setText(0, AnsiToQString(P->Name));
    Row->setText(2, ReResTypes->currentText());
    Row->setText(3, AnsiToQString(OptionLetters()));
    Row->setText(4, FileNameToQString(P->FileName));
}

void TRcDataEditor::UpdateEntry(uint16_t OldId, uint16_t NewId) {
    // The same fields as an update in place, so the file is trimmed here too.
    KindList().Update(OldId, NewId, SelectedKind(), LettersToFlags(OptionLetters()), Trim(ThirdText()), NameText());
}

void TRcDataEditor::Button1Click() { ClipStrClick(); }

// Uses the name field as it stands, which may differ from the selected row until Add or Update is
// clicked.
void TRcDataEditor::ClipStrClick() { Clipboard().SetText(Format(ResStr(5022), {NameText()})); }

void TRcDataEditor::GetFileNameClick() {
    TOpenDialogRequest r;
    r.Owner = this;
    r.Filter = FFilter;
    if (!RcFile->text().isEmpty()) r.FileName = QStringToFileName(RcFile->text());
    std::string path;
    // The dialog runs its own event loop; the editor may be freed meanwhile.
    QPointer<TRcDataEditor> self(this);
    // The dialog must be the left operand: self is then tested after the dialog has returned, when
    // the editor may be gone. Only the field changes here; the project gets the path with Add or
    // Update.
    if (OpenDialogExecute(r, path) && self) RcFile->setText(FileNameToQString(path));
}

void TRcDataEditor::ReResTypesChange() {
    // The filter goes by the item's place in the combo, not by its kind number, so it depends on
    // the order of Kinds. Index -1 falls to the default.
    switch (ReResTypes->currentIndex()) {
    case 1:
        FFilter = "Sound Files (*.Wav)|*.wav";
        break;
    case 2:
        FFilter = "Video Files (*.Avi)|*.avi";
        break;
    case 3:
        FFilter = "Delphi Form Files (*.DFM)|*.dfm";
        break;
    default:
        FFilter = "All Files (*.*)|*.*";
        break;
    }
}

// The main window's side.

void TResEditr::OpenRcDataEditor() {
    FreeEditor(FRcDataEditor);
    auto* e = new TRcDataEditor(this);
    // Must come before LoadRcDataEditor, which finds the editor through FRcDataEditor. If the list
    // has rows but none is selected, loading does nothing and the constructor's defaults stay.
    InstallEditor(FRcDataEditor, e);
    if (RcDataList->topLevelItemCount() == 0) {
        e->ResClrClick();
        return;
    }
    LoadRcDataEditor();
}

void TResEditr::LoadRcDataEditor() {
    auto* e = static_cast<TRcDataEditor*>(FRcDataEditor.data());
    QTreeWidgetItem* row = SelectedRow(RcDataList);
    if (!e || !row) return;
    e->NewName->setText(row->text(0));
    e->NewResId->SetText(QStringToAnsi(row->text(1)));
    // A type name that matches no item gives -1, which deselects the combo. A changed index also
    // runs ReResTypesChange, so the file filter follows the loaded row.
    e->ReResTypes->setCurrentIndex(e->ReResTypes->findText(row->text(2)));
    e->SetOptionLetters(QStringToAnsi(row->text(3)));
    e->RcFile->setText(row->text(4));
}

void TResEditr::RcDataListChange() {
    // Add, Update and Delete may move the selection while they change rows; reloading then would
    // overwrite fields that FillRow and UpdateInPlace still read.
    if (!FListUpdating) LoadRcDataEditor();
}
