// The hit-list report: a page header with the date, the expression, the
// file and the column titles, one detail row per list item, and the page
// number at the foot.
#include "greprep.h"

#include "Grep.h"
#include "GrepList.h"

#include "rtl/Ansi.h"

#include <QComboBox>

using namespace vcl;

TCurGrep::TCurGrep(TDelphiGrepWin& win) : FWin(win) {
    GrepLines.Name = "GrepLines";
    GrepLines.ReportTitle = "Grep Report";
    TQRBand* header = GrepLines.AddBand("QRBand1", rbPageHeader, 88);
    QRSysData1 = header->Add("QRSysData1", "", 0, 300);
    QRSysData1->Data = qrsDateTime;
    QRSysData1->Font = ReportFont(13, true);
    RepTit = header->Add("RepTit", "Grep for ", 0, 80);
    GrepEx = header->Add("GrepEx", "", 80, 2000);
    QRLabel2 = header->Add("QRLabel2", "File Name", 0, 80);
    FileName = header->Add("FileName", "", 80, 2000);
    LineNumber = header->Add("LineNumber", "Line Num", 0, 78);
    TextTit = header->Add("TextTit", "Text", 80, 100);
    for (TQRLabel* l : {RepTit, QRLabel2, LineNumber, TextTit}) l->Font = ReportFont(13, true);
    // The header's rows: date, expression, file, column titles.
    const std::pair<TQRLabel*, int> rows[] = {{QRSysData1, 0}, {RepTit, 1},     {GrepEx, 1}, {QRLabel2, 2},
                                              {FileName, 2},   {LineNumber, 3}, {TextTit, 3}};
    for (const auto& [l, row] : rows) l->Top = 22 * row, l->Height = 22;
    TQRBand* details = GrepLines.AddBand("Details", rbDetail, 18);
    LineNum = details->Add("LineNum", "", 0, 60);
    LineNum->Alignment = taRightJustify;
    Text = details->Add("Text", "", 80, 2000);
    // The expression, the file name and the lines are the files' text.
    GrepEx->FileText = FileName->FileText = Text->FileText = true;
    TQRBand* footer = GrepLines.AddBand("QRBand2", rbPageFooter, 22);
    QRLabel1 = footer->Add("QRLabel1", "Page Number ", 0, 120);
    QRLabel1->Font = ReportFont(13, true);
    QRSysData2 = footer->Add("QRSysData2", "", 120, 80);
    QRSysData2->Data = qrsPageNumber;
    GrepLines.BeforePrint = [this] { GrepLinesBeforePrint(); };
    GrepLines.OnNeedData = [this](bool& more) { GrepLinesNeedData(more); };
}

void TCurGrep::GrepLinesBeforePrint() {
    GrepEx->Text = QStringToFileText(FWin.EToken->currentText());
    FileName->Text = FWin.ListedFile();
    Count = FWin.HitRows().Count();
    Index = 0;
    GrepLines.RecordCount = Count;
}

void TCurGrep::GrepLinesNeedData(bool& moreData) {
    moreData = Index < Count;
    if (!moreData) return;
    const grep::THitRow row = FWin.HitRows().Row(Index);
    LineNum->Text = row.Line;
    Text->Text = row.Text;
    ++Index;
}
