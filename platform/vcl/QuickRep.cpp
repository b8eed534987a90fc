// The band-report painter. Layout: the title band opens the first page, the
// page header every page, the page footer closes every page at its foot;
// a detail band that would run into the footer starts a new page. Painting
// is in report pixels (1/96 inch) scaled to the device's resolution.
#include "vcl/QuickRep.h"

#include "rtl/Ansi.h"
#include "rtl/AtomicFile.h"
#include "rtl/DateTime.h"
#include "rtl/SysUtils.h"
#include "vcl/Application.h"

#include <QApplication>
#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>

namespace vcl {

TQRLabel* TQRBand::Add(const std::string& name, const std::string& text, int left, int width) {
    auto l = std::make_unique<TQRLabel>();
    l->Name = name;
    l->Text = text;
    l->Left = left;
    l->Width = width;
    l->Font = ReportFont(13);
    Labels.push_back(std::move(l));
    return Labels.back().get();
}

TQRBand* TQuickRep::AddBand(const std::string& name, TBandType type, int height) {
    auto b = std::make_unique<TQRBand>();
    b->Name = name;
    b->Type = type;
    b->Height = height;
    Bands.push_back(std::move(b));
    return Bands.back().get();
}

QFont ReportFont(int pixels, bool bold, bool italic) {
    QFont f("Arial");
    f.setPixelSize(pixels);
    f.setBold(bold);
    f.setItalic(italic);
    return f;
}

namespace {

constexpr int kMargin = 24;  // a quarter inch

struct Painter {
    TQuickRep& rep;
    QPagedPaintDevice& dev;
    QPainter p;
    int width = 0, height = 0, y = kMargin, page = 1;
    std::string printedAt;

    Painter(TQuickRep& r, QPagedPaintDevice& d) : rep(r), dev(d), p(&d) {
        if (!p.isActive()) throw Exception("Printer is not currently printing");
        const double scale = dev.logicalDpiX() / 96.0;
        p.scale(scale, dev.logicalDpiY() / 96.0);
        width = static_cast<int>(dev.width() / scale);
        height = static_cast<int>(dev.height() / (dev.logicalDpiY() / 96.0));
        printedAt = DateTimeToStr(Now());
    }
    TQRBand* Band(TBandType t) {
        for (auto& b : rep.Bands)
            if (b->Type == t) return b.get();
        return nullptr;
    }
    int Height(TBandType t) {
        TQRBand* b = Band(t);
        return b ? b->Height : 0;
    }
    void Paint(TBandType t, int top) {
        TQRBand* b = Band(t);
        if (!b) return;
        const int bandWidth = width - 2 * kMargin;
        for (auto& l : b->Labels) {
            std::string text = l->Text;
            if (l->Data == qrsDateTime) text += printedAt;
            if (l->Data == qrsPageNumber) text += IntToStr(page);
            if (l->Data == qrsReportTitle) text += rep.ReportTitle;
            const int h = l->Height > 0 ? l->Height : b->Height - l->Top;
            QRect r = l->AlignToBand
                          ? QRect(kMargin, top + l->Top, bandWidth, h)
                          : QRect(kMargin + l->Left, top + l->Top, std::min(l->Width, bandWidth - l->Left), h);
            int align = Qt::AlignVCenter | (l->Alignment == taRightJustify ? Qt::AlignRight
                                            : l->Alignment == taCenter     ? Qt::AlignHCenter
                                                                           : Qt::AlignLeft);
            p.setFont(l->Font);
            p.setPen(l->Color);
            // A text wider than its place is cut, never wrapped into the next band.
            const QString shown = QFontMetrics(l->Font).elidedText(
                l->FileText ? FileTextToQString(text) : AnsiToQString(text), Qt::ElideRight, r.width());
            p.drawText(r, align | Qt::TextSingleLine, shown);
        }
    }
    void Put(TBandType t) { Paint(t, y), y += Height(t); }
    void Footer() { Paint(rbPageFooter, height - kMargin - Height(rbPageFooter)); }
    void NewPage() {
        Footer();
        if (!dev.newPage()) throw Exception("Printer is not currently printing");
        ++page;
        y = kMargin;
        Put(rbPageHeader);
    }
};

}  // namespace

int TQuickRep::Render(QPagedPaintDevice& device) {
    if (BeforePrint) BeforePrint();
    Painter pr(*this, device);
    pr.Put(rbTitle);
    pr.Put(rbPageHeader);
    const int bottom = pr.height - kMargin - pr.Height(rbPageFooter);
    const int detail = pr.Height(rbDetail);
    for (;;) {
        bool more = false;
        if (OnNeedData) OnNeedData(more);
        if (!more) break;
        if (pr.y + detail > bottom) pr.NewPage();
        pr.Put(rbDetail);
    }
    pr.Footer();
    pr.p.end();
    if (AfterPrint) AfterPrint();
    return pr.page;
}

void TQuickRep::ExportToPdf(const std::string& path) {
    // Saved as every other output is: the PDF is made in memory, then
    // written by the atomic save, which keeps the old file's owner and
    // access, writes a device in place and follows links by its one rule.
    AtomicWriteFile(path, [&](TStream& out) {
        QByteArray pdf;
        {
            QBuffer buffer(&pdf);
            buffer.open(QIODevice::WriteOnly);
            QPdfWriter writer(&buffer);
            writer.setTitle(AnsiToQString(ReportTitle));
            writer.setResolution(300);
            Render(writer);
        }
        out.WriteBuffer(pdf.constData(), pdf.size());
    });
}

void TQuickRep::Print() { ReportService().Print(*this); }
void TQuickRep::Preview() { ReportService().Preview(*this); }

namespace {

// Under a platform without a screen no one could answer a dialog, so the
// set-up is cancelled and the preview window is not shown.
bool NoScreen() { return QGuiApplication::platformName() == "offscreen"; }

class TSystemReports : public TReportService {
  public:
    int PrinterCount() override { return static_cast<int>(QPrinterInfo::availablePrinterNames().size()); }
    bool PrintSetup(QWidget* owner, int& copies) override {
        if (NoScreen()) return false;
        FPrinter.setCopyCount(copies);
        QPrintDialog dlg(&FPrinter, owner);
        if (dlg.exec() != QDialog::Accepted) return false;
        copies = FPrinter.copyCount();
        return true;
    }
    void Print(TQuickRep& report) override {
        // The caller repeats the report for each copy.
        FPrinter.setCopyCount(1);
        FPrinter.setDocName(AnsiToQString(report.ReportTitle));
        report.Render(FPrinter);
    }
    void Preview(TQuickRep& report) override {
        if (NoScreen()) return;
        QPrintPreviewDialog dlg(&FPrinter, QApplication::activeWindow());
        QObject::connect(&dlg, &QPrintPreviewDialog::paintRequested, &dlg, [&](QPrinter* printer) {
            // The preview's signal comes from Qt's event loop: nothing may escape.
            try {
                report.Render(*printer);
            } catch (const std::exception& e) {
                Application().ShowException(e);
            }
        });
        dlg.exec();
    }

  private:
    QPrinter FPrinter{QPrinter::HighResolution};
};

TReportService* GService = nullptr;

}  // namespace

TReportService* SetReportService(TReportService* service) {
    TReportService* old = GService;
    GService = service;
    return old;
}

TReportService& ReportService() {
    static TSystemReports system;
    return GService ? *GService : system;
}

}  // namespace vcl
