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
            if (fi.isDir()) dlg.setDirectory(fi.absoluteFilePath());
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

} // namespace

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
