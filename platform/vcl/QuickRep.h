// A band-report painter: a report is a list of bands (title, page header,
// detail, page footer) holding labels and system-data fields; a data loop
// asks for one record at a time and prints a detail band for each. Pages
// are painted on any paged device, so one routine serves print, preview
// and PDF. Printing, print set-up and preview go through one replaceable
// service so that tests never wait in a modal loop or need a printer.
#pragma once

#include <QColor>
#include <QFont>
#include <QPagedPaintDevice>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vcl {

enum TBandType { rbTitle, rbPageHeader, rbDetail, rbPageFooter };
enum TQRSysDataType { qrsNone, qrsDateTime, qrsPageNumber, qrsReportTitle };
enum TQRAlign { taLeftJustify, taRightJustify, taCenter };

// A label, or a system-data field when Data is set (Text then prefixes the
// value). Positions are in report pixels (1/96 inch) from the band's left.
struct TQRLabel {
    std::string Name;
    std::string Text;       // code page 1252, or as a file holds it when FileText is set
    bool FileText = false;  // Text is read from a file: shown as UTF-8 when it is valid UTF-8
    int Left = 0, Width = 100;
    int Top = 0, Height = 0;  // Height 0: down to the band's foot
    TQRAlign Alignment = taLeftJustify;
    bool AlignToBand = false;  // aligned on the whole band, not on Width
    TQRSysDataType Data = qrsNone;
    QFont Font;
    QColor Color = Qt::black;
};

struct TQRBand {
    std::string Name;
    TBandType Type = rbDetail;
    int Height = 20;
    std::vector<std::unique_ptr<TQRLabel>> Labels;
    TQRLabel* Add(const std::string& name, const std::string& text, int left, int width);
};

class TQuickRep {
  public:
    std::string Name;
    std::string ReportTitle;
    int RecordCount = 0;
    std::vector<std::unique_ptr<TQRBand>> Bands;
    std::function<void()> BeforePrint;
    std::function<void(bool& moreData)> OnNeedData;
    std::function<void()> AfterPrint;

    TQRBand* AddBand(const std::string& name, TBandType type, int height);
    // Runs the data loop and paints every page; returns the page count.
    int Render(QPagedPaintDevice& device);
    // Writes the report as a PDF file by the atomic save (rtl/AtomicFile.h):
    // the old file stays until the new one is whole, and keeps its owner and
    // access.
    void ExportToPdf(const std::string& path);
    // Through the report service.
    void Print();
    void Preview();
};

// Arial at the given pixel size.
QFont ReportFont(int pixels, bool bold = false, bool italic = false);

class TReportService {
  public:
    virtual ~TReportService() = default;
    virtual int PrinterCount() = 0;
    // Runs the print set-up dialog; false when cancelled. Copies in, out.
    virtual bool PrintSetup(QWidget* owner, int& copies) = 0;
    virtual void Print(TQuickRep& report) = 0;
    virtual void Preview(TQuickRep& report) = 0;
};

// Replaces the report service; nil restores the default (the system's
// printers, print dialog and preview window; without a screen the dialog
// and the preview are skipped). Returns the one in place.
TReportService* SetReportService(TReportService* service);
TReportService& ReportService();

}  // namespace vcl
