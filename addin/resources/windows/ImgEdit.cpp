// The image editors' shared form and steps; see ImgEdit.h.
#include "ImgEdit.h"
#include "ReseImg.h"
#include "ResOptions.h"
#include "ResPaths.h"

#include "StrUtils.h"
#include "rtl/Ansi.h"
#include "vcl/Application.h"
#include "vcl/Clipboard.h"
#include "vcl/Controls.h"
#include "vcl/Dialogs.h"
#include "vcl/FileDialogs.h"
#include "vcl/SpinEdit.h"

#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <filesystem>

namespace {

QString Q(const std::string& S) { return AnsiToQString(S); }

// Cuts blanks and control characters (codes up to 32) from both ends. The cast to uint8_t matters
// where char is signed: an accented ANSI letter would otherwise compare as negative and be cut
// too. With " a.ico" plus a trailing tab, b stops at 1 and e at 6, which leaves "a.ico"; a text of
// blanks alone gives an empty string.
std::string Trimmed(const std::string& S) {
    size_t b = 0, e = S.size();
    while (b < e && uint8_t(S[b]) <= ' ') ++b;
    while (e > b && uint8_t(S[e - 1]) <= ' ') --e;
    return S.substr(b, e - b);
}

}  // namespace

// FKind keeps a reference to Kind, so the table must outlive the editor, as a namespace-level
// constant does. The base constructor has already made the name, the id and the common buttons, so
// the grid is filled from row 2 on.
TImageEditor::TImageEditor(TResEditr* Main, const TImageKind& Kind)
    : TKindEditor(Main, Kind.ObjectName, Kind.Caption, ipName | ipClear), FKind(Kind) {
    QGridLayout* grid = FormLayout();
    BmpFile = new QLineEdit(this);
    BmpFile->setObjectName("BmpFile");
    SetHelpContextOf(BmpFile, 30330);
    auto* fileLabel = new QLabel("&File", this);
    fileLabel->setBuddy(BmpFile);
    GetFileName = new QPushButton(this);
    GetFileName->setObjectName("GetFileName");
    GetFileName->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    // Without this the button would become the dialog's default when focused, and Enter would open
    // the file dialog instead of adding the entry.
    GetFileName->setAutoDefault(false);
    SetHelpContextOf(GetFileName, 30335);
    grid->addWidget(fileLabel, 2, 0);
    grid->addWidget(BmpFile, 2, 1);
    grid->addWidget(GetFileName, 2, 2, Qt::AlignLeft);
    grid->setColumnMinimumWidth(1, 240);

    ByName = new QCheckBox("By Name", this);
    ByName->setObjectName("ByName");
    SetHelpContextOf(ByName, 30310);
    grid->addWidget(ByName, 3, 1);

    auto* options = new QHBoxLayout;
    // Qt makes radio buttons exclusive per parent. The two group boxes are therefore what keeps
    // the load choice and the memory choice independent of each other.
    auto* load = new QGroupBox(" Load Options ", this);
    SetHelpContextOf(load, 30320);
    auto* loadLayout = new QVBoxLayout(load);
    Dlp = new QRadioButton("PreLoad", load);
    Dlo = new QRadioButton("OnCall", load);
    Dlp->setObjectName("Dlp");
    Dlo->setObjectName("Dlo");
    loadLayout->addWidget(Dlp);
    loadLayout->addWidget(Dlo);
    auto* memory = new QGroupBox(" Memory Opts ", this);
    SetHelpContextOf(memory, 30325);
    auto* memoryLayout = new QVBoxLayout(memory);
    Dmf = new QRadioButton("Fixed", memory);
    Dmm = new QRadioButton("Movable", memory);
    Dmd = new QCheckBox("Discardable", memory);
    Dmf->setObjectName("Dmf");
    Dmm->setObjectName("Dmm");
    Dmd->setObjectName("Dmd");
    for (QWidget* c : {static_cast<QWidget*>(Dmf), static_cast<QWidget*>(Dmm), static_cast<QWidget*>(Dmd)})
        memoryLayout->addWidget(c);
    Dlo->setChecked(true);
    Dmm->setChecked(true);
    Dmd->setChecked(true);
    options->addWidget(load);
    options->addWidget(memory);
    grid->addLayout(options, 4, 0, 1, 3);

    BmpPan = new QFrame(this);
    BmpPan->setObjectName("BmpPan");
    BmpPan->setFrameShape(QFrame::Panel);
    BmpPan->setFrameShadow(QFrame::Sunken);
    BmpPan->setFixedSize(Kind.Panel);
    SetHelpContextOf(BmpPan, 30315);
    BmpImg = new QLabel(BmpPan);
    BmpImg->setObjectName("BmpImg");
    BmpImg->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    BmpImg->resize(Kind.Preview);
    // Centres the label in the panel with whole-number division: for the icon kind (49 - 32) / 2
    // puts it at 8, 8.
    BmpImg->move((Kind.Panel.width() - Kind.Preview.width()) / 2, (Kind.Panel.height() - Kind.Preview.height()) / 2);
    SetTagOf(BmpImg, 30315);
    // A QLabel has no double-click signal, so eventFilter catches the event on its behalf.
    BmpImg->installEventFilter(this);
    grid->addWidget(BmpPan, 0, 3, 5, 1, Qt::AlignCenter);

    ClipStr = AddButton("ClipStr", "Clip &Load Res", 30305);
    // Replaces the help number the base form gave Delete with the kind's own; icons use 32055.
    SetHelpContextOf(ResDel, Kind.DeleteHelp);
    // Connected directly and not through OnCommand, so these two buttons also respond while the
    // main window is busy.
    connect(ClipStr, &QPushButton::clicked, this, [this] { Guarded([&] { Button1Click(); }); });
    connect(GetFileName, &QPushButton::clicked, this, [this] { Guarded([&] { GetFileNameClick(); }); });
}

// Returning true ends the handling of the double click here; other events go on to the base class.
bool TImageEditor::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == BmpImg && Event->type() == QEvent::MouseButtonDblClick) {
        Guarded([&] { BmpImgDblClick(); });
        return true;
    }
    return TKindEditor::eventFilter(Watched, Event);
}

std::string TImageEditor::FileText() const { return QStringToFileName(BmpFile->text()); }

// Found as the project finds the file when it compiles: as written, or
// beside the database (a path written on Windows included).
std::string TImageEditor::FoundFile(const std::string& Stored) const {
    // With no main window the database name is empty, and the path is resolved without it.
    return ResolveStoredPath(Stored, Main() ? Main()->Project()->DrcFileName : std::string());
}

// The file name is this kind's mandatory third field: when it is blank, ValidateEntry refuses the
// entry with text 10001.
std::string TImageEditor::ThirdText() const { return FileText(); }

// The order is fixed because SetOptionLetters reads by position: load letter, memory letter, then
// an optional D. OnCall, Movable and Discardable give "OMD"; PreLoad and Fixed without Discardable
// give "PF".
std::string TImageEditor::OptionLetters() const {
    std::string letters = Dlp->isChecked() ? "P" : "O";
    letters += Dmf->isChecked() ? "F" : "M";
    if (Dmd->isChecked()) letters += "D";
    return letters;
}

// A missing or unknown letter leaves its radio pair as it was. Discardable is judged by length
// alone: "OMD" has three letters and checks it, "OM" or an empty text unchecks it.
void TImageEditor::SetOptionLetters(const std::string& Letters) {
    if (!Letters.empty() && Letters[0] == 'P') Dlp->setChecked(true);
    if (!Letters.empty() && Letters[0] == 'O') Dlo->setChecked(true);
    if (Letters.size() > 1 && Letters[1] == 'F') Dmf->setChecked(true);
    if (Letters.size() > 1 && Letters[1] == 'M') Dmm->setChecked(true);
    Dmd->setChecked(Letters.size() == 3);
}

// FPicture keeps the picture in its own size for Picture(); scaling affects just what the label
// shows. A null picture clears both.
void TImageEditor::SetPicture(const QImage& Picture) {
    FPicture = Picture;
    if (Picture.isNull()) {
        BmpImg->clear();
        return;
    }
    // A stretched picture fills the label whatever its proportions, so 16 by 32 becomes 32 by 32
    // for icons. An unstretched one sits at the top left, and what exceeds the label is not seen.
    const QImage shown =
        FKind.Stretch ? Picture.scaled(BmpImg->size(), Qt::IgnoreAspectRatio, Qt::FastTransformation) : Picture;
    BmpImg->setPixmap(QPixmap::fromImage(shown));
}

void TImageEditor::LoadPreview(const std::string& Path) { SetPicture(LoadBitmapPicture(Path)); }

void TImageEditor::ClearKindFields() {
    Dlo->setChecked(true);
    Dmm->setChecked(true);
    Dmd->setChecked(true);
    BmpFile->clear();
    SetPicture(QImage());
    // Whether Clear also drops the By Name choice depends on the kind; otherwise the check box
    // keeps its state for the next entry.
    if (FKind.ClearResetsByName) ByName->setChecked(false);
}

void TImageEditor::InsertEntry(uint16_t Id) {
    KindList().Insert(Id, NameText(), ByName->isChecked(), LettersToFlags(OptionLetters()), FileText());
}

// Rows show what the project holds, as a reload of the database makes them.
void TImageEditor::FillRow(QTreeWidgetItem* Row, const void* Entry) {
    const auto* P = static_cast<const TImageNode*>(Entry);
    Row->setText(0, Q(P->Name));
    Row->setText(1, Q(IntToStr(P->Id)));
    Row->setText(2, Q(FlagsToLetters(P->Flags)));
    Row->setText(3, P->ByName ? "Y" : "N");
    Row->setText(4, FileNameToQString(P->FileName));
    // Pending is set by UpdateEntry when an entry has moved to a new id. The new row then takes
    // over the former thumbnail index, and the file is read again only if its name changed. The
    // flag is cleared at once so that the next added row gets a thumbnail of its own.
    if (FMoved.Pending) {
        FMoved.Pending = false;
        Main()->SetRowImageIndex(Row, FMoved.ImageIndex);
        if (P->FileName != FMoved.FormerFile) LoadThumbnail(P->FileName, Row, false);
    } else {
        LoadThumbnail(P->FileName, Row, true);
    }
}

// Runs when the id is unchanged: the node and its row stay where they are, so the row's data
// pointer remains valid. The base flow hands entries over as const, hence the cast before writing.
void TImageEditor::UpdateInPlace(const void* Entry, QTreeWidgetItem* Row) {
    auto* P = const_cast<TImageNode*>(static_cast<const TImageNode*>(Entry));
    if (Trimmed(NameText()) != P->Name) P->Name = NameText();
    const std::string file = Trimmed(FileText());
    // An unchanged file name skips reading the file for the thumbnail again.
    if (file != P->FileName) {
        P->FileName = file;
        LoadThumbnail(file, Row, false);
    }
    P->Flags = LettersToFlags(OptionLetters());
    P->ByName = ByName->isChecked();
    Row->setText(0, NewName->text());
    Row->setText(2, Q(FlagsToLetters(P->Flags)));
    Row->setText(3, P->ByName ? "Y" : "N");
    Row->setText(4, BmpFile->text());
}

// The thumbnail index and the former file name must be taken before Update changes the list.
// FillRow uses them afterwards, when ResUpdClick has made the new row.
void TImageEditor::UpdateEntry(uint16_t OldId, uint16_t NewId) {
    const TImageNode* former = KindList().FindById(OldId);
    FMoved.Pending = true;
    FMoved.ImageIndex = TResEditr::RowImageIndex(SelectedRow(MainList()));
    FMoved.FormerFile = former ? former->FileName : std::string();
    KindList().Update(OldId, NewId, ByName->isChecked(), LettersToFlags(OptionLetters()), FileText(), NameText());
}

void TImageEditor::Button1Click() {
    // The name goes into the kind's call text. For an icon named MAIN, by id gives
    // LoadIcon(HInstance,MakeIntResource(MAIN)) and by name gives LoadIcon(HInstance,'MAIN').
    Clipboard().SetText(Format(ResStr(ByName->isChecked() ? FKind.LoadByName : FKind.LoadById), {NameText()}));
}

void TImageEditor::GetFileNameClick() {
    TOpenDialogRequest r;
    r.Owner = this;
    r.Filter = FKind.Filter;
    r.FileName = FileText();
    std::string path;
    // The dialog runs its own event loop; the editor may be freed meanwhile.
    QPointer<TImageEditor> self(this);
    if (!OpenDialogExecute(r, path) || !self) return;
    BmpFile->setText(FileNameToQString(path));
    LoadPreview(path);
}

void TImageEditor::BmpImgDblClick() {
    // The window keeps working while the outside editor runs; a second
    // double click then starts nothing.
    if (FOutsideRunning) return;
    const std::string editor = Trimmed(Settings().ImageEditor);
    const std::string file = FoundFile(Trimmed(FileText()));
    // An empty setting, a program that does not exist or an image file that cannot be found all
    // lead to the kind's own fallback.
    if (editor.empty() || !ImageFileExists(editor) || file.empty()) {
        NoOutsideEditor();
        return;
    }
    // The program and the file go as two words of an argument list: no
    // shell reads them, a path with blanks stays whole, and an absolute path
    // cannot pass for an option of the program.
    std::error_code ec;
    const std::filesystem::path whole = std::filesystem::absolute(file, ec);
    // If the absolute path cannot be formed, the path is passed as it was found.
    const std::string argument = ec ? file : whole.string();
    QPointer<TImageEditor> self(this);
    // Clears the flag on each way out, exceptions included, unless the editor is gone by then. The
    // guard is declared after self and so is destroyed before it, which keeps its reference valid.
    // The flag stays set during the error message and AfterOutsideEditor as well.
    struct TRunning {
        QPointer<TImageEditor>& e;
        explicit TRunning(QPointer<TImageEditor>& E) : e(E) { e->FOutsideRunning = true; }
        ~TRunning() {
            if (e) e->FOutsideRunning = false;
        }
    } running(self);
    const bool started = RunAndWait({editor, argument});
    if (!self) return;  // freed while the outside editor ran
    if (!started) {
        MessageDlg(Format("%s failed to execute", {editor}), mtError, mbOK);
        return;
    }
    AfterOutsideEditor(file);
}

// Leaves the option controls and the picture alone: the opener calls this on a newly made editor,
// where the constructor's choices still stand.
void TImageEditor::SetBlank() {
    NewResId->SetText("1");
    BmpFile->clear();
    NewName->setText(Q(NamePrefix()));
    ByName->setChecked(false);
    if (Main()) Main()->FocusEditEnd(NewName);
}

void TImageEditor::LoadRow(const QTreeWidgetItem* Row) {
    NewName->setText(Row->text(0));
    NewResId->Edit()->setText(Row->text(1));
    SetOptionLetters(QStringToAnsi(Row->text(2)));
    ByName->setChecked(Row->text(3) == "Y");
    BmpFile->setText(Row->text(4));
    const std::string file = FoundFile(QStringToFileName(Row->text(4)));
    // Cleared first because LoadPreview is skipped when the file is not found; the former row's
    // picture would otherwise stay on view.
    SetPicture(QImage());
    if (!file.empty()) LoadPreview(file);
}

// Icons and cursors.

void TThumbEditor::DeleteEntry(const void* Entry) {
    // The row's thumbnail goes with the entry, before its row.
    FDeletedImage = TResEditr::RowImageIndex(SelectedRow(MainList()));
    // The thumbnail index was read above while the row is still selected; ResDelClick deletes the
    // row after this method returns.
    TImageEditor::DeleteEntry(Entry);
    Main()->DeleteListImage(MainList(), FDeletedImage);
}

void TThumbEditor::ResDelClick() {
    TResEditr* main = Main();
    if (!main) return;
    QTreeWidget* list = MainList();
    // Holds back painting while thumbnail and row are removed one after the other, so the list is
    // not drawn with the two out of step. TEnd turns painting on again however the base step ends,
    // then repaints the window and lets pending events run.
    list->setUpdatesEnabled(false);
    struct TEnd {
        QTreeWidget* l;
        TResEditr* w;
        ~TEnd() {
            l->setUpdatesEnabled(true);
            w->repaint();
            Application().ProcessMessages();
        }
    } end{list, main};
    TImageEditor::ResDelClick();
}
