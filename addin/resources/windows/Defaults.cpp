// The Defaults dialog of the resource editor. It edits a copy of the
// settings and never touches the project; the window applies the result.
#include "Defaults.h"

#include "rtl/Ansi.h"
#include "vcl/Application.h"
#include "vcl/Controls.h"
#include "vcl/EditLimit.h"
#include "vcl/Dialogs.h"
#include "vcl/FileDialogs.h"
#include "vcl/Help.h"
#include "vcl/Placement.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <type_traits>
#include <variant>

namespace {

// StartPage of each radio button, in the order they stand.
const int StartPages[10] = {1, 2, 8, 9, 7, 10, 6, 3, 4, 5};
// Runs parallel to StartPages and StartCaptions, so an entry must move in all three at once: index
// 2 is page 8, "StHis" and "History".
const char* const StartNames[10] = {"StVer", "StStr", "StHis", "StNot", "StMsg",
                                    "StPop", "StRcd", "Stbmp", "StIco", "StCur"};
const char* const StartCaptions[10] = {"Version",     "String", "History", "Notes", "Msg Table",
                                       "Pop Up Help", "RcData", "Bitmaps", "Icons", "Cursors"};
// Runs parallel to PrefixLabels; the constructor uses one index for the name, the label and the
// help number.
const char* const PrefixNames[6] = {"StrPrx", "RCDPRX", "MSGPRX", "BmpPrx", "IcoPrx", "CurPrx"};
const char* const PrefixLabels[6] = {"String ID Prefix", "RcData ID Prefix", "Message Prefiix",
                                     "Bitmap ID Prefix", "Icon ID Prefix",   "Cursor ID  Prefiix"};

// Each line shows the name and carries its number as a uint, the type LoadFrom searches for and
// StoreTo reads back. Clearing first keeps a second LoadFrom from doubling the lines.
void FillCombo(QComboBox* c, const TNameTable& T) {
    c->clear();
    for (const auto& [name, value] : T) c->addItem(AnsiToQString(name), QVariant::fromValue(uint(value)));
    FitComboToItems(c);
}

std::string Text(const QLineEdit* e) { return QStringToAnsi(e->text()); }

}  // namespace

// Builds the pages and connects the controls but puts no settings in them. LoadFrom has to fill
// the dialog before it is shown, and StoreTo reads the controls back afterwards. Neither Ok nor
// Cancel writes a setting; they only end the dialog, so the caller decides whether StoreTo runs.
TSetDefs::TSetDefs(QWidget* Owner) : QDialog(Owner) {
    setObjectName("SetDefs");
    setWindowTitle("Default Settings");
    setWindowFlag(Qt::WindowContextHelpButtonHint);
    resize(413, 380);
    auto* root = new QVBoxLayout(this);
    PageControl1 = Named(new QTabWidget(this), "PageControl1", 31100);
    root->addWidget(PageControl1);

    auto* globals = new QWidget;
    auto* gl = new QVBoxLayout(globals);
    auto* startBox = new QGroupBox(" Starting Page", globals);
    SetHelpContextOf(startBox, 32102);
    auto* sl = new QGridLayout(startBox);
    for (int i = 0; i < 10; ++i) {
        Start[i] = Named(new QRadioButton(StartCaptions[i], startBox), StartNames[i], 32102);
        // Fills five rows down, then the second column: index 7, "Bitmaps", lands in row 2, column
        // 1, both counted from 0.
        sl->addWidget(Start[i], i % 5, i / 5);
    }
    gl->addWidget(startBox);
    auto* gf = new QFormLayout;
    Language = Named(new QComboBox, "Language", 32105);
    CharSet = Named(new QComboBox, "CharSet", 32110);
    ConstFileName = Named(new QLineEdit, "ConstFileName", 32115);
    new TEditLimit(ConstFileName, 12);
    gf->addRow("Language", Language);
    gf->addRow("Code Page", CharSet);
    gf->addRow("Const File Name", ConstFileName);
    gl->addLayout(gf);
    AutoUpdate = Named(new QCheckBox("Auto load"), "AutoUpdate", 32120);
    DefDrc = Named(new QCheckBox("Store defaults in DRC"), "DefDrc", 32125);
    Toolbar = Named(new QCheckBox("Toolbar"), "Toolbar", 32125);
    Hints = Named(new QCheckBox("Display Tooltips"), "Hints", 32135);
    for (QCheckBox* c : {AutoUpdate, DefDrc, Toolbar, Hints}) gl->addWidget(c);
    PageControl1->addTab(Named(globals, "Ts1", 32100), "&Globals");

    auto* version = new QWidget;
    auto* vf = new QFormLayout(version);
    CompName = Named(new QLineEdit, "CompName", 32205);
    CopyName = Named(new QLineEdit, "CopyName", 32210);
    TMarks = Named(new QLineEdit, "TMarks", 32215);
    FileOs = Named(new QComboBox, "FileOs", 32220);
    FileType = Named(new QComboBox, "FileType", 32225);
    vf->addRow("Company Name", CompName);
    vf->addRow("Copyright String", CopyName);
    vf->addRow("Trade Marks", TMarks);
    vf->addRow("File Op. System", FileOs);
    vf->addRow("File Type", FileType);
    NoWriteVer = Named(new QCheckBox("Don't write resource"), "NoWriteVer", 32230);
    IncVerOnLoad = Named(new QCheckBox("Increment File Version on load"), "IncVerOnLoad", 32235);
    VerToCurTime = Named(new QCheckBox("Update Date on Load"), "VerToCurTime", 32240);
    for (QCheckBox* c : {NoWriteVer, IncVerOnLoad, VerToCurTime}) vf->addRow(c);
    PageControl1->addTab(Named(version, "Ts2", 32200), "&Version");

    auto* editors = new QWidget;
    auto* ef = new QFormLayout(editors);
    for (int i = 0; i < 6; ++i) {
        // The help numbers go up in fives from 32305, so the last prefix, index 5, gets 32330.
        Prefix[i] = Named(new QLineEdit, PrefixNames[i], 32305 + 5 * i);
        new TEditLimit(Prefix[i], 10);
        QLineEdit* e = Prefix[i];
        // A typed blank becomes "_"; letters show in upper case.
        connect(e, &QLineEdit::textEdited, e, [e](const QString& t) {
            QString u = t.toUpper();
            u.replace(' ', '_');
            if (u != t) {
                // setText moves the cursor to the end, so its place is kept and put back;
                // otherwise typing in the middle of a prefix would jump. setText does not send
                // textEdited, so this handler does not call itself. "my id" becomes "MY_ID".
                const int pos = e->cursorPosition();
                e->setText(u);
                e->setCursorPosition(pos);
            }
        });
        ef->addRow(PrefixLabels[i], e);
    }
    HistAu = Named(new QLineEdit, "HistAu", 32335);
    new TEditLimit(HistAu, 20);
    ef->addRow("History Author", HistAu);
    DefImEdit = Named(new QLineEdit, "DefImEdit", 32340);
    ImageEditor = Named(new QPushButton("..."), "ImageEditor", 32340);
    auto* ie = new QHBoxLayout;
    ie->addWidget(DefImEdit);
    ie->addWidget(ImageEditor);
    ef->addRow("Graphics Editor", ie);
    ResIdInc = Named(new QSpinBox, "ResIdInc", 32345);
    // The spin box brings any value set on it into this range, so a setValue of 0 shows 1.
    ResIdInc->setRange(1, 500);
    ef->addRow("Inc. Res ID", ResIdInc);
    AutoClip = Named(new QCheckBox("Auto clip on Insert"), "AutoClip", 32350);
    ef->addRow(AutoClip);
    PageControl1->addTab(Named(editors, "Ts3", 32300), "&Editors");

    auto* comp = new QWidget;
    auto* cl = new QVBoxLayout(comp);
    CompSave = Named(new QCheckBox("Compile resources onSave"), "CompSave", 32405);
    cl->addWidget(CompSave);
    auto* typeBox = new QGroupBox(" Compiled Resource Type ", comp);
    SetHelpContextOf(typeBox, 32410);
    auto* tl = new QVBoxLayout(typeBox);
    // Adding both buttons to the group box's layout gives them the same parent, which makes them
    // exclude each other and keeps them apart from the starting page buttons.
    Res32 = Named(new QRadioButton("32 bit"), "Res32", 32410);
    Res16 = Named(new QRadioButton("16 Bit"), "Res16", 32410);
    tl->addWidget(Res32);
    tl->addWidget(Res16);
    cl->addWidget(typeBox);
    cl->addStretch();
    PageControl1->addTab(Named(comp, "Compilation", 32400), "Compilation");

    auto* buttons = new QHBoxLayout;
    // The title bar's help button, which desktops here do not show: it
    // opens the help of the focused control, so it never takes the focus.
    HelpBtn = Named(new QPushButton("&Help"), "HelpBtn");
    HelpBtn->setFocusPolicy(Qt::NoFocus);
    HelpBtn->setAutoDefault(false);
    buttons->addWidget(HelpBtn);
    buttons->addStretch();
    Ok = Named(new QPushButton("Ok"), "Ok", 31100);
    Cancel = Named(new QPushButton("&Cancel"), "Cancel", 31100);
    buttons->addWidget(Ok);
    buttons->addWidget(Cancel);
    root->addLayout(buttons);
    Ok->setDefault(true);
    // Goes through OkClick and not straight to accept, so that the const file name is checked
    // before the dialog can close.
    connect(Ok, &QPushButton::clicked, this, [this] { OkClick(); });
    connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(HelpBtn, &QPushButton::clicked, this, [this] { ShowControlHelp(focusWidget(), this); });
    // textChanged, unlike textEdited, is also sent when code changes the text, so the caption
    // follows LoadFrom as well as typing.
    connect(ConstFileName, &QLineEdit::textChanged, this,
            [this](const QString& t) { AutoUpdate->setText("Auto load " + t); });
    connect(ImageEditor, &QPushButton::clicked, this, [this] {
        TOpenDialogRequest r;
        r.Owner = this;
        r.Filter = "Executable (*.EXE)|*.EXE";
        r.FileName = Text(DefImEdit);
        std::string chosen;
        // When the file dialog gives no result, the path already in the edit stays.
        if (OpenDialogExecute(r, chosen)) DefImEdit->setText(FileNameToQString(chosen));
    });
    PlaceWindow(this, CentredFrame);
}

// F1 and the title bar's help mode: the help of the control concerned.
void TSetDefs::keyPressEvent(QKeyEvent* Event) {
    if (Event->key() == Qt::Key_F1 && Event->modifiers() == Qt::NoModifier) {
        GuardHandler(this, [&] { ShowControlHelp(focusWidget(), this); });
        return;
    }
    // Other keys must reach QDialog, which turns Escape into a cancel and Enter into a click on
    // the default button.
    QDialog::keyPressEvent(Event);
}

bool TSetDefs::event(QEvent* Event) {
    if (Event->type() == QEvent::WhatsThis) {
        // The position is in the dialog's own coordinates, as childAt expects; over a bare part of
        // the dialog the result is null.
        QWidget* at = childAt(static_cast<QHelpEvent*>(Event)->pos());
        GuardHandler(this, [&] { ShowControlHelp(at, this); });
        return true;
    }
    return QDialog::event(Event);
}

// Refuses both slashes and the wildcards, so "inc/a.rc" fails. An empty name passes, which is why
// OkClick tests for that separately.
bool TSetDefs::IsValidConstFileName(const std::string& Text) {
    return Text.find_first_of("*/?\\") == std::string::npos;
}

// Each failed check returns before accept, which leaves the dialog open with everything the user
// entered.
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

void TSetDefs::LoadFrom(const TResEditorSettings& S, const TVersionResource& Tables, bool ToolbarVisible,
                        bool HintsOn) {
    // The combo boxes need their lines before the loop below, which selects a line by looking up
    // its text or number.
    FillCombo(FileOs, Tables.OsTable);
    FillCombo(FileType, Tables.TypeTable);
    FillCombo(Language, Tables.LanguageTable);
    FillCombo(CharSet, Tables.CodePageTable);
    // The toolbar and tooltip boxes show the state passed in, not the stored one. Putting it into
    // a copy lets the loop treat them like any other field and leaves S alone.
    TResEditorSettings V = S;
    V.Toolbar = ToolbarVisible;
    V.Hints = HintsOn;
    for (const TResSettingField& F : ResSettingFields) {
        if (!F.Control) continue;
        // Finds the control by object name, also inside the tab pages. The names given in the
        // constructor must therefore match those in ResSettingFields; a name that finds nothing
        // gives null, the casts below then fail and the field is passed over.
        QWidget* w = findChild<QWidget*>(F.Control);
        auto* c = qobject_cast<QComboBox*>(w);
        // F.Member holds a pointer to a settings member, and the member's type picks the branch at
        // compile time: text goes to a combo box or edit, bool to a button, uint16_t to a combo
        // box's number, and what remains to a spin box.
        std::visit(
            [&](auto M) {
                const auto& v = V.*M;
                using T = std::remove_cvref_t<decltype(v)>;
                if constexpr (std::is_same_v<T, std::string>) {
                    // File names have their own conversion, and StoreTo must use the matching one
                    // for the same kind or a name would not come back unchanged.
                    const QString t = F.Kind == TResSettingKind::FileName ? FileNameToQString(v) : AnsiToQString(v);
                    // A text that is not in the list gives index -1, which selects nothing;
                    // StoreTo takes that as a sign to keep the stored value.
                    if (c)
                        c->setCurrentIndex(c->findText(t));
                    else if (auto* e = qobject_cast<QLineEdit*>(w))
                        e->setText(t);
                } else if constexpr (std::is_same_v<T, bool>) {
                    if (auto* b = qobject_cast<QAbstractButton*>(w)) b->setChecked(v);
                } else if constexpr (std::is_same_v<T, uint16_t>) {
                    // Looks the number up in the data FillCombo attached: 1033 selects the line
                    // carrying 1033. If several lines share a number the first is taken, and if
                    // none has it nothing is selected.
                    if (c) c->setCurrentIndex(c->findData(uint(v)));
                } else if (auto* n = qobject_cast<QSpinBox*>(w)) {
                    n->setValue(v);
                }
            },
            F.Member);
    }
    // A StartPage of 9 checks index 3, "StNot". In a new dialog a page outside the table checks no
    // button.
    for (int i = 0; i < 10; ++i) Start[i]->setChecked(StartPages[i] == S.StartPage);
    // Setting an edit to the text it already holds sends no textChanged, as with an empty name in
    // a new dialog, so the caption is also set here.
    AutoUpdate->setText(AnsiToQString("Auto Load " + S.ConstFileName));
    // Unchecking one radio button does not check its neighbour, so this one is set from the flag
    // itself. Checking it also clears "32 bit".
    Res16->setChecked(!S.Is32BitResource);
}

// The reverse of LoadFrom: it walks the same table and overwrites S in place, so settings without
// a control keep the values the caller passed in.
void TSetDefs::StoreTo(TResEditorSettings& S) const {
    for (const TResSettingField& F : ResSettingFields) {
        if (!F.Control) continue;
        const QWidget* w = findChild<const QWidget*>(F.Control);
        const auto* c = qobject_cast<const QComboBox*>(w);
        // A setting no line carries is kept as it was.
        if (c && c->currentIndex() < 0) continue;
        std::visit(
            [&](auto M) {
                auto& v = S.*M;
                using T = std::remove_cvref_t<decltype(v)>;
                if constexpr (std::is_same_v<T, std::string>) {
                    const auto* e = qobject_cast<const QLineEdit*>(w);
                    // This return leaves only the lambda; the loop goes on with the next field and
                    // this one keeps its value.
                    if (!c && !e) return;
                    const QString t = c ? c->currentText() : e->text();
                    v = F.Kind == TResSettingKind::FileName ? QStringToFileName(t) : QStringToAnsi(t);
                } else if constexpr (std::is_same_v<T, bool>) {
                    if (const auto* b = qobject_cast<const QAbstractButton*>(w)) v = b->isChecked();
                } else if constexpr (std::is_same_v<T, uint16_t>) {
                    // Reads the number back from the line's data, not from its text, so the shown
                    // name plays no part.
                    if (c) v = uint16_t(c->currentData().toUInt());
                } else if (const auto* n = qobject_cast<const QSpinBox*>(w)) {
                    v = n->value();
                }
            },
            F.Member);
    }
    // With no button checked, StartPage is left as it was.
    for (int i = 0; i < 10; ++i)
        if (Start[i]->isChecked()) S.StartPage = StartPages[i];
    // The name is stored from the shown text. With no line selected that text would be empty, so
    // the test keeps the earlier name.
    if (Language->currentIndex() >= 0) S.DefaultLanguageName = QStringToAnsi(Language->currentText());
}
