// The file report: a title on the first page, a header with the page
// number, the file name and the time, then every line of the viewer's file
// with its 0-based index.
#include "TextList.h"

#include "rtl/SysUtils.h"
#include "vcl/FileViewer.h"

using namespace vcl;

TTextRep::TTextRep(TFileViewer& viewer) : FViewer(viewer) {
    Rep.Name = "Rep";
    TQRBand* title = Rep.AddBand("QRBand3", rbTitle, 34);
    QRLabel2 = title->Add("QRLabel2", "Grep File Print", 0, 0);
    QRLabel2->AlignToBand = true;
    QRLabel2->Alignment = taCenter;
    QRLabel2->Font = ReportFont(19, false, true);
    QRLabel2->Color = QColor(0, 0, 128);
    TQRBand* header = Rep.AddBand("QRBand2", rbPageHeader, 66);
    QRSysData3 = header->Add("QRSysData3", "Page ", 0, 0);
    QRSysData3->Data = qrsPageNumber;
    QRSysData3->AlignToBand = true;
    QRSysData3->Alignment = taRightJustify;
    QRSysData3->Height = 22;
    QRSysData1 = header->Add("QRSysData1", "Filename: ", 0, 2000);
    QRSysData1->Data = qrsReportTitle;
    QRSysData1->Top = 22;
    QRSysData1->Height = 22;
    QRSysData2 = header->Add("QRSysData2", "Printed at ", 0, 400);
    QRSysData2->Data = qrsDateTime;
    QRSysData2->Top = 44;
    TQRBand* detail = Rep.AddBand("QRBand1", rbDetail, 16);
    LineNum = detail->Add("LineNum", "", 0, 50);
    LineNum->Alignment = taRightJustify;
    Text = detail->Add("Text", "", 60, 2000);
    for (TQRLabel* l : {LineNum, Text}) l->Font = QFont("Courier New"), l->Font.setPixelSize(12);
    Text->FileText = true;
    Rep.BeforePrint = [this] { RepBeforePrint(); };
    Rep.OnNeedData = [this](bool& more) { RepNeedData(more); };
    Rep.AfterPrint = [this] { RepAfterPrint(); };
}

void TTextRep::RepBeforePrint() {
    Rep.ReportTitle = FViewer.FileName();
    // The viewer counts no empty line after a final line break, so every
    // line it has is printed.
    Count = FViewer.LineCount();
    Index = 0;
    Rep.RecordCount = static_cast<int>(std::min<int64_t>(Count, INT32_MAX));
}

void TTextRep::RepNeedData(bool& moreData) {
    moreData = Index < Count;
    if (!moreData) return;
    Text->Text = FViewer.Line(Index);
    LineNum->Text = IntToStr(Index);
    ++Index;
}
