// TBrowseDir, the folder dialog, and BrowseForDir, which runs it. There are
// no drive letters here: the dialog shows the folder tree from the root.
// Folder texts end in the path delimiter "/" when they come back.
#pragma once

#include <QDialog>
#include <QString>

#include <functional>
#include <string>

class QFileSystemModel;
class QLabel;
class QTreeView;

class TBrowseDir : public QDialog {
  public:
    explicit TBrowseDir(QWidget* parent = nullptr);

    // Opens the tree at a folder; a missing one opens at the current folder.
    void SetStartFolder(const std::string& folder);
    // The tree's folder changed: it becomes the chosen folder.
    void DlbChange();
    void FormShow();
    const std::string& Chosen() const { return FChosen; }
    QTreeView* Dlb() const { return FDlb; }

  protected:
    void showEvent(QShowEvent*) override;
    bool eventFilter(QObject* o, QEvent* e) override;

  private:
    std::string CurrentFolder() const;
    void ShowStartFolder();

    QLabel* FDir;
    QTreeView* FDlb;
    QFileSystemModel* FModel;
    std::string FChosen;
    QString FStart;  // the start folder, absolute and clean
    bool FFollowStart = false;
};

// Dir := StartDir; on OK, Dir := the chosen folder with one trailing "/".
void BrowseForDir(const std::string& startDir, std::string& dir);

// How the dialog is run; tests replace it so that nothing waits in a modal
// loop. The default runs exec().
using TBrowseDirRunner = std::function<int(TBrowseDir&)>;
void SetBrowseDirRunner(TBrowseDirRunner runner);
