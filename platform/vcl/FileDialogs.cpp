// The default open and save dialogs over QFileDialog, and the filter
// translation.
//
// The dialogs are always Qt's own: its file list matches the patterns
// without regard to case, so each filter keeps the patterns as written and
// the combo box shows the filter's name as written. The save dialog adds the
// default extension to a typed name before it accepts it, and asks before
// replacing a file under the name that will be written, through the message
// service.
#include "vcl/FileDialogs.h"

#include "rtl/Ansi.h"
#include "vcl/Dialogs.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>

namespace {

// A filter's patterns as QFileDialog reads them: no parentheses inside, as
// they end the list ("(*.DRC)" is taken as "*.DRC").
QString QtPattern(QString pattern) {
    pattern.remove(QLatin1Char('('));
    pattern.remove(QLatin1Char(')'));
    return pattern.trimmed();
}

// The filter names as the combo box shows them (see HideNameFilterDetails).
QStringList FilterNames(const std::string& Filter) {
    QStringList out;
    const QStringList parts = AnsiToQString(Filter).split(QLatin1Char('|'));
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) out << parts[i].simplified();
    return out;
}

// Filters, case-blind matching and the starting file, shared by both
// dialogs.
void SetUpDialog(QFileDialog& dlg, const std::string& Filter, const std::string& FileName) {
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    dlg.setOption(QFileDialog::HideNameFilterDetails);
    dlg.setFilter(dlg.filter() & ~QDir::CaseSensitive);
    const QStringList filters = QtNameFilters(Filter);
    if (!filters.isEmpty()) dlg.setNameFilters(filters);
    if (FileName.empty()) return;
    const QFileInfo fi(FileNameToQString(FileName));
    if (fi.isDir()) {
        dlg.setDirectory(fi.absoluteFilePath());
    } else {
        dlg.setDirectory(fi.absolutePath());
        dlg.selectFile(fi.fileName());
    }
}

class TDefaultOpenDialog final : public TOpenDialogService {
  public:
    bool Execute(const TOpenDialogRequest& r, std::string& FileName) override {
        // Under a platform without a screen no one could choose a file.
        if (QGuiApplication::platformName() == QLatin1String("offscreen")) return false;
        QFileDialog dlg(r.Owner, r.Title.empty() ? QStringLiteral("Open") : AnsiToQString(r.Title));
        dlg.setFileMode(QFileDialog::ExistingFile);
        dlg.setAcceptMode(QFileDialog::AcceptOpen);
        if (!r.DefaultExt.empty()) dlg.setDefaultSuffix(FileNameToQString(r.DefaultExt));
        SetUpDialog(dlg, r.Filter, r.FileName);
        if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return false;
        FileName = QStringToFileName(dlg.selectedFiles().first());
        return true;
    }
};

TDefaultOpenDialog gDefault;
TOpenDialogService* gService = nullptr;

}  // namespace

QStringList QtNameFilters(const std::string& Filter) {
    QStringList out;
    const QStringList parts = AnsiToQString(Filter).split(QLatin1Char('|'));
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (const QString& p : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts))
            if (const QString q = QtPattern(p); !q.isEmpty()) patterns << q;
        out << parts[i].simplified() + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return out;
}

TOpenDialogService* SetOpenDialogService(TOpenDialogService* Service) {
    TOpenDialogService* old = gService;
    gService = Service;
    return old;
}

bool OpenDialogExecute(const TOpenDialogRequest& Request, std::string& FileName) {
    return (gService ? gService : &gDefault)->Execute(Request, FileName);
}

namespace {

class TSaveFileDialog final : public QFileDialog {
  public:
    explicit TSaveFileDialog(const TSaveDialogRequest& r)
        : QFileDialog(r.Owner, r.Title.empty() ? QStringLiteral("Save As") : AnsiToQString(r.Title)),
          FPrompt(r.OverwritePrompt), FNames(FilterNames(r.Filter)) {
        setFileMode(QFileDialog::AnyFile);
        setAcceptMode(QFileDialog::AcceptSave);
        // The question is ours, asked for the name with its extension.
        setOption(QFileDialog::DontConfirmOverwrite);
        if (!r.DefaultExt.empty()) setDefaultSuffix(FileNameToQString(r.DefaultExt));
        SetUpDialog(*this, r.Filter, r.FileName);
        if (r.FilterIndex >= 1 && r.FilterIndex <= FNames.size()) selectNameFilter(nameFilters()[r.FilterIndex - 1]);
    }

    // 1-based, 0 when none is chosen.
    int FilterIndex() const { return int(FNames.indexOf(selectedNameFilter())) + 1; }

    void accept() override {
        // selectedFiles() carries the default extension already.
        const QStringList files = selectedFiles();
        if (FPrompt && files.size() == 1) {
            const QFileInfo info(files.first());
            if (info.exists() && !info.isDir()) {
                TMessageRequest q;
                q.Owner = this;
                q.Text =
                    QStringToAnsi(info.fileName() + QStringLiteral(" already exists.\nDo you want to replace it?"));
                q.Caption = QStringToAnsi(windowTitle());
                q.Kind = mtWarning;
                q.Buttons = mbYesNo;
                q.DefaultButton = mbNo;
                if (ShowMessageBox(q) != mrYes) return;
            }
        }
        QFileDialog::accept();
    }

  private:
    bool FPrompt;
    QStringList FNames;
};

class TDefaultSaveDialog final : public TSaveDialogService {
  public:
    bool Execute(TSaveDialogRequest& r) override {
        if (QGuiApplication::platformName() == QLatin1String("offscreen")) return false;
        TSaveFileDialog dlg(r);
        if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return false;
        r.FileName = QStringToFileName(dlg.selectedFiles().first());
        r.FilterIndex = dlg.FilterIndex();
        return true;
    }
};

TDefaultSaveDialog gDefaultSave;
TSaveDialogService* gSaveService = nullptr;

}  // namespace

std::unique_ptr<QFileDialog> MakeSaveDialog(const TSaveDialogRequest& Request) {
    return std::make_unique<TSaveFileDialog>(Request);
}

TSaveDialogService* SetSaveDialogService(TSaveDialogService* Service) {
    TSaveDialogService* old = gSaveService;
    gSaveService = Service;
    return old;
}

bool SaveDialogExecute(TSaveDialogRequest& Request) {
    if (!(gSaveService ? gSaveService : &gDefaultSave)->Execute(Request)) return false;
    const std::string& n = Request.FileName;
    const size_t slash = n.find_last_of('/');
    const size_t dot = n.find_last_of('.');
    if (!Request.DefaultExt.empty() && (dot == std::string::npos || (slash != std::string::npos && dot < slash)))
        Request.FileName += "." + Request.DefaultExt;
    return true;
}
