// TRcDataEditor: the resource editor's window for data-file resources, a
// file compiled into the resource file as it is, with its kind (plain data,
// sound, video, form file) and its load and memory options.
#pragma once

#include "ItemEdit.h"
#include "ResData.h"

class QCheckBox;
class QComboBox;
class QRadioButton;
class QToolButton;

class TRcDataEditor : public TKindEditor<TRcDataResource> {
  public:
    explicit TRcDataEditor(TResEditr* Main);

    QComboBox* ReResTypes;
    QLineEdit* RcFile;
    QToolButton* GetFileName;
    QRadioButton *Dlp, *Dlo, *Dmf, *Dmm;
    QCheckBox* Dmd;
    QPushButton* ClipStr;

    void FormCreate();
    // "Clip &Load Res"; ClipStrClick is the same text for AutoClip.
    void Button1Click();
    void ClipStrClick();
    void GetFileNameClick();
    void ReResTypesChange();

    std::string OptionLetters() const;
    uint16_t SelectedKind() const;
    // The filter the open dialog gets for the chosen kind.
    const std::string& FileFilter() const { return FFilter; }
    // The option controls from a row's letters ("PFD", "OM", ...).
    void SetOptionLetters(const std::string& Letters);

  protected:
    TRcDataResource& KindList() const override;
    QTreeWidget* MainList() const override;
    std::string NamePrefix() const override;
    std::string ThirdText() const override;
    void ClearKindFields() override;
    void InsertEntry(uint16_t Id) override;
    void FillRow(QTreeWidgetItem* Row, const void* Entry) override;
    void UpdateInPlace(const void* Entry, QTreeWidgetItem* Row) override;
    void UpdateEntry(uint16_t OldId, uint16_t NewId) override;
    void AutoClipCopy() override { ClipStrClick(); }

  private:
    std::string FFilter = "All Files (*.*)|*.*";
};
