// The rows of the grep window's hit list. The list shows the hits of one
// file, which may be half a million: a row is made only when the list asks
// for it, its line read from the file then, a page of rows at a time, and
// only the last few pages are kept. Filling the list costs nothing, and its
// memory follows the rows on screen, not the file's hits.
#pragma once

#include "GrepHits.h"

#include <QAbstractTableModel>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace grep {

class THitListModel : public QAbstractTableModel {
  public:
    explicit THitListModel(QObject* parent) : QAbstractTableModel(parent) {}

    // Lists the hits first .. first + count - 1 of the records, which are
    // those of the file at path; the records must outlive the rows (Clear
    // first when they change).
    void Show(const std::string& path, const TGrepResults& results, int64_t first, int64_t count);
    void Clear();

    int Count() const { return static_cast<int>(FCount); }
    // The hit record's index of a row.
    int64_t HitIndex(int row) const { return FFirst + row; }
    // A row as the file holds it: the line's text as bytes.
    THitRow Row(int row) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  private:
    static constexpr int kPageRows = 256;
    static constexpr size_t kPagesKept = 8;
    struct TPage {
        int64_t Number;
        std::vector<THitRow> Rows;
    };
    const TPage& Page(int64_t number) const;

    std::string FPath;
    const TGrepResults* FResults = nullptr;
    int64_t FFirst = 0, FCount = 0;
    mutable std::deque<TPage> FPages;  // the most recent first
};

}  // namespace grep
