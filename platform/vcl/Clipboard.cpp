// The default clipboard service over QClipboard.
#include "vcl/Clipboard.h"

#include "rtl/Ansi.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace {

// Routes clipboard traffic through one replaceable pointer: Clipboard() hands out the installed
// service, or the Qt-backed object while that pointer is null. Text is code page 1252 on the
// callers' side and is converted to and from QString here.
class DefaultService : public TClipboardService {
  public:
    void SetText(const std::string& Text) override { QGuiApplication::clipboard()->setText(AnsiToQString(Text)); }
    void SetImage(const QImage& Image) override { QGuiApplication::clipboard()->setImage(Image); }
    bool HasText() override {
        const QMimeData* d = QGuiApplication::clipboard()->mimeData();
        return d && d->hasText();
    }
    std::string GetText() override { return QStringToAnsi(QGuiApplication::clipboard()->text()); }
};

DefaultService gDefault;
TClipboardService* gService = nullptr;

}  // namespace

// The pointer is stored without ownership, so Service must outlive its installation. Passing the
// returned value back restores the earlier state, null included.
TClipboardService* SetClipboardService(TClipboardService* Service) {
    TClipboardService* old = gService;
    gService = Service;
    return old;
}

TClipboardService& Clipboard() { return gService ? *gService : gDefault; }
