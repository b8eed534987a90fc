// The language picker and the default-button message box; see SelLang.h.
#include "SelLang.h"

#include "ReseScrn.h"
#include "rtl/Ansi.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

// Lets the user pick one language from a sorted list, and shows message boxes with a set default
// button. FillLanguages must run before the dialog is executed, and Chosen is read afterwards
// while the dialog still exists. Chosen sees only the selection, not how the dialog ended, so the
// caller checks the result of exec as well. Both short box functions go through DefaultButtonDlg,
// which packs its arguments into one request for ShowMessageBox.
TSelLang::TSelLang(QWidget* Owner) : QDialog(Owner) {
    setObjectName("SelLang");
    setProperty("windowClass", QString::fromLatin1("TSelLang"));
    setWindowTitle("Message Table Available Langauges");
    resize(432, 296);
    auto* root = new QVBoxLayout(this);
    Msg = new QLabel(this);
    Msg->setObjectName("Msg");
    LangList = new QListWidget(this);
    LangList->setObjectName("LangList");
    root->addWidget(Msg);
    root->addWidget(LangList, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnOk = new QPushButton("&Ok", this);
    btnOk->setObjectName("btnOk");
    btnOk->setDefault(true);
    btnCancel = new QPushButton("&Cancel", this);
    btnCancel->setObjectName("btnCancel");
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    root->addLayout(buttons);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(LangList, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
}

void TSelLang::FillLanguages(const TNameTable& Languages) {
    std::vector<std::pair<std::string, uint32_t>> sorted(Languages.begin(), Languages.end());
    // Stable, so names that differ only in case keep the table's order.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return AnsiCompareText(a.first, b.first) < 0; });
    LangList->clear();
    for (const auto& [name, id] : sorted) {
        auto* item = new QListWidgetItem(AnsiToQString(name), LangList);
        item->setData(Qt::UserRole, uint(id));
    }
}

bool TSelLang::Chosen(std::string& Name, uint16_t& Language) const {
    QListWidgetItem* item = LangList->currentItem();
    // An item can be current without being selected, so both are tested; on false, Name and
    // Language stay untouched.
    if (!item || !item->isSelected()) return false;
    Name = QStringToAnsi(item->text());
    Language = uint16_t(item->data(Qt::UserRole).toUInt());
    return true;
}

void TSelLang::showEvent(QShowEvent* Event) {
    if (TResEditr* w = ResourceEditorInstance()) setWindowIcon(w->windowIcon());
    // With 1920x1040 available at the origin and a 432x296 dialog, this is (959, 519) - (215, 147)
    // = (744, 372).
    if (QScreen* s = QGuiApplication::primaryScreen()) move(s->availableGeometry().center() - rect().center());
    QDialog::showEvent(Event);
}

TModalResult DefaultButtonDlg(const std::optional<std::string>& Caption, const std::string& Msg, TMsgDlgType DlgType,
                              TMsgDlgButtons Buttons, TMsgDlgBtn DefaultButton, bool Beep) {
    TMessageRequest r;
    r.Owner = qApp ? QApplication::activeWindow() : nullptr;
    r.Text = Msg;
    // Only a missing Caption falls back to the kind's; an empty one is kept.
    r.Caption = Caption ? *Caption : KindCaption(DlgType);
    r.Kind = DlgType;
    r.Buttons = Buttons;
    r.HelpContext = 0;
    r.DefaultButton = DefaultButton;
    r.Beep = Beep;
    return ShowMessageBox(r);
}

TModalResult FirstButtonDlg(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons) {
    // The order here decides, not the bit values: Yes, No and Cancel together give mbYes. If no
    // listed button is set, first stays 0.
    static const TMsgDlgBtn Order[] = {mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbHelp};
    TMsgDlgBtn first = TMsgDlgBtn(0);
    for (TMsgDlgBtn b : Order)
        if (Buttons & b) {
            first = b;
            break;
        }
    return DefaultButtonDlg(std::nullopt, Msg, DlgType, Buttons, first, true);
}

// The caller's default replaces the search: mbNo with mbYesNoCancel stays No, where FirstButtonDlg
// would take Yes.
TModalResult ChosenButtonDlg(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                             TMsgDlgBtn DefaultButton) {
    return DefaultButtonDlg(std::nullopt, Msg, DlgType, Buttons, DefaultButton, true);
}
