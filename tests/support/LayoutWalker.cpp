// The layout walker. The measures are the style's own: a text fits when the
// rectangle the style draws it into is at least as large as the text, so a
// check fails exactly where the painted text would be elided or clipped.
#include "LayoutWalker.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QBoxLayout>
#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

#include <algorithm>
#include <climits>
#include <map>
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
        if (auto* c = qobject_cast<QComboBox*>(w)) return CheckCombo(c);
        if (auto* e = qobject_cast<QLineEdit*>(w)) return CheckReadOnlyEdit(e);
        if (w->property("caption").isValid()) return CheckCaption(w);
    }

    // A field that shows a text (read-only) and cannot show it whole must
    // show its start: scrolled to the end it cuts the beginning, which is
    // what a reader looks at first.
    void CheckReadOnlyEdit(QLineEdit* e) {
        if (!e->isReadOnly() || e->text().isEmpty() || e->cursorPosition() == 0) return;
        const int need = e->fontMetrics().horizontalAdvance(e->displayText());
        QStyleOptionFrame opt;
        opt.initFrom(e);
        opt.lineWidth = e->hasFrame() ? e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, e) : 0;
        const QRect room = e->style()->subElementRect(QStyle::SE_LineEditContents, &opt, e);
        if (need > room.width() - 4)
            Add(e, Quote(e->text()) + " needs " + std::to_string(need) + " px, field shows " +
                       std::to_string(room.width()) + " and is scrolled away from its start");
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

    // The combo box is measured as Qt sizes one that adjusts to its contents:
    // the widest item (with its icon) within the style's frame and arrow.
    void CheckCombo(QComboBox* c) {
        // An editable box holds what the user typed and scrolls it, as an
        // edit does; a pick list's items are the form's own texts.
        if (c->isEditable()) return;
        int longest = -1, need = 0;
        bool icons = false;
        for (int i = 0; i < c->count(); ++i) {
            int w = c->fontMetrics().boundingRect(c->itemText(i)).width();
            if (!c->itemIcon(i).isNull()) {
                w += c->iconSize().width() + 4;
                icons = true;
            }
            if (w > need) need = w, longest = i;
        }
        if (longest < 0) return;
        QStyleOptionComboBox opt;
        opt.initFrom(c);
        opt.editable = c->isEditable();
        opt.frame = c->hasFrame();
        opt.iconSize = c->iconSize();
        QSize contents(need, std::max(c->fontMetrics().height(), 14) + 2);
        if (icons) contents.setHeight(std::max(contents.height(), c->iconSize().height() + 2));
        QSize hint = c->style()->sizeFromContents(QStyle::CT_ComboBox, &opt, contents, c);
        if (hint.width() > c->width())
            Add(c, "item " + Quote(c->itemText(longest)) + " needs " + std::to_string(hint.width()) +
                       " px, combo box is " + std::to_string(c->width()));
    }

    // A label of the class library, which draws its caption itself: its size
    // hint is the room the caption needs, descenders and any emboss included.
    void CheckCaption(QWidget* w) {
        const QString caption = w->property("caption").toString();
        if (caption.isEmpty()) return;
        QSize hint = w->sizeHint();
        if (hint.width() > w->width() || hint.height() > w->height())
            Add(w, Quote(caption) + " needs " + Sz(hint) + ", label is " + Sz(w->size()));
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
        // A list's columns all in view: the last one takes what is left.
        if (tree && !tree->isHeaderHidden() && tree->header()->length() > tree->viewport()->width())
            Add(v, "columns need " + std::to_string(tree->header()->length()) + " px, the view shows " +
                       std::to_string(tree->viewport()->width()));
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

// The tab order against the reading order of the form. A widget's place is
// the list of its ancestors' places among their siblings, so whole columns
// and group boxes read one after the other and their insides in turn.
class TabOrder {
  public:
    explicit TabOrder(QWidget* root) : Root(root) {}

    // Empty when Tab visits the fields, then the command buttons, each in
    // reading order; otherwise one line with both orders.
    std::string Problem() {
        std::vector<QWidget*> stops = Stops();
        for (size_t i = 0; i < stops.size(); ++i) Visit[stops[i]] = int(i);
        std::vector<QWidget*> fields, commands;
        for (QWidget* w : stops) (IsCommand(w) ? commands : fields).push_back(w);
        auto byPlace = [this](QWidget* a, QWidget* b) { return Place(a) < Place(b); };
        std::stable_sort(fields.begin(), fields.end(), byPlace);
        std::stable_sort(commands.begin(), commands.end(), byPlace);
        fields.insert(fields.end(), commands.begin(), commands.end());
        if (fields == stops) return {};
        return "tab order " + Names(stops) + " differs from the reading order " + Names(fields);
    }

  private:
    QWidget* Root;
    std::map<QWidget*, int> Visit;  // a tab stop's turn
    std::map<QWidget*, std::vector<QWidget*>> Orders;

    // The first turn of a tab stop within the widget or layout item.
    int FirstVisit(QWidget* w) const {
        int first = INT_MAX;
        for (const auto& [stop, turn] : Visit)
            if (stop == w || w->isAncestorOf(stop)) first = std::min(first, turn);
        return first;
    }
    int FirstVisit(QLayoutItem* it) const {
        if (it->widget()) return FirstVisit(it->widget());
        int first = INT_MAX;
        if (QLayout* l = it->layout())
            for (int i = 0; i < l->count(); ++i) first = std::min(first, FirstVisit(l->itemAt(i)));
        return first;
    }

    // Of two readings of a container, by rows or by columns, the one that
    // Tab follows better: both are reading orders, and a form of columns
    // (two columns of check boxes) reads down each column.
    template <class T>
    std::vector<T> Closer(std::vector<T> byRows, std::vector<T> byColumns) const {
        auto inversions = [this](const std::vector<T>& order) {
            std::vector<int> turns;
            for (T t : order)
                if (int v = FirstVisit(t); v != INT_MAX) turns.push_back(v);
            int n = 0;
            for (size_t i = 0; i < turns.size(); ++i)
                for (size_t j = i + 1; j < turns.size(); ++j) n += turns[i] > turns[j];
            return n;
        };
        return inversions(byColumns) < inversions(byRows) ? byColumns : byRows;
    }

    static std::string Names(const std::vector<QWidget*>& ws) {
        std::string out;
        for (QWidget* w : ws) out += (out.empty() ? "" : " > ") + NameOf(w);
        return out;
    }

    static bool TakesTab(const QWidget* w) {
        return (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !w->focusProxy() && w->isEnabled();
    }

    // The widgets Tab stops at, in the order it visits them.
    std::vector<QWidget*> Stops() {
        std::vector<QWidget*> stops;
        for (QWidget* w = Root->nextInFocusChain(); w && w != Root && stops.size() < MaxItems;
             w = w->nextInFocusChain())
            if (w->window() == Root && w->isVisibleTo(Root) && TakesTab(w)) stops.push_back(w);
        return stops;
    }

    // A push button is a command unless it shares its layout, or without a
    // layout its row, with a field.
    bool IsCommand(QWidget* w) {
        if (!qobject_cast<QPushButton*>(w)) return false;
        QWidget* parent = w->parentWidget();
        auto isField = [&](QWidget* o) {
            return o && o != w && !qobject_cast<QPushButton*>(o) && o->isVisibleTo(Root) && TakesTab(o);
        };
        if (QLayout* l = parent->layout() ? Holding(parent->layout(), w) : nullptr) {
            for (int i = 0; i < l->count(); ++i)
                if (isField(l->itemAt(i)->widget())) return false;
            return true;
        }
        const QRect g = w->geometry();
        for (QObject* o : parent->children()) {
            auto* c = qobject_cast<QWidget*>(o);
            if (isField(c) && !c->isWindow() && SameRow(c->geometry(), g) && c->geometry().right() < g.left())
                return false;
        }
        return true;
    }

    static bool SameRow(const QRect& a, const QRect& b) {
        return std::abs(a.center().y() - b.center().y()) * 2 < std::min(a.height(), b.height());
    }

    static bool SameColumn(const QRect& a, const QRect& b) {
        return std::abs(a.center().x() - b.center().x()) * 2 < std::min(a.width(), b.width());
    }

    // The layout that holds the widget as one of its own items.
    static QLayout* Holding(QLayout* l, QWidget* w) {
        for (int i = 0; i < l->count(); ++i) {
            QLayoutItem* it = l->itemAt(i);
            if (it->widget() == w) return l;
            if (QLayout* sub = it->layout())
                if (QLayout* found = Holding(sub, w)) return found;
        }
        return nullptr;
    }

    std::vector<int> Place(QWidget* w) {
        std::vector<QWidget*> line;
        for (QWidget* p = w; p && p != Root; p = p->parentWidget()) line.push_back(p);
        std::vector<int> place;
        for (auto it = line.rbegin(); it != line.rend(); ++it) {
            QWidget* parent = (*it)->parentWidget();
            auto found = Orders.find(parent);
            if (found == Orders.end()) found = Orders.emplace(parent, ChildrenInOrder(parent)).first;
            const auto& order = found->second;
            place.push_back(int(std::find(order.begin(), order.end(), *it) - order.begin()));
        }
        return place;
    }

    // The children in reading order: those in the layout as it reads, then
    // the others by their place on the parent.
    std::vector<QWidget*> ChildrenInOrder(QWidget* parent) {
        std::vector<QWidget*> order;
        // The tabs name the page below them, wherever they stand.
        if (auto* tabs = qobject_cast<QTabWidget*>(parent)) order.push_back(tabs->tabBar());
        if (parent->layout()) FromLayout(parent->layout(), order);
        std::vector<QWidget*> loose;
        for (QObject* o : parent->children()) {
            auto* c = qobject_cast<QWidget*>(o);
            if (c && !c->isWindow() && std::find(order.begin(), order.end(), c) == order.end()) loose.push_back(c);
        }
        loose = Closer(ByPlace(loose, false), ByPlace(loose, true));
        order.insert(order.end(), loose.begin(), loose.end());
        return order;
    }

    // Widgets placed by hand: top to bottom, those whose middles lie within
    // each other's height sharing a row, read left to right; or by columns
    // the other way about.
    static std::vector<QWidget*> ByPlace(std::vector<QWidget*> ws, bool byColumns) {
        auto across = [&](QWidget* w) { return byColumns ? w->geometry().center().y() : w->geometry().left(); };
        auto down = [&](QWidget* w) { return byColumns ? w->geometry().center().x() : w->geometry().center().y(); };
        auto together = [&](QWidget* a, QWidget* b) {
            return byColumns ? SameColumn(a->geometry(), b->geometry()) : SameRow(a->geometry(), b->geometry());
        };
        std::stable_sort(ws.begin(), ws.end(), [&](QWidget* a, QWidget* b) { return down(a) < down(b); });
        for (size_t line = 0; line < ws.size();) {
            size_t end = line + 1;
            while (end < ws.size() && together(ws[line], ws[end])) ++end;
            std::stable_sort(ws.begin() + line, ws.begin() + end,
                             [&](QWidget* a, QWidget* b) { return across(a) < across(b); });
            line = end;
        }
        return ws;
    }

    void FromLayout(QLayout* l, std::vector<QWidget*>& order) {
        std::vector<QLayoutItem*> items;
        if (auto* grid = qobject_cast<QGridLayout*>(l)) {
            std::vector<std::pair<std::pair<int, int>, QLayoutItem*>> cells;
            for (int i = 0; i < grid->count(); ++i) {
                int r, c, rs, cs;
                grid->getItemPosition(i, &r, &c, &rs, &cs);
                cells.push_back({{r, c}, grid->itemAt(i)});
            }
            auto reading = [&](bool byColumns) {
                auto key = [&](const auto& cell) {
                    return byColumns ? std::pair(cell.first.second, cell.first.first) : cell.first;
                };
                std::stable_sort(cells.begin(), cells.end(),
                                 [&](const auto& a, const auto& b) { return key(a) < key(b); });
                std::vector<QLayoutItem*> out;
                for (const auto& cell : cells) out.push_back(cell.second);
                return out;
            };
            items = Closer(reading(false), reading(true));
        } else if (auto* form = qobject_cast<QFormLayout*>(l)) {
            for (int r = 0; r < form->rowCount(); ++r)
                for (auto role : {QFormLayout::LabelRole, QFormLayout::FieldRole, QFormLayout::SpanningRole})
                    if (QLayoutItem* it = form->itemAt(r, role)) items.push_back(it);
        } else {
            for (int i = 0; i < l->count(); ++i) items.push_back(l->itemAt(i));
            auto* box = qobject_cast<QBoxLayout*>(l);
            if (box && (box->direction() == QBoxLayout::RightToLeft || box->direction() == QBoxLayout::BottomToTop))
                std::reverse(items.begin(), items.end());
        }
        for (QLayoutItem* it : items) {
            if (it->widget())
                order.push_back(it->widget());
            else if (it->layout())
                FromLayout(it->layout(), order);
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
    // The title bar, in the bold face window managers use, holds the title,
    // the window's icon and its buttons: room for about three more lines'
    // height. A title that names an open file by its path is as long as the
    // path, and is left out.
    if (QString title = Window->windowTitle(); !title.isEmpty() && !title.contains('/')) {
        QFont bold = QApplication::font();
        bold.setBold(true);
        const QFontMetrics fm(bold);
        const int need = fm.horizontalAdvance(title) + 3 * fm.height();
        if (need > Window->width())
            w.Problems.push_back(NameOf(Window) + ": title " + Quote(title) + " needs " + std::to_string(need) +
                                 " px, window is " + std::to_string(Window->width()));
    }
    if (std::string tab = qobject_cast<QDialog*>(Window) ? TabOrder(Window).Problem() : std::string(); !tab.empty())
        w.Problems.push_back(NameOf(Window) + ": " + tab);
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
