// The default save dialog without its modal loop: the question before a
// file is replaced names the file that will be written, default extension
// included, and goes through the message service; the filters show their
// names as written and list only their own kinds, whatever the case.
#include "support/GuiTestHelpers.h"
#include "vcl/Dialogs.h"
#include "vcl/FileDialogs.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// The explorer's resource filter, as its string table holds it.
const char kResourceFilter[] =
    "Other Resource (*.*)|*.*|Bitmaps (*.BMP)|*.BMP|Icons (*.ICO)|*.ICO|Cursor (*.CUR)|*.CUR|"
    "Forms(*.DFM)|*.DFM|Text Files(*.TXT)|*.TXT";

class SaveDialog : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = fs::path(std::getenv("QV_TEST_WORK_DIR")) / info->name();
        fs::remove_all(dir);
        fs::create_directories(dir);
        SetMessageService(&answers);
        // Qt's own question would wait in a modal loop: close whatever opens.
        QTimer::singleShot(5000, [] {
            if (QWidget* w = QApplication::activeModalWidget()) w->close();
        });
    }
    void TearDown() override { SetMessageService(nullptr); }
    void Touch(const std::string& name) { std::ofstream(dir / name) << "old"; }
    TSaveDialogRequest Request(const std::string& filter, int index, const std::string& ext) {
        TSaveDialogRequest r;
        r.Filter = filter;
        r.FilterIndex = index;
        r.DefaultExt = ext;
        r.FileName = dir.string() + "/";
        return r;
    }
    // The names the dialog's file list shows, once it has read the folder.
    static std::vector<std::string> Listed(QFileDialog& d) {
        std::vector<std::string> names;
        auto* view = d.findChild<QAbstractItemView*>("listView");
        EXPECT_NE(view, nullptr);
        if (!view) return names;
        for (int i = 0; i < 500 && view->model()->rowCount(view->rootIndex()) == 0; ++i) {
            QApplication::processEvents();
            QThread::msleep(5);
        }
        for (int i = 0; i < 20; ++i) QApplication::processEvents();
        const QModelIndex root = view->rootIndex();
        for (int r = 0; r < view->model()->rowCount(root); ++r)
            names.push_back(view->model()->index(r, 0, root).data().toString().toStdString());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir;
    qvtest::RecordingBoxes answers;
};

}  // namespace

// A typed name without its extension is asked about as the file it becomes.
TEST_F(SaveDialog, AsksBeforeReplacingTheFileTheNameBecomes) {
    Touch("old.TXT");
    const struct {
        const char* typed;
        bool prompt;
        TModalResult answer;
        const char* asked;  // nullptr: no question
        bool accepted;
    } cases[] = {
        {"old", true, mrNo, "old.TXT already exists.\nDo you want to replace it?", false},
        {"old", true, mrYes, "old.TXT already exists.\nDo you want to replace it?", true},
        {"old.TXT", true, mrNo, "old.TXT already exists.\nDo you want to replace it?", false},
        {"new", true, mrNo, nullptr, true},
        {"old", false, mrNo, nullptr, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + (c.prompt ? " asked" : " not asked"));
        answers.Shown.clear();
        answers.Answer = c.answer;
        TSaveDialogRequest r = Request("Text Files (*.TXT)|*.TXT", 1, "TXT");
        r.Title = "Save View";
        r.OverwritePrompt = c.prompt;
        auto d = MakeSaveDialog(r);
        auto* edit = d->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(edit, nullptr);
        edit->setText(QString::fromUtf8(c.typed));
        static_cast<QDialog*>(d.get())->accept();  // as the Save button does
        if (c.asked) {
            ASSERT_EQ(answers.Shown.size(), 1u);
            EXPECT_EQ(answers.Shown[0].Text, c.asked);
            EXPECT_EQ(answers.Shown[0].Caption, "Save View");
            EXPECT_EQ(answers.Shown[0].Buttons, mbYesNo);
            EXPECT_EQ(answers.Shown[0].DefaultButton, mbNo);
        } else {
            EXPECT_TRUE(answers.Shown.empty());
        }
        EXPECT_EQ(d->result() == QDialog::Accepted, c.accepted);
        if (c.accepted) {
            const std::string expected = (dir / (std::string(c.typed) == "new" ? "new.TXT" : "old.TXT")).string();
            EXPECT_EQ(d->selectedFiles().value(0).toStdString(), expected);
        }
    }
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// Each filter shows its name as written, once, and lists only its own kinds
// in either case; the filter index chooses the filter shown.
TEST_F(SaveDialog, FiltersShowTheirNamesAndListOnlyTheirKinds) {
    for (const char* name : {"a.ico", "B.ICO", "c.cur", "D.CUR", "e.bmp", "f.dfm", "g.txt"}) Touch(name);
    auto d = MakeSaveDialog(Request(kResourceFilter, 4, "CUR"));
    auto* types = d->findChild<QComboBox*>("fileTypeCombo");
    ASSERT_NE(types, nullptr);
    std::vector<std::string> shown;
    for (int i = 0; i < types->count(); ++i) shown.push_back(types->itemText(i).toStdString());
    EXPECT_EQ(shown, (std::vector<std::string>{"Other Resource (*.*)", "Bitmaps (*.BMP)", "Icons (*.ICO)",
                                               "Cursor (*.CUR)", "Forms(*.DFM)", "Text Files(*.TXT)"}));
    EXPECT_EQ(d->selectedNameFilter().toStdString(), "Cursor (*.CUR)");
    d->show();
    EXPECT_EQ(Listed(*d), (std::vector<std::string>{"D.CUR", "c.cur"}));
    d->selectNameFilter(d->nameFilters()[2]);
    EXPECT_EQ(Listed(*d), (std::vector<std::string>{"B.ICO", "a.ico"}));
    d->selectNameFilter(d->nameFilters()[0]);
    EXPECT_EQ(Listed(*d).size(), 7u);
}

TEST(FileDialogFilters, PatternsStayBehindTheNamesAsWritten) {
    const struct {
        const char* filter;
        QStringList qt;
    } cases[] = {
        {"Delphi Resource Database Files (*.DRC)|*.DRC", {"Delphi Resource Database Files (*.DRC) (*.DRC)"}},
        {"Resource Files|*.RC", {"Resource Files (*.RC)"}},
        {"Delphi Experts (*.dll)|*.DLL;*.SO;*.SO.*", {"Delphi Experts (*.dll) (*.DLL *.SO *.SO.*)"}},
        // A pattern in parentheses would end Qt's list early.
        {"DRC Files (*.DRC)|(*.DRC)|All Files (*.*)|*.*", {"DRC Files (*.DRC) (*.DRC)", "All Files (*.*) (*.*)"}},
    };
    for (const auto& c : cases) EXPECT_EQ(QtNameFilters(c.filter), c.qt) << c.filter;
}
