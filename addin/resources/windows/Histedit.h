// THistoryEditor: the resource editor's window for the project's version
// history. Unlike the other item editors it has no id and no stepping: it
// appends entries stamped with the versions and the date of the main
// window's version page, and changes or removes the entry of the selected
// row of the main window's History list.
#pragma once

#include <QDialog>
#include <QPointer>

#include <string>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TResEditr;

class THistoryEditor : public QDialog {
  public:
    explicit THistoryEditor(TResEditr* Main);
    ~THistoryEditor() override;

    QLineEdit* Author;
    QPlainTextEdit* Hist;
    QPushButton *AddHis, *UpdHis, *DelHist, *CloseIt;

    void AddHisClick();
    void UpdHisClick();
    void DelHistClick();
    void CloseItClick();
    void ClearFields();
    // Author and text of a row of the main window's History list.
    void LoadRow(const QTreeWidgetItem* Row);

    // The entry's text as the project keeps it (lines joined by CR LF),
    // and back.
    std::string HistText() const;
    void SetHistText(const std::string& Text);

  protected:
    void showEvent(QShowEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;
    // Escape closes the window without a close event.
    void reject() override;

  private:
    void FormShow();
    void FormClose();
    void LimitHist();
    QTreeWidget* List() const;

    QPointer<TResEditr> FMain;
    // For the memo's typing limit: its size before the last change (line
    // breaks as two), where that change put its text, and whether the
    // program itself is filling it.
    size_t FHistSize = 0;
    int FChangeAt = 0, FChangeEnd = 0;
    bool FLoading = false;
};
