// The drag-a-panel split control, the splitter bar's limits and Esc, and the
// folder dialog's start folder, cancel and trailing delimiter.
#include "BorSplit.h"
#include "BrowsDir.h"
#include "SplitCtrl.h"

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QKeyEvent>
#include <QTreeView>

#include <QFileSystemModel>
#include <QLabel>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <filesystem>

namespace {
void Mouse(QWidget* w, QEvent::Type type, QPoint p, Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPointF(p), w->mapToGlobal(QPointF(p)), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}
}  // namespace

TEST(SplitControl, DragResizesTargetAndStillClickKeepsSize) {
    QWidget form;
    form.resize(400, 300);
    QWidget target(&form), splitter(&form);
    target.setGeometry(0, 0, 120, 300);
    splitter.setGeometry(120, 0, 4, 300);  // taller than wide: a vertical line
    form.show();
    TSplitControl sc(&form);

    sc.StartSplit(&splitter, &target);
    EXPECT_TRUE(sc.IsSplitting());
    sc.FinishSplit();
    EXPECT_FALSE(sc.IsSplitting());
    EXPECT_EQ(target.width(), 120);

    sc.StartSplit(&splitter, &target);
    sc.MoveSplit(50, 999);
    sc.FinishSplit();
    EXPECT_EQ(target.width(), 170);
    EXPECT_EQ(target.height(), 300);

    // Wider than tall: the target's height follows the y position.
    QWidget top(&form), bar(&form);
    top.setGeometry(0, 0, 400, 80);
    bar.setGeometry(0, 80, 400, 4);
    sc.StartSplit(&bar, &top);
    sc.MoveSplit(300, -30);
    sc.FinishSplit();
    EXPECT_EQ(top.height(), 50);
    EXPECT_EQ(top.width(), 400);
}

struct SplitterForm : ::testing::Test {
    QWidget form;
    QWidget* left = new QWidget;
    TSplitter* bar = new TSplitter(nullptr, TSplitter::alLeft);
    QWidget* fill = new QWidget;
    QWidget* right = new QWidget;
    int begun = 0, ended = 0;

    void SetUp() override {
        auto* l = new QHBoxLayout(&form);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(0);
        left->setFixedWidth(100);
        right->setFixedWidth(50);
        l->addWidget(left);
        l->addWidget(bar);
        l->addWidget(fill, 1);
        l->addWidget(right);
        form.resize(400, 200);
        form.show();
        QApplication::processEvents();
        bar->OnBeginSplit = [this](TSplitter*) { ++begun; };
        bar->OnEndSplit = [this](TSplitter*) { ++ended; };
    }
    void Drag(int dx, bool escape = false) {
        Mouse(bar, QEvent::MouseButtonPress, QPoint(1, 10), Qt::LeftButton);
        Mouse(bar, QEvent::MouseMove, QPoint(1 + dx, 10), Qt::LeftButton);
        if (escape) {
            QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(&form, &esc);
        }
        Mouse(bar, QEvent::MouseButtonRelease, QPoint(1 + dx, 10), Qt::NoButton);
        QApplication::processEvents();
    }
};

TEST_F(SplitterForm, LimitsAndEvents) {
    EXPECT_EQ(bar->width(), 3);
    EXPECT_EQ(bar->FindControl(), left);
    Drag(40);
    EXPECT_EQ(left->width(), 140);
    EXPECT_EQ(begun, 1);
    EXPECT_EQ(ended, 1);
    Drag(-1000);  // the least size
    EXPECT_EQ(left->width(), 30);
    Drag(1000);  // leaves MinSize for the filling control: 400 - 30 - 3 - 50
    EXPECT_EQ(left->width(), 317);
    EXPECT_EQ(fill->width(), 30);
}

// A filling control with a minimum of its own keeps it: the bar stops
// there. One already below it is not squeezed further, but may grow.
TEST_F(SplitterForm, FillingControlKeepsItsOwnMinimum) {
    // The minimum its parts need, as a row of fixed panels gives it.
    auto* part = new QWidget;
    auto* inner = new QHBoxLayout(fill);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->addWidget(part);
    part->setFixedWidth(120);
    form.layout()->setSizeConstraint(QLayout::SetNoConstraint);
    QApplication::processEvents();
    Drag(1000);  // 400 - 120 - 3 - 50
    EXPECT_EQ(left->width(), 227);
    EXPECT_EQ(fill->width(), 120);
    part->setFixedWidth(200);
    form.resize(330, 200);
    QApplication::processEvents();
    ASSERT_LT(fill->width(), 200);  // squeezed below its minimum
    Drag(50);
    EXPECT_EQ(left->width(), 227);
    Drag(-50);
    EXPECT_EQ(left->width(), 177);
}

TEST_F(SplitterForm, EscapeCancels) {
    Drag(60, true);
    EXPECT_EQ(left->width(), 100);
    EXPECT_EQ(begun, 1);
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(bar->IsSplitting());
}

TEST(BrowseDir, StartCancelAndChoice) {
    namespace fs = std::filesystem;
    fs::path work = fs::path(std::getenv("QV_TEST_WORK_DIR")) / "browse";
    fs::create_directories(work / "sub");
    const std::string workText = fs::canonical(work).string();
    std::string dir;

    SetBrowseDirRunner([](TBrowseDir& d) {
        EXPECT_EQ(d.windowTitle(), " Select Folder");
        // A dialog border: the client area keeps its size.
        d.show();
        EXPECT_EQ(d.size(), QSize(416, 321));
        EXPECT_EQ(d.minimumSize(), d.maximumSize());
        d.hide();
        return int(QDialog::Rejected);
    });
    BrowseForDir(workText, dir);
    EXPECT_EQ(dir, workText);

    SetBrowseDirRunner([](TBrowseDir& d) {
        EXPECT_EQ(d.Chosen(), QDir::currentPath().toStdString());  // missing start: current folder
        return int(QDialog::Accepted);
    });
    BrowseForDir("/no/such/folder", dir);
    EXPECT_EQ(dir, QDir::currentPath().toStdString() + "/");

    std::string picked;
    SetBrowseDirRunner([&](TBrowseDir& d) {
        d.SetStartFolder(workText + "/sub");
        return int(QDialog::Accepted);
    });
    BrowseForDir(workText, dir);
    EXPECT_EQ(dir, workText + "/sub/");

    SetBrowseDirRunner([](TBrowseDir& d) {
        d.SetStartFolder("/");
        return int(QDialog::Accepted);
    });
    BrowseForDir(workText, dir);
    EXPECT_EQ(dir, "/");  // the root keeps its single delimiter
    SetBrowseDirRunner(nullptr);
}

// The tree opens down to its start folder: every folder above it expanded,
// the start folder selected and scrolled into view, among many siblings.
TEST(BrowseDir, OpensExpandedAndScrolledToItsStartFolder) {
    namespace fs = std::filesystem;
    const fs::path work = fs::path(std::getenv("QV_TEST_WORK_DIR")) / "deep";
    for (int i = 0; i < 80; ++i) fs::create_directories(work / "many" / ("f" + std::to_string(100 + i)));
    const fs::path start = work / "many" / "f170" / "inner";
    fs::create_directories(start);
    const std::string startText = fs::canonical(start).string();

    TBrowseDir d;
    d.SetStartFolder(startText);
    d.show();
    QTreeView* tree = d.Dlb();
    auto* model = static_cast<QFileSystemModel*>(tree->model());
    const auto opened = [&] {
        const QModelIndex i = tree->currentIndex();
        if (!i.isValid() || QDir::cleanPath(model->filePath(i)).toStdString() != startText) return false;
        for (QModelIndex p = i.parent(); p.isValid(); p = p.parent())
            if (!tree->isExpanded(p)) return false;
        return tree->viewport()->rect().contains(tree->visualRect(i));
    };
    // The model lists folders in the background, inserting and sorting
    // rows as they come: wait until the start folder's siblings are all
    // listed and sorted around it, then the view must still show it.
    const auto listed = [&] {
        const QModelIndex i = model->index(QString::fromStdString(startText)).parent();
        return model->rowCount(i.parent()) == 80 && i.row() == 70;
    };
    QElapsedTimer clock;
    clock.start();
    while (!listed() && clock.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(listed());
    QCoreApplication::processEvents();
    EXPECT_TRUE(opened());
    EXPECT_EQ(d.Chosen(), startText);
    EXPECT_EQ(d.findChild<QLabel*>("Dir")->text().toStdString(), startText);
}
