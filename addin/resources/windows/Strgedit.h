// The string editor: one entry of the project's string table (name, id,
// text), with the clipboard texts that put a named string into code and
// back: the load call, the format call, and the whole entry as
// "name|id|text", which Paste spreads over the fields again.
#pragma once

#include "ItemEdit.h"
#include "StringRes.h"

class TStringEditor : public TKindEditor<TStringResource> {
  public:
    explicit TStringEditor(TResEditr* Main);

    QLineEdit* NewString;
    QPushButton *ClipStr, *ClipFmtStr, *CopyToClip, *PasteFromClip;

    void ClipStrClick();
    void ClipFmtStrClick();
    void CopyToClipClick();
    void PasteFromClipClick();

  protected:
    TStringResource& KindList() const override;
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
    std::string Text() const;
};
