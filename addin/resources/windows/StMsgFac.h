// The facility editor: a modal window over the message tables' facility
// names and codes. Changes reach the table and the message editor's
// Facility list at once; the window's Cancel only tells the owner that
// something changed, it undoes nothing.
#pragma once

#include <QDialog>

#include <functional>

class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTreeWidget;
class QTreeWidgetItem;
class TMessageResource;

class TStMsgFacilityEditor : public QDialog {
  public:
    // Facility is the open message editor's list, kept in step with the
    // table's names; nil when there is none.
    TStMsgFacilityEditor(QWidget* Owner, TMessageResource& Table, QComboBox* Facility);

    // Runs once when the window closes after a change (Cancel, or any
    // other way out of it).
    std::function<void()> OnChanged;

    QTreeWidget* FacList;
    QLineEdit* FacName;
    QSpinBox* FacCode;
    QPushButton *btnAddFac, *btnModFac, *btnDelFac, *btnCancel;

    void btnAddFacClick();
    void btnModFacClick();
    void btnDelFacClick();
    void btnCancelClick();
    bool Changed() const { return FChanged; }

  protected:
    void showEvent(QShowEvent* Event) override;
    void done(int Result) override;

  private:
    void FormCreate();
    void FacListChange(QTreeWidgetItem* Item);
    // The row other than Except whose name (any case) or code is taken.
    QTreeWidgetItem* RowNamed(const std::string& Name, QTreeWidgetItem* Except) const;
    QTreeWidgetItem* RowWithCode(int Code, QTreeWidgetItem* Except) const;
    bool Refused(const std::string& Name, int Code, QTreeWidgetItem* Except);
    void SetRow(QTreeWidgetItem* Row, const std::string& Name, int Code);
    void SelectRow(QTreeWidgetItem* Row);

    TMessageResource& FTable;
    QComboBox* FFacility;
    bool FLoading = false;
    bool FChanged = false;
    bool FReported = false;
};
