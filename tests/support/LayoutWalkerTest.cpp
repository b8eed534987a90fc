// The layout walker on small windows made to show each fault it looks for,
// and on one laid out well, which it must pass.
#include "support/LayoutWalker.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

// A label of the class library: it draws its caption itself and tells the
// room it needs through its size hint.
class CaptionLabel : public QWidget {
  public:
    using QWidget::QWidget;
    // The height matters to the test of faults below: its title is given 120x32, so the width just
    // fits and the height falls 4 pixels short of this hint.
    QSize sizeHint() const override { return {120, 36}; }
};

// Looks for a fragment inside each message, case-sensitive, so a test need not know the full
// wording. An empty list gives false, which lets the negative checks pass when no fault at all is
// reported.
bool Mentions(const std::vector<std::string>& problems, const std::string& what) {
    return std::any_of(problems.begin(), problems.end(),
                       [&](const std::string& p) { return p.find(what) != std::string::npos; });
}

TEST(LayoutWalker, PassesAWindowLaidOutByItsLayouts) {
    QWidget w;
    // The widgets below are made without a parent. Adding them to this layout hands them to the
    // window, which deletes them when it leaves scope.
    auto* lay = new QVBoxLayout(&w);
    lay->addWidget(new QLabel("A label with a fairly long text"));
    lay->addWidget(new QCheckBox("&Check this option"));
    auto* tree = new QTreeView;
    auto* model = new QStandardItemModel(0, 2, tree);
    model->setHorizontalHeaderLabels({"Name", "Value"});
    model->appendRow({new QStandardItem("one"), new QStandardItem("1")});
    tree->setModel(model);
    lay->addWidget(tree);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(new QPushButton("OK"));
    row->addWidget(new QPushButton("Cancel"));
    lay->addLayout(row);
    // expandedTo takes the larger of each dimension, so the window is never smaller than its
    // layout asks for, nor below 320x240.
    w.resize(w.sizeHint().expandedTo(QSize(320, 240)));
    w.show();
    EXPECT_TRUE(qvtest::LayoutFits(&w));
}

// No layout is used here, so each widget keeps the faulty geometry set by hand. The object names
// matter because most of the expected messages are matched by them.
TEST(LayoutWalker, FindsCutTextsOverlapsAndOverflow) {
    QWidget w;
    w.resize(300, 300);
    auto* label = new QLabel("A label far too long for its box", &w);
    label->setObjectName("Label1");
    label->setGeometry(0, 0, 40, 30);
    auto* button = new QPushButton("Insert resource", &w);
    button->setObjectName("Button1");
    button->setGeometry(0, 40, 30, 25);
    auto* check = new QCheckBox("Overwrite existing", &w);
    check->setObjectName("Check1");
    check->setGeometry(0, 70, 50, 20);
    auto* over = new QLabel("x", &w);
    over->setObjectName("Over1");
    // Check1 covers x 0 to 49 and y 70 to 89. This label covers x 20 to 39 and y 75 to 94, so the
    // two share an area of 20x15 pixels.
    over->setGeometry(20, 75, 20, 20);
    auto* outside = new QLabel("y", &w);
    outside->setObjectName("Outside1");
    // 290 + 30 = 320, so the label passes the 300-pixel window by 20 pixels to the right and at
    // the bottom.
    outside->setGeometry(290, 290, 30, 30);
    auto* group = new QGroupBox("A group box title that is long", &w);
    group->setObjectName("Group1");
    group->setGeometry(0, 100, 60, 40);
    auto* tree = new QTreeView(&w);
    tree->setObjectName("Tree1");
    auto* model = new QStandardItemModel(0, 2, tree);
    model->setHorizontalHeaderLabels({"A very long column caption", "B"});
    model->appendRow({new QStandardItem("Versioninformation"), new QStandardItem("2")});
    tree->setModel(model);
    tree->header()->setStretchLastSection(false);
    // One narrow section serves two expectations: both the header caption and the item below it
    // are too long for 40 pixels.
    tree->header()->resizeSection(0, 40);
    tree->setGeometry(0, 150, 200, 80);
    auto* bar = new QToolBar(&w);
    bar->setObjectName("Bar1");
    for (const char* t : {"Compile 16", "Compile 32", "Save", "Insert", "Edit", "Defaults", "Help"}) bar->addAction(t);
    bar->setGeometry(0, 240, 120, 30);
    auto* combo = new QComboBox(&w);
    combo->setObjectName("Combo1");
    // The first item becomes the current one, yet the expected message names the second, so a
    // check of only the text on show would not be enough.
    combo->addItems({"VOS_DOS", "VOS_DOS_WINDOWS16"});
    combo->setGeometry(150, 0, 60, 24);
    auto* low = new QLabel("Typography", &w);
    low->setObjectName("Low1");
    // Taken from the font's own height, so the label is 3 pixels too low whatever font the machine
    // uses.
    low->setGeometry(150, 30, 140, low->fontMetrics().height() - 3);
    auto* title = new CaptionLabel(&w);
    title->setObjectName("Title1");
    // CaptionLabel has no text of its own, so the caption quoted in the expected message can only
    // come from this dynamic property.
    title->setProperty("caption", "Grep Expert");
    title->setGeometry(150, 60, 120, 32);
    auto* wide = new QTreeView(&w);
    wide->setObjectName("Wide1");
    auto* wideModel = new QStandardItemModel(0, 2, wide);
    wideModel->setHorizontalHeaderLabels({"Facility", "Code"});
    wide->setModel(wideModel);
    // This column alone is wider than the 140-pixel view, whatever width the second one gets.
    wide->header()->resizeSection(0, 195);
    wide->setGeometry(150, 100, 140, 60);
    w.show();
    auto problems = qvtest::LayoutProblems(&w);
    // The fragments leave out measures that depend on the font. Only Title1 is matched with its
    // size, which CaptionLabel fixes at 120x36.
    for (const char* what :
         {"Label1: \"A label", "Button1: \"Insert resource\"", "Check1: \"Overwrite", "Check1: overlaps Over1",
          "Outside1: lies at", "Group1: title", "section \"A very long column caption\"", "item \"Versioninformation\"",
          "Bar1: tool bar hides", "Combo1: item \"VOS_DOS_WINDOWS16\"", "Low1: \"Typography\"",
          "Title1: \"Grep Expert\" needs 120x36", "Wide1: columns need"})
        EXPECT_TRUE(Mentions(problems, what)) << what;
    EXPECT_FALSE(qvtest::LayoutFits(&w));
}

TEST(LayoutWalker, FindsAOneColumnTreeCutByItsEdge) {
    QTreeView tree;
    tree.setHeaderHidden(true);
    auto* model = new QStandardItemModel(&tree);
    model->appendRow(new QStandardItem("Versioninformation of the project"));
    tree.setModel(model);
    // The only section is also the last one, and stretching would fit it to the view and undo the
    // width set next.
    tree.header()->setStretchLastSection(false);
    // With 600 pixels in a view 80 wide, it is the view's edge that cuts the text, not the section
    // as in Tree1 above.
    tree.header()->resizeSection(0, 600);
    tree.resize(80, 100);
    auto problems = qvtest::LayoutProblems(&tree);
    EXPECT_TRUE(Mentions(problems, "past the view's")) << problems.size();
    EXPECT_FALSE(tree.isVisible()) << "a window shown by the walker is hidden again";
}

// A small dialog: a name with its browse button, a kind, two columns of
// check boxes, and OK and Cancel. Tab must visit the fields (the browse
// button with its edit) in reading order, a grid of check boxes by rows or by
// columns, then the buttons.
TEST(LayoutWalker, TabOrderReadsTheFieldsThenTheButtons) {
    enum Order { Reading, ChecksByColumns, ButtonsBeforeKind, ChecksZigzag };
    const struct {
        Order order;
        bool fits;
    } cases[] = {{Reading, true}, {ChecksByColumns, true}, {ButtonsBeforeKind, false}, {ChecksZigzag, false}};
    // Each case builds a new dialog, so no tab order carries over from the case before.
    for (const auto& c : cases) {
        QDialog d;
        auto* grid = new QGridLayout(&d);
        auto* name = new QLineEdit(&d);
        auto* browse = new QPushButton("...", &d);
        auto* kind = new QComboBox(&d);
        QCheckBox* checks[4];
        for (int i = 0; i < 4; ++i) checks[i] = new QCheckBox(QString("Option %1").arg(i), &d);
        auto* ok = new QPushButton("OK", &d);
        auto* cancel = new QPushButton("Cancel", &d);
        grid->addWidget(name, 0, 0);
        grid->addWidget(browse, 0, 1);
        grid->addWidget(kind, 1, 0, 1, 2);
        auto* boxes = new QGridLayout;
        // Boxes 0 and 1 fill the left column, 2 and 3 the right. Read by rows the order is 0, 2,
        // 1, 3; by columns it is 0, 1, 2, 3.
        for (int i = 0; i < 4; ++i) boxes->addWidget(checks[i], i % 2, i / 2);  // two columns
        grid->addLayout(boxes, 2, 0, 1, 2);
        auto* row = new QHBoxLayout;
        row->addWidget(ok);
        row->addWidget(cancel);
        grid->addLayout(row, 3, 0, 1, 2);
        std::vector<QWidget*> chain{name, browse, kind, checks[0], checks[2], checks[1], checks[3], ok, cancel};
        if (c.order == ChecksByColumns)
            chain = {name, browse, kind, checks[0], checks[1], checks[2], checks[3], ok, cancel};
        if (c.order == ButtonsBeforeKind)
            chain = {name, browse, ok, cancel, kind, checks[0], checks[2], checks[1], checks[3]};
        // 0, 3, 1, 2 jumps across the grid and follows neither rows nor columns.
        if (c.order == ChecksZigzag)
            chain = {name, browse, kind, checks[0], checks[3], checks[1], checks[2], ok, cancel};
        // setTabOrder puts the second widget right after the first, so the pairs must be linked
        // from front to back; another order could break links already made.
        for (size_t i = 0; i + 1 < chain.size(); ++i) QWidget::setTabOrder(chain[i], chain[i + 1]);
        d.resize(d.sizeHint());
        const auto problems = qvtest::LayoutProblems(&d);
        // Only messages about the tab order count here, so another layout fault in this small
        // dialog would not change the result.
        EXPECT_EQ(Mentions(problems, "tab order"), !c.fits) << c.order << ": " << ::testing::PrintToString(problems);
    }
}

TEST(LayoutWalker, FindsAFieldShowingItsEndAndATitleWiderThanItsWindow) {
    QWidget w;
    w.setWindowTitle("A title far wider than this small window");
    w.resize(160, 80);
    auto* lay = new QVBoxLayout(&w);
    const QString text = "01/02/2026 10:11:12 and much more after it";
    // A line edit made with a text has its cursor at the end, so a field too narrow for the text
    // scrolls and shows the end.
    auto* end = new QLineEdit(text);
    end->setObjectName("AtEnd");
    end->setReadOnly(true);
    auto* start = new QLineEdit(text);
    start->setObjectName("AtStart");
    start->setReadOnly(true);
    // Moves the view back to the beginning of the text, the one difference from AtEnd.
    start->setCursorPosition(0);
    auto* typed = new QLineEdit(text);  // an edit the user types in scrolls as it must
    typed->setObjectName("Typed");
    lay->addWidget(end);
    lay->addWidget(start);
    lay->addWidget(typed);
    w.show();
    const auto problems = qvtest::LayoutProblems(&w);
    EXPECT_TRUE(Mentions(problems, "AtEnd")) << ::testing::PrintToString(problems);
    EXPECT_FALSE(Mentions(problems, "AtStart"));
    EXPECT_FALSE(Mentions(problems, "Typed"));
    EXPECT_TRUE(Mentions(problems, "title \"A title far wider"));

    // The second title is longer than the one reported above but must still pass, so width alone
    // does not make a title a fault.
    for (const char* fits : {"Ok", "Editor - /a/folder/with/a/long/path/to/an/open/file.txt"}) {
        w.setWindowTitle(fits);
        EXPECT_FALSE(Mentions(qvtest::LayoutProblems(&w), "title")) << fits;
    }
}

}  // namespace
