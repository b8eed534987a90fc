// The grep window's printed reports, offscreen: a fake report service turns
// every print and preview into a PDF, which pdftotext reads back. Covers the
// hit list of a text and a binary search, the file report, copies, the
// command states with and without a printer, and the status during loading.
#include "FakeHost.h"
#include "ToolEntries.h"
#include "Grep.h"
#include "rtl/Ansi.h"
#include "rtl/DateTime.h"
#include "vcl/Dialogs.h"
#include "vcl/FileViewer.h"
#include "vcl/QuickRep.h"
#include "support/PdfText.h"

#include <QAction>
#include <QComboBox>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

fs::path WorkDir() { return fs::path(std::getenv("QV_TEST_WORK_DIR")); }

void Write(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Columns are placed by position: runs of blanks count as one.
std::string PdfText(const fs::path& pdf) {
    std::string out;
    for (char c : qvtest::PdfText(pdf))
        if (c != ' ' || out.empty() || out.back() != ' ') out += c;
    return out;
}

using qvtest::ExpectInOrder;

class PdfReports : public vcl::TReportService {
  public:
    int Printers = 1;
    int SetupCopies = 3;
    std::vector<fs::path> Printed, Previewed;
    std::string StatusDuringLoad;
    int PrinterCount() override { return Printers; }
    bool PrintSetup(QWidget*, int& copies) override { return copies = SetupCopies, true; }
    void Print(vcl::TQuickRep& r) override { Printed.push_back(Out(r, "print")); }
    void Preview(vcl::TQuickRep& r) override { Previewed.push_back(Out(r, "preview")); }
    fs::path Out(vcl::TQuickRep& r, const std::string& kind) {
        fs::path p = WorkDir() / (kind + std::to_string(Printed.size() + Previewed.size()) + ".pdf");
        r.ExportToPdf(p.string());
        return p;
    }
};

class Boxes : public TMessageService {
  public:
    std::vector<TMessageRequest> Shown;
    TModalResult Show(const TMessageRequest& r) override { return Shown.push_back(r), mrOk; }
};

struct GrepReportTest : ::testing::Test {
    fake::Host host;
    Boxes boxes;
    PdfReports reports;
    TMessageService* oldBoxes = nullptr;
    vcl::TReportService* oldReports = nullptr;
    TDelphiGrepWin* w = nullptr;

    void Open() {
        oldBoxes = SetMessageService(&boxes);
        oldReports = vcl::SetReportService(&reports);
        SetClock([] { return EncodeDate(2025, 1, 2) + EncodeTime(3, 4, 5, 0); });
        // A fresh window: the printer check runs at creation.
        delete GrepWindow();
        ShowGrepWindow(&host);
        w = GrepWindow();
        ASSERT_NE(w, nullptr);
    }
    void TearDown() override {
        if (GrepWindow()) GrepWindow()->ClearGrepClick(), GrepWindow()->hide();
        vcl::SetReportService(oldReports);
        SetClock(nullptr);
        SetMessageService(oldBoxes);
    }
    void Search(const fs::path& folder, const std::string& token, const std::string& spec, bool binary = false) {
        w->lPathname->setEditText(FileNameToQString(folder.string()));
        w->EToken->setEditText(AnsiToQString(token));
        w->EFileSpec->setEditText(QString::fromStdString(spec));
        w->SubDirs->setChecked(false);
        w->CaseSens->setChecked(true);
        w->BinScan->setChecked(binary);
        w->BinScanClick();
        w->SearchButtonClick();
    }
    bool PrintEnabled() {
        return w->Prn->isEnabled() && w->PPv->isEnabled() && w->mfPrint->isEnabled() && w->mfPrintPv->isEnabled();
    }
};

}  // namespace

TEST_F(GrepReportTest, HitListAndFileReportsPrintTheirRowsInOrder) {
    Open();
    EXPECT_FALSE(PrintEnabled());  // until a search has results
    EXPECT_TRUE(w->mfPset->isEnabled());
    std::string ten;
    for (int i = 0; i < 10; ++i) ten += (i % 3 == 0 ? "alpha hit " : "beta ") + std::to_string(i) + "\n";
    const fs::path dir = WorkDir() / "text";
    Write(dir / "ten.pas", ten);
    Search(dir, "hit", "*.pas");
    ASSERT_EQ(w->Tv->topLevelItemCount(), 1);
    EXPECT_TRUE(PrintEnabled());

    // The file node is selected: the hit list, its 4 hits in list order.
    w->mfPrintPvClick();
    ASSERT_EQ(reports.Previewed.size(), 1u);
    const std::string list = PdfText(reports.Previewed[0]);
    ExpectInOrder(list, {"Grep for", "hit", "File Name", (dir / "ten.pas").string(), "Line Num", "Text", "1",
                         "alpha hit 0", "4", "alpha hit 3", "7", "alpha hit 6", "10", "alpha hit 9", "Page Number 1"});
    EXPECT_EQ(list.find("beta"), std::string::npos);

    // A hit node selected: the whole file, numbered from 0, once each.
    QTreeWidgetItem* node = w->Tv->topLevelItem(0);
    w->Tv->expandItem(node);
    w->Tv->setCurrentItem(node->child(1));
    const std::string status = w->StatusText(4);
    w->mfPrintPvClick();
    ASSERT_EQ(reports.Previewed.size(), 2u);
    EXPECT_EQ(w->StatusText(4), status);  // "Wait - Loading file..." is gone again
    const std::string file = PdfText(reports.Previewed[1]);
    std::vector<std::string> rows{"Grep File Print", "Page 1", "Filename: " + (dir / "ten.pas").string(), "Printed at"};
    for (int i = 0; i < 10; ++i) {
        rows.push_back(" " + std::to_string(i) + " ");
        rows.push_back((i % 3 == 0 ? "alpha hit " : "beta ") + std::to_string(i));
    }
    ExpectInOrder(file, rows);
    EXPECT_EQ(file.find(" 10 "), std::string::npos);

    // Print Setup sets 3 copies: each print runs the report 3 times.
    w->mfPsetClick();
    EXPECT_EQ(w->PrintCopies(), 3);
    w->mfPrintClick();
    ASSERT_EQ(reports.Printed.size(), 3u);
    for (const fs::path& p : reports.Printed) EXPECT_EQ(PdfText(p), file);
    // The hit list prints too; with the viewer off the file report still
    // prints the hit's own file.
    w->FInternalView = false;
    w->Tv->setCurrentItem(node);
    w->mfPrintClick();
    ASSERT_EQ(reports.Printed.size(), 6u);
    ExpectInOrder(PdfText(reports.Printed[5]), {"Grep for", "alpha hit 9"});
}

// Lines print as the screen shows them: UTF-8 when valid, else 1252; the
// expression as typed.
TEST_F(GrepReportTest, LinesPrintAsUtf8WhenValidAnd1252Otherwise) {
    Open();
    const fs::path dir = WorkDir() / "utf8";
    Write(dir / "u.pas", "caf\xc3\xa9 \xce\xa9mega\nna\xefve 1252 caf\xe9\n");
    w->lPathname->setEditText(FileNameToQString(dir.string()));
    w->EToken->setEditText(QString::fromUtf8("caf(\xc3\xa9|.)"));
    w->EFileSpec->setEditText("*.pas");
    w->CaseSens->setChecked(true);
    w->SearchButtonClick();
    ASSERT_EQ(w->Tv->topLevelItemCount(), 1);
    w->mfPrintPvClick();
    ASSERT_EQ(reports.Previewed.size(), 1u);
    ExpectInOrder(PdfText(reports.Previewed[0]), {"Grep for", "caf(\xc3\xa9|.)", "1", "caf\xc3\xa9 \xce\xa9mega", "2",
                                                  "na\xc3\xafve 1252 caf\xc3\xa9"});
    QTreeWidgetItem* node = w->Tv->topLevelItem(0);
    w->Tv->expandItem(node);
    w->Tv->setCurrentItem(node->child(0));
    w->mfPrintPvClick();
    ASSERT_EQ(reports.Previewed.size(), 2u);
    ExpectInOrder(PdfText(reports.Previewed[1]),
                  {"Grep File Print", " 0 ", "caf\xc3\xa9 \xce\xa9mega", " 1 ", "na\xc3\xafve 1252 caf\xc3\xa9"});
}

TEST_F(GrepReportTest, BinaryHitsPrintHexRowsWithoutLineNumbersAndLongFilesBreakPages) {
    Open();
    const fs::path dir = WorkDir() / "bin";
    std::string bytes(64, '.');
    bytes.replace(20, 4, "WXYZ");
    bytes.replace(40, 4, "WXYZ");
    Write(dir / "h.bin", bytes);
    Search(dir, "WXYZ", "*.bin", true);
    ASSERT_EQ(w->Tv->topLevelItemCount(), 1);
    w->mfPrintClick();
    ASSERT_EQ(reports.Printed.size(), 1u);  // one copy by default
    const std::string hex = PdfText(reports.Printed[0]);
    // Each hit's row is the hex dump from the hit on; no line number before it.
    ExpectInOrder(hex, {"Grep for", "WXYZ", "Line Num", "Text", "57 58 59 5A 2E 2E", "WXYZ....", "57 58 59 5A 2E 2E",
                        "WXYZ....", "Page Number 1"});
    int rows = 0;
    for (size_t at = hex.find("57 58 59 5A 2E"); at != std::string::npos; at = hex.find("57 58 59 5A 2E", at + 1)) {
        const size_t bol = hex.rfind('\n', at) + 1;
        EXPECT_EQ(hex.substr(bol, at - bol).find_first_not_of(' '), std::string::npos) << hex.substr(bol, at - bol);
        ++rows;
    }
    EXPECT_EQ(rows, 2);

    // A long file's report runs over several pages, each with its header.
    std::string many;
    for (int i = 0; i < 300; ++i) many += "line " + std::to_string(i) + (i == 299 ? " needle" : "") + "\n";
    Write(WorkDir() / "long" / "l.txt", many);
    Search(WorkDir() / "long", "needle", "*.txt");
    QTreeWidgetItem* node = w->Tv->topLevelItem(0);
    w->Tv->expandItem(node);
    w->Tv->setCurrentItem(node->child(0));
    w->mfPrintPvClick();
    const std::string text = PdfText(reports.Previewed.back());
    std::vector<std::string> order;
    int pages = 0;
    for (size_t f = text.find('\f'); f != std::string::npos; f = text.find('\f', f + 1)) ++pages;
    ASSERT_GE(pages, 3);
    for (int i = 0; i < 300; ++i) {
        order.push_back(" " + std::to_string(i) + " ");
        order.push_back("line " + std::to_string(i));
    }
    ExpectInOrder(text, order);
    for (int p = 1; p <= pages; ++p) EXPECT_NE(text.find("Page " + std::to_string(p)), std::string::npos);
}

TEST_F(GrepReportTest, NoPrinterKeepsTheCommandsOffAndNoResultsPrintNothing) {
    reports.Printers = 0;
    Open();
    const fs::path dir = WorkDir() / "none";
    Write(dir / "a.pas", "alpha\n");
    Search(dir, "alpha", "*.pas");
    ASSERT_EQ(w->Tv->topLevelItemCount(), 1);
    EXPECT_FALSE(w->Prn->isEnabled());
    EXPECT_FALSE(w->PPv->isEnabled());
    EXPECT_FALSE(w->mfPset->isEnabled());
    EXPECT_FALSE(w->mfPrint->isEnabled());

    // With a printer, a search without hits leaves them off and a print
    // without results does nothing.
    reports.Printers = 1;
    w->ClearGrepClick();
    delete w;
    w = nullptr;
    ShowGrepWindow(&host);
    w = GrepWindow();
    Search(dir, "alpha", "*.pas");
    EXPECT_TRUE(w->Prn->isEnabled());
    Search(dir, "omega", "*.pas");
    EXPECT_FALSE(w->Prn->isEnabled());
    EXPECT_FALSE(w->mfPrintPv->isEnabled());
    w->mfPrintClick();
    w->mfPrintPvClick();
    EXPECT_TRUE(reports.Printed.empty());
    EXPECT_TRUE(reports.Previewed.empty());
}
