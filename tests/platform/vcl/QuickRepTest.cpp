// The band-report painter, checked on its PDF output with pdftotext: band
// order, a title on the first page only, headers and footers on every page,
// page breaks before the footer, and a report without data.
#include "vcl/QuickRep.h"

#include "rtl/Classes.h"
#include "rtl/DateTime.h"
#include "support/PdfText.h"
#include "support/TestFiles.h"

#include <QPdfWriter>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;
using namespace vcl;

namespace {

using qvtest::ExpectInOrder;
using qvtest::PdfText;

// The search resumes one character past each hit, so overlapping matches count too: "aa" occurs
// twice in "aaa". pdftotext ends each page with a form feed, so counting "\f" gives the number of
// pages.
size_t Occurrences(const std::string& text, const std::string& n) {
    size_t c = 0;
    for (size_t f = text.find(n); f != std::string::npos; f = text.find(n, f + 1)) ++c;
    return c;
}

// A small report that produces its own rows. Both callbacks capture this, so the object must stay
// where it was built for as long as rep may run.
struct Numbers {
    TQuickRep rep;
    // Points at the detail band's label; OnNeedData rewrites its text for each row, so one label
    // serves them all.
    TQRLabel* row;
    // index is the number of the next row to hand out and runs from 0 to count.
    int count, index = 0;
    explicit Numbers(int n) : count(n) {
        rep.ReportTitle = "numbers.txt";
        TQRBand* t = rep.AddBand("T", rbTitle, 30);
        t->Add("Ti", "The Title", 0, 200);
        TQRBand* h = rep.AddBand("H", rbPageHeader, 40);
        auto* page = h->Add("P", "Page ", 0, 0);
        page->Data = qrsPageNumber;
        page->AlignToBand = true;
        page->Alignment = taRightJustify;
        page->Height = 20;
        auto* name = h->Add("N", "Filename: ", 0, 300);
        name->Data = qrsReportTitle;
        name->Height = 20;
        auto* at = h->Add("D", "Printed at ", 0, 300);
        at->Data = qrsDateTime;
        // The header band is 40 high and holds two lines of 20: the file name at the top and the
        // print time below it.
        at->Top = 20;
        row = rep.AddBand("R", rbDetail, 16)->Add("Row", "", 0, 300);
        auto* foot = rep.AddBand("F", rbPageFooter, 20)->Add("Foot", "End of page ", 0, 200);
        foot->Data = qrsPageNumber;
        // With count 3, three calls give row-0-x to row-2-x and the fourth sets more to false,
        // leaving the label as it was. The "-x" ending keeps a search for row 1 from matching row
        // 10.
        rep.OnNeedData = [this](bool& more) {
            more = index < count;
            if (more) row->Text = "row-" + std::to_string(index++) + "-x";
        };
        // Lets the same report run more than once. Without the reset a second run would start with
        // index equal to count and print no rows.
        rep.BeforePrint = [this] { index = 0; };
    }
};

}  // namespace

TEST(QuickRep, PagesBreakBeforeTheFooterAndEveryRowPrintsOnce) {
    // The clock stands still, so the time printed in the header and the one the test formats later
    // from Now() are the same text.
    SetClock([] { return EncodeDate(2024, 3, 5) + EncodeTime(14, 7, 9, 0); });
    Numbers n(150);
    const fs::path pdf = fs::path(std::getenv("QV_TEST_WORK_DIR")) / "numbers.pdf";
    n.rep.ExportToPdf(pdf.string());
    const std::string text = PdfText(pdf);
    const int pages = static_cast<int>(Occurrences(text, "\f"));
    // With a single page the break before the footer would go untested.
    ASSERT_GE(pages, 2);
    EXPECT_EQ(Occurrences(text, "The Title"), 1u);
    EXPECT_EQ(Occurrences(text, "Filename: numbers.txt"), static_cast<size_t>(pages));
    EXPECT_EQ(Occurrences(text, "Printed at " + DateTimeToStr(Now())), static_cast<size_t>(pages));
    std::vector<std::string> order{"The Title"};
    // r runs on across the pages while p counts them, so each page is expected to begin with the
    // row after the last one found. The list becomes title, "Page 1", its rows, "End of page 1",
    // "Page 2" and so on.
    for (int p = 1, r = 0; p <= pages; ++p) {
        order.push_back("Page " + std::to_string(p));
        // The rows of this page come before its footer.
        const size_t pageStart = [&] {
            // Skips p - 1 form feeds: for page 3, at ends one past the second feed, and for page 1
            // it stays 0.
            size_t at = 0;
            for (int k = 1; k < p; ++k) at = text.find('\f', at) + 1;
            return at;
        }();
        const std::string page = text.substr(pageStart, text.find('\f', pageStart) - pageStart);
        // Stops at the first number this page lacks. If row 40 were lost, r would stay at 40
        // through all later pages and the check for 150 on the last page would fail.
        while (r < 150 && page.find("row-" + std::to_string(r) + "-x") != std::string::npos) {
            order.push_back("row-" + std::to_string(r++) + "-x");
        }
        order.push_back("End of page " + std::to_string(p));
        if (p == pages) {
            EXPECT_EQ(r, 150) << "rows lost or out of order";
        }
    }
    ExpectInOrder(text, order);
    // A second run restarts the data and gives the same pages.
    EXPECT_EQ(n.rep.Render(*std::make_unique<QPdfWriter>(QString::fromStdString((pdf.string() + "2")))), pages);
    SetClock(nullptr);
}

// With count 0 the first OnNeedData call already answers false, so the detail band has nothing to
// print while the other bands still must appear.
TEST(QuickRep, AReportWithoutDataPrintsItsBandsOnOnePage) {
    Numbers n(0);
    const fs::path pdf = fs::path(std::getenv("QV_TEST_WORK_DIR")) / "empty.pdf";
    n.rep.ExportToPdf(pdf.string());
    const std::string text = PdfText(pdf);
    EXPECT_EQ(Occurrences(text, "\f"), 1u);
    // The clock is not fixed here, so only the words before the time are compared.
    ExpectInOrder(text, {"The Title", "Filename: numbers.txt", "Page 1", "Printed at ", "End of page 1"});
    EXPECT_EQ(text.find("row-"), std::string::npos);
}

TEST(QuickRep, AFailedExportKeepsTheOldFile) {
    Numbers n(3);
    const fs::path pdf = fs::path(std::getenv("QV_TEST_WORK_DIR")) / "kept.pdf";
    n.rep.ExportToPdf(pdf.string());
    const auto size = fs::file_size(pdf);
    // The first export went through; this handler makes the next one fail at the point where the
    // report asks for its rows.
    n.rep.OnNeedData = [](bool&) { throw std::runtime_error("data failed"); };
    EXPECT_THROW(n.rep.ExportToPdf(pdf.string()), std::runtime_error);
    EXPECT_EQ(fs::file_size(pdf), size);
    // An equal size alone could hide damaged contents, so the last of the three rows must still be
    // readable in the file.
    EXPECT_NE(PdfText(pdf).find("row-2-x"), std::string::npos);
    EXPECT_THROW(n.rep.ExportToPdf("/nonexistent-dir/x.pdf"), std::exception);
}

TEST(QuickRep, TheSystemServiceNeverWaitsWithoutAScreen) {
    // The setter returns the service it replaces. Null shows that none was installed, so the calls
    // below reach the default one.
    ASSERT_EQ(SetReportService(nullptr), nullptr);
    EXPECT_GE(ReportService().PrinterCount(), 0);
    int copies = 2;
    EXPECT_FALSE(ReportService().PrintSetup(nullptr, copies));
    // A setup that was not carried out must leave the caller's number of copies alone.
    EXPECT_EQ(copies, 2);
    Numbers n(3);
    bool asked = false;
    // Replaces the index reset with a flag. If it stays false, Preview returned before the report
    // began to run.
    n.rep.BeforePrint = [&] { asked = true; };
    n.rep.Preview();
    EXPECT_FALSE(asked);
}

// The export saves as every other output does: a device node (a copy of
// /dev/null's, made here) is written in place and stays a node; another
// user's link in a sticky folder that all may write is not followed and the
// file it points to stays; another user's file keeps its owner, group and
// mode. Needs root to make the node and to hand out owners.
TEST(QuickRep, TheExportSavesAsEveryOtherOutput) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a device node and give files other owners";
    Numbers n(3);
    const fs::path dir = fs::path(std::getenv("QV_TEST_WORK_DIR")) / "export", shared = dir / "shared";
    fs::remove_all(dir);
    fs::create_directories(shared);
    // The mode is set by chmod because the one given at creation is cut down by the umask.
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);

    const fs::path node = dir / "null";
    ASSERT_EQ(::mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    EXPECT_NO_THROW(n.rep.ExportToPdf(node.string()));
    struct stat st {};
    // lstat looks at the path itself, so a link or a plain file put in the node's place would show
    // up here.
    ASSERT_EQ(::lstat(node.c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_EQ(st.st_rdev, makedev(1, 3));

    const fs::path kept = dir / "kept.pdf", theirs = shared / "theirs";
    qvtest::Write(kept, "old");
    fs::create_symlink(kept, theirs);
    // lchown changes the link and not kept.pdf behind it. The link's owner now differs both from
    // the user running the test and from the owner of the folder.
    ASSERT_EQ(::lchown(theirs.c_str(), 65534, 65534), 0);
    try {
        n.rep.ExportToPdf(theirs.string());
        ADD_FAILURE() << "followed another user's link";
    } catch (const EFCreateError& e) {
        // The message must name the path the caller gave, not the file the link points to.
        EXPECT_EQ(e.Message, "Cannot create file " + theirs.string());
    }
    EXPECT_EQ(qvtest::Read(kept), "old");

    const fs::path owned = dir / "owned.pdf";
    qvtest::Write(owned, "old");
    // User and group get different numbers, so restoring one in place of the other would be
    // noticed.
    ASSERT_EQ(::chown(owned.c_str(), 1001, 1500), 0);
    ASSERT_EQ(::chmod(owned.c_str(), 0640), 0);
    n.rep.ExportToPdf(owned.string());
    ASSERT_EQ(::stat(owned.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 1001u);
    EXPECT_EQ(st.st_gid, 1500u);
    // The mask drops the file type bits and keeps the permissions: 0100640 becomes 0640.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_NE(PdfText(owned).find("row-2-x"), std::string::npos);
}
