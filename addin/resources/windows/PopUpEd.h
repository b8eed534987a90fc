// TPopUpEditor: the resource editor's window for popup help texts. An entry
// is a help context number, a text and the width of its popup window; the
// width is the width of the editor's text box, so the user sets it by
// resizing the window, and Test shows the text in a real popup box.
#pragma once

#include "ItemEdit.h"
#include "ResPopup.h"

class QPlainTextEdit;
class TPopupHelp;

class TPopUpEditor : public TKindEditor<TPopUpResource> {
  public:
    explicit TPopUpEditor(TResEditr* Main);

    QPlainTextEdit* HelpText;
    QPushButton* TestHelp;
    TPopupHelp* Hw;

    void TestHelpClick();
    // Sizes the window so that HelpText becomes Width wide (300 for 0), as
    // far as the screen's work area allows; a narrower box keeps the width
    // for the entry and scrolls its unwrapped lines.
    void SetHelpWidth(int Width);
    void ClearFields() override;

    // HelpText's text as the project keeps it, and back.
    std::string Text() const;
    void SetText(const std::string& Text);
    uint16_t TextWidth() const;

  protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    TPopUpResource& KindList() const override;
    QTreeWidget* MainList() const override;
    std::string ThirdText() const override;
    void ClearKindFields() override;
    void InsertEntry(uint16_t Id) override;
    void FillRow(QTreeWidgetItem* Row, const void* Entry) override;
    void UpdateInPlace(const void* Entry, QTreeWidgetItem* Row) override;
    void UpdateEntry(uint16_t OldId, uint16_t NewId) override;

  private:
    void Unpin();
    bool Pinned() const;
    // A width that did not fit the screen, and the box's width then: the
    // entry's width for as long as the box has that width.
    int FPinnedWidth = 0;
    int FPinnedBox = -1;
};
