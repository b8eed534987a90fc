// The Defaults dialog of the resource editor. It edits a copy of the
// settings and never touches the project; the window applies the result.
#include "resources/Defaults.h"

#include "rtl/Ansi.h"
#include "vcl/Controls.h"
#include "vcl/EditLimit.h"
#include "vcl/Dialogs.h"
#include "vcl/FileDialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// StartPage of each radio button, in the order they stand.
const int StartPages[10] = {1, 2, 8, 9, 7, 10, 6, 3, 4, 5};
// These arrays run parallel with StartPages: index 3 ties the button StNot, captioned Notes, to
// page 9. Reordering one array alone would make a button store another button's page.
const char* const StartNames[10] = {"StVer", "StStr", "StHis", "StNot", "StMsg", "StPop", "StRcd", "Stbmp", "StIco", "StCur"};
const char* const StartCaptions[10] = {"Version", "String", "History", "Notes", "Msg Table", "Pop Up Help", "RcData", "Bitmaps", "Icons", "Cursors"};
// Both prefix arrays, the Prefix edits and the pointer arrays in LoadFrom and StoreTo share one
// order, from string to cursor. A change in one must be made in the rest, or a prefix lands in the
// wrong setting.
const char* const PrefixNames[6] = {"StrPrx", "RCDPRX", "MSGPRX", "BmpPrx", "IcoPrx", "CurPrx"};
const char* const PrefixLabels[6] = {"String ID Prefix", "RcData ID Prefix", "Message Prefiix", "Bitmap ID Prefix", "Icon ID Prefix", "Cursor ID  Prefiix"};

// Clears first, so LoadFrom can run again without doubling the lines. The number is stored as uint
// beside each name, the form LoadFrom searches for with findData and StoreTo reads back with
// toUInt.
void FillCombo(QComboBox* c, const TNameTable& T) {
    c->clear();
    for (const auto& [name, value] : T) c->addItem(AnsiToQString(name), QVariant::fromValue(uint(value)));
}

std::string Text(const QLineEdit* e) { return QStringToAnsi(e->text()); }

}  // namespace

// Builds the controls and their connections only. The combo boxes stay empty and the fields hold
// no settings until LoadFrom runs, so the caller must load before showing the dialog and call
// StoreTo after it was accepted.
TSetDefs::TSetDefs(QWidget* Owner) : QDialog(Owner) {
    setObjectName("SetDefs");
    setWindowTitle("Default Settings");
    resize(413, 380);
    auto* root = new QVBoxLayout(this);
    PageControl1 = Named(new QTabWidget(this), "PageControl1");
    root->addWidget(PageControl1);

    auto* globals = new QWidget;
    auto* gl = new QVBoxLayout(globals);
    auto* startBox = new QGroupBox(" Starting Page", globals);
    auto* sl = new QGridLayout(startBox);
    for (int i = 0; i < 10; ++i) {
        // The ten buttons share startBox as parent, which makes Qt treat them as one exclusive
        // group; StoreTo relies on finding at most one of them checked.
        Start[i] = Named(new QRadioButton(StartCaptions[i], startBox), StartNames[i]);
        // Five rows fill downwards before the second column starts: index 7, Bitmaps, lands in row
        // 2 of column 1, counting from 0.
        sl->addWidget(Start[i], i % 5, i / 5);
    }
    gl->addWidget(startBox);
    auto* gf = new QFormLayout;
    Language = Named(new QComboBox, "Language");
    CharSet = Named(new QComboBox, "CharSet");
    ConstFileName = Named(new QLineEdit, "ConstFileName");
    new TEditLimit(ConstFileName, 12);
    gf->addRow("Language", Language);
    gf->addRow("Code Page", CharSet);
    gf->addRow("Const File Name", ConstFileName);
    gl->addLayout(gf);
    AutoUpdate = Named(new QCheckBox("Auto load"), "AutoUpdate");
    DefDrc = Named(new QCheckBox("Store defaults in DRC"), "DefDrc");
    Toolbar = Named(new QCheckBox("Toolbar"), "Toolbar");
    Hints = Named(new QCheckBox("Display Tooltips"), "Hints");
    for (QCheckBox* c : {AutoUpdate, DefDrc, Toolbar, Hints}) gl->addWidget(c);
    PageControl1->addTab(Named(globals, "Ts1"), "&Globals");

    auto* version = new QWidget;
    auto* vf = new QFormLayout(version);
    CompName = Named(new QLineEdit, "CompName");
    CopyName = Named(new QLineEdit, "CopyName");
    TMarks = Named(new QLineEdit, "TMarks");
    FileOs = Named(new QComboBox, "FileOs");
    FileType = Named(new QComboBox, "FileType");
    vf->addRow("Company Name", CompName);
    vf->addRow("Copyright String", CopyName);
    vf->addRow("Trade Marks", TMarks);
    vf->addRow("File Op. System", FileOs);
    vf->addRow("File Type", FileType);
    NoWriteVer = Named(new QCheckBox("Don't write resource"), "NoWriteVer");
    IncVerOnLoad = Named(new QCheckBox("Increment File Version on load"), "IncVerOnLoad");
    VerToCurTime = Named(new QCheckBox("Update Date on Load"), "VerToCurTime");
    for (QCheckBox* c : {NoWriteVer, IncVerOnLoad, VerToCurTime}) vf->addRow(c);
    PageControl1->addTab(Named(version, "Ts2"), "&Version");

    auto* editors = new QWidget;
    auto* ef = new QFormLayout(editors);
    for (int i = 0; i < 6; ++i) {
        Prefix[i] = Named(new QLineEdit, PrefixNames[i]);
        new TEditLimit(Prefix[i], 10);
        QLineEdit* e = Prefix[i];
        // A typed blank becomes "_"; letters show in upper case.
        connect(e, &QLineEdit::textEdited, e, [e](const QString& t) {
            // Works on the whole text after the edit, so pasted text is converted too: "ab c"
            // becomes "AB_C". textEdited fires for user input only, so the prefixes LoadFrom sets
            // appear as stored and the setText below does not start this handler again.
            QString u = t.toUpper();
            u.replace(' ', '_');
            if (u != t) {
                // setText would leave the cursor at the end, which disturbs typing in the middle
                // of a prefix, so the position is saved and put back.
                const int pos = e->cursorPosition();
                e->setText(u);
                e->setCursorPosition(pos);
            }
        });
        ef->addRow(PrefixLabels[i], e);
    }
    HistAu = Named(new QLineEdit, "HistAu");
    new TEditLimit(HistAu, 20);
    ef->addRow("History Author", HistAu);
    DefImEdit = Named(new QLineEdit, "DefImEdit");
    ImageEditor = Named(new QPushButton("..."), "ImageEditor");
    auto* ie = new QHBoxLayout;
    ie->addWidget(DefImEdit);
    ie->addWidget(ImageEditor);
    ef->addRow("Graphics Editor", ie);
    ResIdInc = Named(new QSpinBox, "ResIdInc");
    // The range also applies to values set by code: LoadFrom's setValue turns a stored 0 into 1
    // and 600 into 500, and StoreTo then writes that number.
    ResIdInc->setRange(1, 500);
    ef->addRow("Inc. Res ID", ResIdInc);
    AutoClip = Named(new QCheckBox("Auto clip on Insert"), "AutoClip");
    ef->addRow(AutoClip);
    PageControl1->addTab(Named(editors, "Ts3"), "&Editors");

    auto* comp = new QWidget;
    auto* cl = new QVBoxLayout(comp);
    CompSave = Named(new QCheckBox("Compile resources onSave"), "CompSave");
    cl->addWidget(CompSave);
    auto* typeBox = new QGroupBox(" Compiled Resource Type ", comp);
    auto* tl = new QVBoxLayout(typeBox);
    Res32 = Named(new QRadioButton("32 bit"), "Res32");
    Res16 = Named(new QRadioButton("16 Bit"), "Res16");
    tl->addWidget(Res32);
    tl->addWidget(Res16);
    cl->addWidget(typeBox);
    cl->addStretch();
    PageControl1->addTab(Named(comp, "Compilation"), "Compilation");

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    Ok = Named(new QPushButton("Ok"), "Ok");
    Cancel = Named(new QPushButton("&Cancel"), "Cancel");
    buttons->addWidget(Ok);
    buttons->addWidget(Cancel);
    root->addLayout(buttons);
    Ok->setDefault(true);
    connect(Ok, &QPushButton::clicked, this, [this] { OkClick(); });
    connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ConstFileName, &QLineEdit::textChanged, this,
            [this](const QString& t) { AutoUpdate->setText("Auto load " + t); });
    connect(ImageEditor, &QPushButton::clicked, this, [this] {
        TOpenDialogRequest r;
        r.Owner = this;
        r.Filter = "Executable (*.EXE)|*.EXE";
        r.FileName = Text(DefImEdit);
        std::string chosen;
        if (OpenDialogExecute(r, chosen)) DefImEdit->setText(FileNameToQString(chosen));
    });
}

// Rejects wildcards and both slashes, so "CONST.INC" passes while "INC/CONST.INC" fails. An empty
// text passes here, which is why OkClick tests for it first.
bool TSetDefs::IsValidConstFileName(const std::string& Text) {
    return Text.find_first_of("*/?\\") == std::string::npos;
}

// Each failed check shows its message and returns without calling accept, so the dialog stays open
// with everything typed so far. Only the constant file name is checked.
void TSetDefs::OkClick() {
    const std::string name = Text(ConstFileName);
    if (name.empty()) {
        MessageBox(this, "Const file name may not be blank", KindCaption(mtError), mtError, mbOK);
        return;
    }
    if (!IsValidConstFileName(name)) {
        MessageBox(this, "Const file name contains invalid characters", KindCaption(mtError), mtError, mbOK);
        return;
    }
    accept();
}

// Toolbar and tooltip states come from the two flags, not from S, while StoreTo writes them into
// S.
void TSetDefs::LoadFrom(const TResEditorSettings& S, const TVersionResource& Tables, bool ToolbarVisible,
                        bool HintsOn) {
    // The lists must be filled before a line is selected, since FillCombo clears them and the
    // searches below need the items.
    FillCombo(FileOs, Tables.OsTable);
    FillCombo(FileType, Tables.TypeTable);
    FillCombo(Language, Tables.LanguageTable);
    FillCombo(CharSet, Tables.CodePageTable);
    // A value missing from its table gives index -1 and an empty selection, which StoreTo takes as
    // a sign to keep the old setting. The system and file type are matched by their text, exactly
    // and with case; language and code page by number.
    FileOs->setCurrentIndex(FileOs->findText(AnsiToQString(S.FileOs)));
    FileType->setCurrentIndex(FileType->findText(AnsiToQString(S.FileType)));
    Language->setCurrentIndex(Language->findData(uint(S.Language)));
    CharSet->setCurrentIndex(CharSet->findData(uint(S.CharSet)));
    // When StartPage matches no entry, no button of a new dialog is checked, and StoreTo then
    // leaves StartPage unchanged.
    for (int i = 0; i < 10; ++i) Start[i]->setChecked(StartPages[i] == S.StartPage);
    ConstFileName->setText(AnsiToQString(S.ConstFileName));
    // textChanged fires only when the text differs from before, so the caption is also set here
    // and does not depend on that signal.
    AutoUpdate->setText(AnsiToQString("Auto Load " + S.ConstFileName));
    AutoUpdate->setChecked(S.AutoUpdate);
    DefDrc->setChecked(S.DefaultsInDrc);
    Toolbar->setChecked(ToolbarVisible);
    Hints->setChecked(HintsOn);
    CompName->setText(AnsiToQString(S.CompName));
    CopyName->setText(AnsiToQString(S.CopName));
    TMarks->setText(AnsiToQString(S.TradeMarks));
    NoWriteVer->setChecked(S.NoVerResource);
    IncVerOnLoad->setChecked(S.IncVerOnLoad);
    VerToCurTime->setChecked(S.SetVerToCurTime);
    const std::string* prefixes[6] = {&S.StringPrefix, &S.RcDataPrefix, &S.MsgPrefix, &S.BitmapPrefix, &S.IconPrefix, &S.CursorPrefix};
    for (int i = 0; i < 6; ++i) Prefix[i]->setText(AnsiToQString(*prefixes[i]));
    HistAu->setText(AnsiToQString(S.HistoryAuthor));
    DefImEdit->setText(FileNameToQString(S.ImageEditor));
    ResIdInc->setValue(S.BumpResId);
    AutoClip->setChecked(S.AutoClip);
    CompSave->setChecked(S.CompOnSave);
    Res32->setChecked(S.Is32BitResource);
    Res16->setChecked(!S.Is32BitResource);
}

// Writes into settings that already hold the values loaded before: combo boxes without a selection
// are skipped, so a fresh S would keep its own defaults there. Nothing is validated here; OkClick
// has checked the file name before the dialog was accepted.
void TSetDefs::StoreTo(TResEditorSettings& S) const {
    S.Hints = Hints->isChecked();
    S.Toolbar = Toolbar->isChecked();
    for (int i = 0; i < 10; ++i)
        if (Start[i]->isChecked()) S.StartPage = StartPages[i];
    S.CompOnSave = CompSave->isChecked();
    S.CompName = Text(CompName);
    S.CopName = Text(CopyName);
    S.TradeMarks = Text(TMarks);
    // A setting no line carries is kept as it was.
    if (Language->currentIndex() >= 0) {
        S.Language = uint16_t(Language->currentData().toUInt());
        S.DefaultLanguageName = QStringToAnsi(Language->currentText());
    }
    if (CharSet->currentIndex() >= 0) S.CharSet = uint16_t(CharSet->currentData().toUInt());
    if (FileOs->currentIndex() >= 0) S.FileOs = QStringToAnsi(FileOs->currentText());
    if (FileType->currentIndex() >= 0) S.FileType = QStringToAnsi(FileType->currentText());
    std::string* prefixes[6] = {&S.StringPrefix, &S.RcDataPrefix, &S.MsgPrefix, &S.BitmapPrefix, &S.IconPrefix, &S.CursorPrefix};
    for (int i = 0; i < 6; ++i) *prefixes[i] = Text(Prefix[i]);
    S.BumpResId = ResIdInc->value();
    S.HistoryAuthor = Text(HistAu);
    S.IncVerOnLoad = IncVerOnLoad->isChecked();
    S.SetVerToCurTime = VerToCurTime->isChecked();
    S.AutoClip = AutoClip->isChecked();
    S.AutoUpdate = AutoUpdate->isChecked();
    S.ImageEditor = QStringToFileName(DefImEdit->text());
    S.NoVerResource = NoWriteVer->isChecked();
    S.DefaultsInDrc = DefDrc->isChecked();
    S.Is32BitResource = Res32->isChecked();
    S.ConstFileName = Text(ConstFileName);
}
