// The hit list's rows, read from the file a page at a time.
#include "GrepList.h"

#include "GrepStrm.h"
#include "rtl/Ansi.h"

#include <algorithm>
#include <exception>

namespace grep {

// Serves a Qt table view with one file's hits. Show and Clear swap the source inside a model
// reset. After that, data and Row split a row number into a page number and an index within the
// page, and Page finds that page in its cache or builds it from the file. Cached pages are known
// by number alone, so a new source must drop them.
void THitListModel::Show(const std::string& path, const TGrepResults& results, int64_t first, int64_t count) {
    beginResetModel();
    FPath = path;
    FResults = &results;
    FFirst = first;
    // With 100 records, first 90 and count 20 this gives 10 rows; a range past the end gives 0.
    // The upper bound keeps the count within Qt's int rows.
    FCount = std::clamp<int64_t>(std::min(count, results.HitCount() - first), 0, INT32_MAX);
    FPages.clear();
    endResetModel();
}

void THitListModel::Clear() {
    beginResetModel();
    FPath.clear();
    FResults = nullptr;
    FFirst = FCount = 0;
    FPages.clear();
    endResetModel();
}

// The returned reference lasts until its page is dropped, so callers use it at once. A cache hit
// does not move its page forward: the page built earliest goes first.
const THitListModel::TPage& THitListModel::Page(int64_t number) const {
    for (const TPage& p : FPages)
        if (p.Number == number) return p;
    TPage page{number, {}};
    // With 600 rows, page 2 runs from 512 to 600 and holds 88.
    const int64_t from = number * kPageRows, to = std::min<int64_t>(FCount, from + kPageRows);
    // Sized before the file is opened, so a failed read still leaves every index valid.
    page.Rows.resize(static_cast<size_t>(std::max<int64_t>(0, to - from)));
    try {
        TFileLines lines(FPath);
        for (int64_t r = from; r < to; ++r)
            page.Rows[static_cast<size_t>(r - from)] =
                HitRow(FResults->Hits()[static_cast<size_t>(FFirst + r)], FResults->Binary(), lines);
    } catch (const std::exception&) {
        // A file gone since it was listed: its rows stay blank. The list
        // said so when it was filled.
    }
    FPages.push_front(std::move(page));
    if (FPages.size() > kPagesKept) FPages.pop_back();
    return FPages.front();
}

THitRow THitListModel::Row(int row) const {
    if (row < 0 || row >= FCount || !FResults) return {};
    return Page(row / kPageRows).Rows[static_cast<size_t>(row % kPageRows)];
}

int THitListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : static_cast<int>(FCount); }

int THitListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 3; }

QVariant THitListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= FCount) return {};
    if (role == Qt::TextAlignmentRole && index.column() == 1)
        return QVariant(static_cast<int>(Qt::AlignRight | Qt::AlignVCenter));
    if (role != Qt::DisplayRole) return {};
    const int row = index.row();
    const THitRow& r = Page(row / kPageRows).Rows[static_cast<size_t>(row % kPageRows)];
    switch (index.column()) {
    case 0:
        return QString::fromLatin1(r.Line);
    case 1:
        return QString::fromLatin1(r.Offset);
    default:
        return FileTextToQString(r.Text);
    }
}

QVariant THitListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section > 2) return {};
    if (role == Qt::DisplayRole) return QString::fromLatin1(section == 0 ? "Line" : section == 1 ? "Offset" : "Text");
    if (role == Qt::TextAlignmentRole && section == 1)
        return QVariant(static_cast<int>(Qt::AlignRight | Qt::AlignVCenter));
    return {};
}

}  // namespace grep
