// Help requests, the help keys of a form, and the default viewer: the
// desktop's opener, started from an argument list and watched for its end
// without waiting, so that a missing viewer is told rather than lost.
#include "vcl/Help.h"

#include "rtl/Ansi.h"
#include "rtl/SysUtils.h"
#include "vcl/Application.h"
#include "vcl/Controls.h"
#include "vcl/Dialogs.h"
#include "winapi/Process.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QSocketNotifier>
#include <QWidget>

#include <memory>

namespace {

THelpService& Service() {
    static THelpService service;
    return service;
}

const char* const kOpener = "xdg-open";

std::string ShownName(const QString& File) { return QStringToAnsi(File); }

// F1 and the help mode of one form; a child of the form, so it goes with it.
class TFormHelp : public QObject {
  public:
    explicit TFormHelp(QWidget* Form) : QObject(Form), FForm(Form) {}

    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Watched != FForm) return false;
        switch (Event->type()) {
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(Event);
            if (key->key() != Qt::Key_F1 || key->modifiers() != Qt::NoModifier) return false;
            GuardHandler(FForm, [&] { ShowControlHelp(FForm->focusWidget(), FForm); });
            return true;
        }
        case QEvent::QueryWhatsThis:
            // The help mode's cursor: every control of the form answers.
            Event->accept();
            return true;
        case QEvent::WhatsThis: {
            QWidget* at = FForm->childAt(static_cast<QHelpEvent*>(Event)->pos());
            GuardHandler(FForm, [&] { ShowControlHelp(at ? at : FForm, FForm); });
            return true;
        }
        default:
            return false;
        }
    }

  private:
    QWidget* FForm;
};

}  // namespace

void SetHelpService(THelpService S) { Service() = std::move(S); }

void HelpContext(int Context) {
    const std::string file = Application().HelpFile();
    if (file.empty()) {
        MessageDlg("No help file is set, so there is no help to show.", mtInformation);
        return;
    }
    if (Service())
        Service()(file, Context);
    else
        OpenHelpFile(file, Context);
}

void OpenHelpFile(const std::string& HelpFile, int) {
    const QFileInfo info(FileNameToQString(HelpFile));
    // An absolute path: a name that starts with "-" must not read as an
    // option of the opener.
    const QString path = info.absoluteFilePath();
    if (!info.isFile()) {
        MessageDlg(Format("Cannot find the help file %s.", {ShownName(path)}), mtError);
        return;
    }
    auto child = std::make_shared<TChildProcess>();
    if (!child->Start({kOpener, QStringToFileName(path)})) {
        MessageDlg(Format("Cannot show the help file %s: no help viewer was found (%s).",
                          {ShownName(path), Utf8ToAnsi(child->Error())}),
                   mtError);
        return;
    }
    // The opener hands the file to a viewer and ends; its failure (no
    // viewer for the file's type) comes later, so it is watched without
    // waiting. Without an event loop no one could be told: its reaper
    // collects it.
    if (!QCoreApplication::instance()) return;
    auto* ended = new QSocketNotifier(child->DoneFd(), QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(ended, &QSocketNotifier::activated, ended, [ended, child, path] {
        ended->setEnabled(false);
        ended->deleteLater();
        Guarded([&] {
            const int code = child->Wait();
            if (code != 0)
                MessageDlg(Format("The help viewer could not show the help file %s (%s ended with code %d).",
                                  {ShownName(path), std::string(kOpener), code}),
                           mtError);
        });
    });
}

void ShowControlHelp(QWidget* Control, const QWidget* Form) {
    for (QWidget* w = Control; w; w = w == Form ? nullptr : w->parentWidget())
        if (const int context = HelpContextOf(w)) {
            HelpContext(context);
            return;
        }
}

void InstallFormHelp(QWidget* Form) { Form->installEventFilter(new TFormHelp(Form)); }
