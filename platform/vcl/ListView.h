// A list view with the four styles of the class library (large icons, small
// icons, list, report) over one model of rows: a caption, sub-items, an
// image index and a data pointer. The icon styles show the rows in a
// QListView, the report style in a QTreeView; both share the model and the
// selection, so switching styles keeps the rows and the selected one.
// Texts are code page 1252.
#pragma once

#include <QPixmap>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QListView;
class QStackedWidget;
class QStandardItemModel;
class QTreeView;

enum TViewStyle { vsIcon = 0, vsSmallIcon = 1, vsList = 2, vsReport = 3 };

struct TListColumn {
    std::string Caption;
    int Width = 50;
    Qt::Alignment Alignment = Qt::AlignLeft;
};

class TListView : public QWidget {
  public:
    explicit TListView(QWidget* parent = nullptr);

    void SetLargeImages(std::vector<QPixmap> Images) { FLarge = std::move(Images); }
    void SetSmallImages(std::vector<QPixmap> Images) { FSmall = std::move(Images); }

    TViewStyle ViewStyle() const { return FStyle; }
    void SetViewStyle(TViewStyle Style);

    void SetColumns(const std::vector<TListColumn>& Columns);
    const std::vector<TListColumn>& Columns() const { return FColumns; }
    void Clear();
    int AddRow(const std::string& Caption, const std::vector<std::string>& SubItems, int ImageIndex, void* Data);
    int Count() const;
    std::string Caption(int Row) const;
    std::vector<std::string> SubItems(int Row) const;
    int ImageIndex(int Row) const;
    void* Data(int Row) const;

    // -1 when no row is selected / focused.
    int Selected() const;
    int Focused() const;
    void SetSelected(int Row);  // also focuses it; -1 clears
    void SetFocused(int Row);

    // The view showing the rows in the current style.
    QWidget* ActiveView() const;

    // Batches of changes are not painted until the last EndUpdate.
    void BeginUpdate();
    void EndUpdate();

    std::function<void()> OnEnter;  // the list got the focus
    std::function<void()> OnDblClick;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QPixmap Image(int index, bool large) const;
    void ApplyImages();

    QStandardItemModel* FModel;
    QStackedWidget* FStack;
    QTreeView* FReport;
    QListView* FIcons;
    TViewStyle FStyle = vsReport;
    std::vector<TListColumn> FColumns;
    std::vector<QPixmap> FLarge;
    std::vector<QPixmap> FSmall;
    int FUpdates = 0;
};
