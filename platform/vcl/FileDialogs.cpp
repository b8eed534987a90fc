// The default open dialog over QFileDialog, and the filter translation.
#include "vcl/FileDialogs.h"

#include "rtl/Ansi.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>

namespace {

QString CaseBlind(const QString& pattern) {
    QString out;
    for (QChar c : pattern) {
        if (c.isLetter() && c.toLower() != c.toUpper())
            out += QLatin1Char('[') + c.toLower() + c.toUpper() + QLatin1Char(']');
        else
            out += c;
    }
    return out;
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
        const QStringList filters = QtNameFilters(r.Filter);
        if (!filters.isEmpty()) dlg.setNameFilters(filters);
        if (!r.FileName.empty()) {
            const QFileInfo fi(FileNameToQString(r.FileName));
            if (fi.isDir())
                dlg.setDirectory(fi.absoluteFilePath());
            else {
                dlg.setDirectory(fi.absolutePath());
                dlg.selectFile(fi.fileName());
            }
        }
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
            patterns << CaseBlind(p.trimmed());
        out << parts[i] + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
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

class TDefaultSaveDialog final : public TSaveDialogService {
  public:
    bool Execute(TSaveDialogRequest& r) override {
        if (QGuiApplication::platformName() == QLatin1String("offscreen")) return false;
        QFileDialog dlg(r.Owner, r.Title.empty() ? QStringLiteral("Save As") : AnsiToQString(r.Title));
        dlg.setFileMode(QFileDialog::AnyFile);
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        dlg.setOption(QFileDialog::DontConfirmOverwrite, !r.OverwritePrompt);
        const QStringList filters = QtNameFilters(r.Filter);
        if (!filters.isEmpty()) dlg.setNameFilters(filters);
        if (r.FilterIndex >= 1 && r.FilterIndex <= filters.size()) dlg.selectNameFilter(filters[r.FilterIndex - 1]);
        if (!r.FileName.empty()) dlg.selectFile(FileNameToQString(r.FileName));
        if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return false;
        r.FileName = QStringToFileName(dlg.selectedFiles().first());
        r.FilterIndex = int(filters.indexOf(dlg.selectedNameFilter())) + 1;
        return true;
    }
};

TDefaultSaveDialog gDefaultSave;
TSaveDialogService* gSaveService = nullptr;

}  // namespace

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
