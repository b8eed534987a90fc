// The default message service and the two ways of calling it. Texts are
// code page 1252 and turn into Qt strings only here, at the box.
#include "vcl/Dialogs.h"

#include "rtl/Ansi.h"

#include <QApplication>
#include <QGuiApplication>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <cstdio>

namespace {

// Maps each known bit to its Qt button, so mbYesNo (1 | 2 = 3) gives Yes and No. A set with no
// known bit gives OK, because a modal box needs a button that ends it. Show also uses this to turn
// a single default button into its Qt value.
QMessageBox::StandardButtons ToQt(TMsgDlgButtons b) {
    QMessageBox::StandardButtons r;
    if (b & mbYes) r |= QMessageBox::Yes;
    if (b & mbNo) r |= QMessageBox::No;
    if (b & mbOK) r |= QMessageBox::Ok;
    if (b & mbCancel) r |= QMessageBox::Cancel;
    if (b & mbAbort) r |= QMessageBox::Abort;
    if (b & mbRetry) r |= QMessageBox::Retry;
    if (b & mbIgnore) r |= QMessageBox::Ignore;
    if (b & mbAll) r |= QMessageBox::YesToAll;
    if (b & mbHelp) r |= QMessageBox::Help;
    return r ? r : QMessageBox::Ok;
}

// Any code without a case here, Help among them, counts as mrCancel, so a caller never gets mrNone
// from a box that was shown.
TModalResult FromQt(int b) {
    switch (b) {
    case QMessageBox::Yes:
        return mrYes;
    case QMessageBox::No:
        return mrNo;
    case QMessageBox::Ok:
        return mrOk;
    case QMessageBox::Cancel:
        return mrCancel;
    case QMessageBox::Abort:
        return mrAbort;
    case QMessageBox::Retry:
        return mrRetry;
    case QMessageBox::Ignore:
        return mrIgnore;
    case QMessageBox::YesToAll:
        return mrAll;
    default:
        return mrCancel;
    }
}

// Expects exactly one button. A set such as mbYesNo (3) matches no case and gives mrNone, as
// mbHelp does; DefaultButton relies on that to turn down a named default that has no single
// result.
TModalResult ResultOf(TMsgDlgButtons b) {
    switch (b) {
    case mbYes:
        return mrYes;
    case mbNo:
        return mrNo;
    case mbOK:
        return mrOk;
    case mbCancel:
        return mrCancel;
    case mbAbort:
        return mrAbort;
    case mbRetry:
        return mrRetry;
    case mbIgnore:
        return mrIgnore;
    case mbAll:
        return mrAll;
    default:
        return mrNone;
    }
}

// The button Enter would press: the one the request names, else the first
// of OK, Yes, No, Cancel offered.
TModalResult DefaultButton(const TMessageRequest& r) {
    const TMsgDlgButtons b = r.Buttons;
    // The named default counts only if the box offers it: mbNo (2) in mbYesNo (3) gives mrNo,
    // while mbOK (4) there is passed over and the search below gives mrYes.
    if ((r.DefaultButton & b) && ResultOf(r.DefaultButton) != mrNone) return ResultOf(r.DefaultButton);
    if (b & mbOK) return mrOk;
    if (b & mbYes) return mrYes;
    if (b & mbNo) return mrNo;
    if (b & mbCancel) return mrCancel;
    return mrOk;
}

class TDefaultMessageService final : public TMessageService {
  public:
    TModalResult Show(const TMessageRequest& r) override {
        // Tested before any widget is made, since widgets cannot exist without an application
        // object. The text goes to standard error as its stored bytes, unconverted.
        if (!qApp || QGuiApplication::platformName() == QLatin1String("offscreen")) {
            std::fprintf(stderr, "[%s] %s\n", r.Caption.c_str(), r.Text.c_str());
            return DefaultButton(r);
        }
        QMessageBox::Icon icon = QMessageBox::Information;
        switch (r.Kind) {
        case mtWarning:
            icon = QMessageBox::Warning;
            break;
        case mtError:
            icon = QMessageBox::Critical;
            break;
        case mtInformation:
            icon = QMessageBox::Information;
            break;
        case mtConfirmation:
            icon = QMessageBox::Question;
            break;
        }
        QMessageBox box(icon, AnsiToQString(r.Caption), AnsiToQString(r.Text), ToQt(r.Buttons), r.Owner);
        // With DefaultButton 0 the choice stays with Qt. The test also keeps the OK that ToQt
        // gives for an empty set from being taken as a request.
        if (r.DefaultButton & r.Buttons) {
            // The chosen button also takes the focus, so it is first in the tab order.
            auto* d =
                qobject_cast<QPushButton*>(box.button(QMessageBox::StandardButton(ToQt(r.DefaultButton).toInt())));
            box.setDefaultButton(d);
            if (d) d->setFocus();
        }
        // The box sizes itself for its text; a short text would leave its
        // title cut in the title bar.
        if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
            // A spacer of no height in a new last row, across all columns, sets a minimum width.
            // The margins come off because the layout adds them again: for a title of 300 and
            // margins of 9 and 9 the spacer is 282 wide. The grid owns the spacer.
            const QMargins m = grid->contentsMargins();
            grid->addItem(new QSpacerItem(TitleBarWidth(&box) - m.left() - m.right(), 0), grid->rowCount(), 0, 1,
                          grid->columnCount());
        }
        // Must come before exec, which returns only once the box is answered.
        if (r.Beep) QApplication::beep();
        return FromQt(box.exec());
    }
};

TDefaultMessageService gDefault;
// Null means gDefault is in charge. The address of gDefault is never handed out, so callers can
// save and put back the null.
TMessageService* gService = nullptr;

}  // namespace

// The service is not owned: it must live until another one, or null, takes its place.
TMessageService* SetMessageService(TMessageService* Service) {
    TMessageService* old = gService;
    gService = Service;
    return old;
}

TModalResult ShowMessageBox(const TMessageRequest& Request) { return (gService ? gService : &gDefault)->Show(Request); }

// Leaves DefaultButton at 0, so offscreen a plain mbYesNo question is answered mrYes by the order
// in DefaultButton.
TModalResult MessageBox(QWidget* Owner, const std::string& Text, const std::string& Caption, TMsgDlgType Kind,
                        TMsgDlgButtons Buttons) {
    TMessageRequest r;
    r.Owner = Owner;
    r.Text = Text;
    r.Caption = Caption;
    r.Kind = Kind;
    r.Buttons = Buttons;
    return (gService ? gService : &gDefault)->Show(r);
}

// Reads the window's own title and font, so set both first. A title 120 pixels wide in a font 16
// high needs 120 + 8 * 16 = 248.
int TitleBarWidth(const QWidget* Window) {
    QFont bold = Window->font();
    bold.setBold(true);
    const QFontMetrics fm(bold);
    // The icon, three buttons and their padding take about eight lines' height.
    return fm.horizontalAdvance(Window->windowTitle()) + 8 * fm.height();
}

std::string KindCaption(TMsgDlgType Kind) {
    switch (Kind) {
    case mtWarning:
        return "Warning";
    case mtError:
        return "Error";
    case mtInformation:
        return "Information";
    case mtConfirmation:
        return "Confirm";
    }
    return {};
}

TModalResult MessageDlg(const std::string& Text, TMsgDlgType Kind, TMsgDlgButtons Buttons, int HelpContext) {
    TMessageRequest r;
    // Null both without an application and when none of its windows is active; the box then has no
    // owner.
    r.Owner = qApp ? QApplication::activeWindow() : nullptr;
    r.Text = Text;
    r.Caption = KindCaption(Kind);
    r.Kind = Kind;
    r.Buttons = Buttons;
    r.HelpContext = HelpContext;
    return (gService ? gService : &gDefault)->Show(r);
}

// Builds the font afresh from what QFontInfo resolved, so the result names the face in use rather
// than the one asked for.
QFont ShownFont(const QFont& Asked) {
    const QFontInfo shown(Asked);
    QFont f(shown.family());
    f.setStyleName(shown.styleName());
    f.setPointSizeF(shown.pointSizeF());
    f.setWeight(QFont::Weight(shown.weight()));
    f.setItalic(shown.italic());
    f.setFixedPitch(shown.fixedPitch());
    return f;
}

bool ChooseFixedFont(QFont& Font, QWidget* Parent) {
    bool ok = false;
    const QFont shown = ShownFont(Font);
    // Offered the fixed-pitch faces, unless the face shown is not one of
    // them: the dialog would then start on another face and style.
    const QFontDialog::FontDialogOptions only =
        QFontDatabase::isFixedPitch(shown.family()) ? QFontDialog::MonospacedFonts : QFontDialog::FontDialogOptions();
    const QFont chosen = QFontDialog::getFont(&ok, shown, Parent, QString(), only);
    // Font changes only on OK; a cancelled dialog leaves the caller's font as it was, not even
    // replaced by the shown one.
    if (ok) Font = chosen;
    return ok;
}
