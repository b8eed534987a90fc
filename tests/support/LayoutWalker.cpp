// The layout walker. The measures are the style's own: a text fits when the
// rectangle the style draws it into is at least as large as the text, so a
// check fails exactly where the painted text would be elided or clipped.
#include "LayoutWalker.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

#include <sstream>

namespace qvtest {
namespace {

// Items looked at in one view at most: enough for any window at its design
// size, and it keeps a walk over a large list quick.
constexpr int MaxItems = 2000;

std::string NameOf(const QWidget* w) {
    QString n = w->objectName();
    return (n.isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : n).toStdString();
}

std::string PathOf(const QWidget* w, const QWidget* root) {
    std::string path = NameOf(w);
    for (const QWidget* p = w->parentWidget(); p && w != root; p = p->parentWidget()) {
        path = NameOf(p) + "/" + path;
        if (p == root) break;
    }
    return path;
}

std::string Quote(const QString& s) { return "\"" + s.toStdString() + "\""; }

std::string Sz(const QSize& s) { return std::to_string(s.width()) + "x" + std::to_string(s.height()); }

class Walker {
  public:
    explicit Walker(QWidget* root) : Root(root) {}

    void Walk(QWidget* w) {
        if (w != Root && (w->isWindow() || !w->isVisibleTo(Root))) return;
        CheckText(w);
        CheckChildren(w);
        for (QObject* o : w->children())
            if (auto* c = qobject_cast<QWidget*>(o)) Walk(c);
    }

    std::vector<std::string> Problems;

  private:
    QWidget* Root;

    void Add(const QWidget* w, const std::string& what) { Problems.push_back(PathOf(w, Root) + ": " + what); }

    void CheckText(QWidget* w) {
        if (auto* l = qobject_cast<QLabel*>(w)) return CheckLabel(l);
        if (auto* b = qobject_cast<QPushButton*>(w)) return CheckButton(b, QStyle::SE_PushButtonContents);
        if (auto* b = qobject_cast<QCheckBox*>(w)) return CheckButton(b, QStyle::SE_CheckBoxContents);
        if (auto* b = qobject_cast<QRadioButton*>(w)) return CheckButton(b, QStyle::SE_RadioButtonContents);
        if (auto* b = qobject_cast<QToolButton*>(w)) return CheckToolButton(b);
        if (auto* g = qobject_cast<QGroupBox*>(w)) return CheckGroupBox(g);
        if (auto* h = qobject_cast<QHeaderView*>(w)) return CheckHeader(h);
        if (auto* v = qobject_cast<QAbstractItemView*>(w)) return CheckItems(v);
        if (auto* t = qobject_cast<QTabBar*>(w)) return CheckTabs(t);
        if (auto* t = qobject_cast<QToolBar*>(w)) return CheckExtension(t, "qt_toolbar_ext_button", "tool bar");
        if (auto* m = qobject_cast<QMenuBar*>(w)) return CheckExtension(m, "qt_menubar_ext_button", "menu bar");
    }

    void CheckLabel(QLabel* l) {
        if (l->text().isEmpty() || !l->pixmap().isNull()) return;
        if (l->wordWrap()) {
            int need = l->heightForWidth(l->width());
            if (need > l->height())
                Add(l, Quote(l->text()) + " wraps to " + std::to_string(need) + " px high, label is " +
                           std::to_string(l->height()));
            return;
        }
        QSize hint = l->sizeHint();
        if (hint.width() > l->width() || hint.height() > l->height())
            Add(l, Quote(l->text()) + " needs " + Sz(hint) + ", label is " + Sz(l->size()));
    }

    void CheckButton(QAbstractButton* b, QStyle::SubElement contents) {
        if (b->text().isEmpty()) return;
        QStyleOptionButton opt;
        opt.initFrom(b);
        opt.text = b->text();
        opt.icon = b->icon();
        opt.iconSize = b->iconSize();
        if (auto* p = qobject_cast<QPushButton*>(b)) {
            if (p->isFlat()) opt.features |= QStyleOptionButton::Flat;
            if (p->menu()) opt.features |= QStyleOptionButton::HasMenu;
            if (p->autoDefault()) opt.features |= QStyleOptionButton::AutoDefaultButton;
            if (p->isDefault()) opt.features |= QStyleOptionButton::DefaultButton;
        }
        QRect room = b->style()->subElementRect(contents, &opt, b);
        QSize need = b->fontMetrics().size(Qt::TextShowMnemonic, b->text());
        if (!opt.icon.isNull() && qobject_cast<QPushButton*>(b)) need.rwidth() += opt.iconSize.width() + 4;
        if (need.width() > room.width() || need.height() > room.height())
            Add(b, Quote(b->text()) + " needs " + Sz(need) + ", the style gives it " + Sz(room.size()));
    }

    void CheckToolButton(QToolButton* b) {
        bool textShown = !b->text().isEmpty() && (b->toolButtonStyle() != Qt::ToolButtonIconOnly || b->icon().isNull());
        if (!textShown) return;
        QSize hint = b->sizeHint();
        if (hint.width() > b->width() || hint.height() > b->height())
            Add(b, Quote(b->text()) + " needs " + Sz(hint) + ", button is " + Sz(b->size()));
    }

    void CheckGroupBox(QGroupBox* g) {
        if (g->title().isEmpty()) return;
        QStyleOptionGroupBox opt;
        opt.initFrom(g);
        opt.text = g->title();
        opt.lineWidth = 1;
        opt.textAlignment = g->alignment();
        opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        if (g->isCheckable()) opt.subControls |= QStyle::SC_GroupBoxCheckBox;
        QRect label = g->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, g);
        if (!g->rect().contains(label))
            Add(g, "title " + Quote(g->title()) + " needs " + std::to_string(label.right() + 1) + " px, group box is " +
                       std::to_string(g->width()));
    }

    void CheckHeader(QHeaderView* h) {
        QAbstractItemModel* m = h->model();
        if (!m) return;
        for (int i = 0; i < h->count(); ++i) {
            if (h->isSectionHidden(i) || h->sectionSize(i) == 0) continue;
            QString text = m->headerData(i, h->orientation(), Qt::DisplayRole).toString();
            if (text.isEmpty()) continue;
            QStyleOptionHeader opt;
            opt.initFrom(h);
            opt.section = i;
            opt.text = text;
            opt.orientation = h->orientation();
            opt.textAlignment = h->defaultAlignment();
            opt.icon = qvariant_cast<QIcon>(m->headerData(i, h->orientation(), Qt::DecorationRole));
            if (h->isSortIndicatorShown() && h->sortIndicatorSection() == i)
                opt.sortIndicator = QStyleOptionHeader::SortDown;
            QSize need = h->style()->sizeFromContents(QStyle::CT_HeaderSection, &opt, QSize(), h);
            int room = h->sectionSize(i);
            int needed = h->orientation() == Qt::Horizontal ? need.width() : need.height();
            if (needed > room)
                Add(h,
                    "section " + Quote(text) + " needs " + std::to_string(needed) + " px, has " + std::to_string(room));
        }
    }

    // Rows of the view in display order: the root's rows and, in a tree,
    // the rows of every expanded item.
    void CollectRows(QAbstractItemView* v, const QModelIndex& parent, std::vector<QModelIndex>& rows) {
        QAbstractItemModel* m = v->model();
        auto* tree = qobject_cast<QTreeView*>(v);
        auto* list = qobject_cast<QListView*>(v);
        auto* table = qobject_cast<QTableView*>(v);
        int firstColumn = list ? list->modelColumn() : 0;
        for (int r = 0; r < m->rowCount(parent) && int(rows.size()) < MaxItems; ++r) {
            if (tree && tree->isRowHidden(r, parent)) continue;
            if (list && list->isRowHidden(r)) continue;
            if (table && table->isRowHidden(r)) continue;
            QModelIndex idx = m->index(r, firstColumn, parent);
            rows.push_back(idx);
            if (tree && tree->isExpanded(idx)) CollectRows(v, m->index(r, 0, parent), rows);
        }
    }

    void CheckItems(QAbstractItemView* v) {
        QAbstractItemModel* m = v->model();
        if (!m) return;
        auto* list = qobject_cast<QListView*>(v);
        // Icon mode lays texts out on a grid and wraps them; nothing to elide.
        if (list && list->viewMode() == QListView::IconMode) return;
        auto* tree = qobject_cast<QTreeView*>(v);
        auto* table = qobject_cast<QTableView*>(v);
        std::vector<int> columns;
        if (list) {
            columns.push_back(list->modelColumn());
        } else {
            for (int c = 0; c < m->columnCount(v->rootIndex()); ++c) {
                if (tree && tree->isColumnHidden(c)) continue;
                if (table && table->isColumnHidden(c)) continue;
                columns.push_back(c);
            }
        }
        std::vector<QModelIndex> rows;
        CollectRows(v, v->rootIndex(), rows);
        QStyleOptionViewItem opt;
        opt.initFrom(v);
        opt.widget = v;
        opt.textElideMode = v->textElideMode();
        int pm = v->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, v);
        opt.decorationSize = v->iconSize().isValid() ? v->iconSize() : QSize(pm, pm);
        const bool oneColumnTree = tree && columns.size() == 1;
        const int viewportWidth = v->viewport()->width();
        int reported = 0;
        for (const QModelIndex& row : rows) {
            for (int c : columns) {
                QModelIndex idx = row.sibling(row.row(), c);
                if (!idx.isValid() || idx.data(Qt::DisplayRole).toString().isEmpty()) continue;
                QRect rect = v->visualRect(idx);
                if (rect.width() <= 0) continue;
                opt.rect = rect;
                QSize need = v->itemDelegateForIndex(idx)->sizeHint(opt, idx);
                std::string text = Quote(idx.data(Qt::DisplayRole).toString());
                if (need.width() > rect.width()) {
                    Add(v, "item " + text + " needs " + std::to_string(need.width()) + " px, column " +
                               std::to_string(c) + " gives " + std::to_string(rect.width()));
                    ++reported;
                } else if (oneColumnTree && rect.left() + need.width() > viewportWidth) {
                    Add(v, "item " + text + " runs to " + std::to_string(rect.left() + need.width()) +
                               " px, past the view's " + std::to_string(viewportWidth));
                    ++reported;
                }
                // A column too narrow for one item is usually too narrow for
                // many; a handful is enough to see the fault.
                if (reported >= 5) return;
            }
        }
    }

    void CheckTabs(QTabBar* t) {
        bool across = t->shape() == QTabBar::RoundedNorth || t->shape() == QTabBar::RoundedSouth ||
                      t->shape() == QTabBar::TriangularNorth || t->shape() == QTabBar::TriangularSouth;
        int need = across ? t->sizeHint().width() : t->sizeHint().height();
        int room = across ? t->width() : t->height();
        if (need > room) Add(t, "tabs need " + std::to_string(need) + " px, the bar has " + std::to_string(room));
    }

    void CheckExtension(QWidget* bar, const char* name, const char* what) {
        auto* ext = bar->findChild<QWidget*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
        if (ext && ext->isVisibleTo(Root))
            Add(bar, std::string(what) + " hides items behind its extension button at width " +
                         std::to_string(bar->width()));
    }

    // Siblings must not overlap, and each must lie inside its parent, except
    // inside a scroll area's viewport, where content larger than the view is
    // what scrolling is for.
    void CheckChildren(QWidget* parent) {
        std::vector<QWidget*> kids;
        for (QObject* o : parent->children()) {
            auto* c = qobject_cast<QWidget*>(o);
            if (c && !c->isWindow() && c->isVisibleTo(Root)) kids.push_back(c);
        }
        auto* area = qobject_cast<QAbstractScrollArea*>(parent->parentWidget());
        bool scrolled = area && area->viewport() == parent;
        for (size_t i = 0; i < kids.size(); ++i) {
            QRect g = kids[i]->geometry();
            if (!scrolled && !parent->rect().contains(g) && !g.isEmpty())
                Add(kids[i], "lies at " + std::to_string(g.x()) + "," + std::to_string(g.y()) + " " + Sz(g.size()) +
                                 ", outside its parent's " + Sz(parent->size()));
            for (size_t j = i + 1; j < kids.size(); ++j) {
                if (g.intersects(kids[j]->geometry()))
                    Add(kids[i],
                        "overlaps " + NameOf(kids[j]) + " (" + Sz(g.intersected(kids[j]->geometry()).size()) + ")");
            }
        }
    }
};

}  // namespace

std::vector<std::string> LayoutProblems(QWidget* Window) {
    if (!Window) return {"no window"};
    const bool wasHidden = !Window->isVisible();
    if (wasHidden) Window->show();
    // Pending layout requests would leave children at their old places.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    Walker w(Window);
    w.Walk(Window);
    if (wasHidden) Window->hide();
    return w.Problems;
}

::testing::AssertionResult LayoutFits(QWidget* Window) {
    std::vector<std::string> problems = LayoutProblems(Window);
    if (problems.empty()) return ::testing::AssertionSuccess();
    std::ostringstream out;
    out << problems.size() << " layout problem(s) in " << (Window ? NameOf(Window) : "null") << " at "
        << (Window ? Sz(Window->size()) : "") << ":";
    for (const auto& p : problems) out << "\n  " << p;
    return ::testing::AssertionFailure() << out.str();
}

}  // namespace qvtest
