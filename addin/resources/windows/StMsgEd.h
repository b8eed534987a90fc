// The message editor: one message of the project's message tables with its
// name, id, severity, facility and one text per language, and the commands
// that add, rename and remove the table's languages. It keeps the main
// window's list MsgList in step with the table, row for row, through the
// item editors' shared flow.
//
// Every language's text of a message lives in one combined text (FMsgText
// while the message is being edited); Msg shows the part of the language
// selected in LangTree (FCurLang). Language commands change every message of
// the table at once, so they are refused while the fields hold changes that
// were not yet added or updated (FEdited).
#pragma once

#include "ItemEdit.h"
#include "ResMsg.h"

#include <cstdint>
#include <string>

class QAction;
class QComboBox;
class QMenu;
class QPlainTextEdit;

class TMsgEditor : public TKindEditor<TMessageResource> {
  public:
    explicit TMsgEditor(TResEditr* Main);

    QTreeWidget* LangTree;
    QComboBox* Severity;
    QComboBox* Facility;
    QPlainTextEdit* Msg;
    QPushButton* EditFacility;
    QMenu* PopUp;
    QAction *MsgLangAdd, *MsgLangMod, *MsgLangDel;

    // The main window fills these (OpenMsgEditor, LoadMsgEditor).
    uint16_t FCurLang = 0;
    std::string FMsgText;
    bool FEdited = false;
    // Set while Add, Update or Delete runs: a language selection then
    // changes nothing.
    bool FUpdating = false;

    void ResClrClick() override;
    void ResInsClick() override;
    void ResUpdClick() override;
    void ResDelClick() override;
    void ClearFields() override;
    // Also refuses a blank Severity or Facility: a message's code is built
    // from their positions, and there is none to take.
    bool ValidateEntry(bool Adding) override;
    void EditFacilityClick();
    void LangTreeChange(QTreeWidgetItem* Node);
    void MsgChange();
    void PopUpPopup();
    void MsgLangAddClick();
    void MsgLangModClick();
    void MsgLangDelClick();

    // Position of the first node with this text, the root counting 0; -1
    // when there is none.
    int FindLanguageNode(const QString& Text) const;

    // The memo's text as the table keeps it (CR LF line ends), and back.
    std::string MsgText() const;
    void SetMsgText(const std::string& Text);

  protected:
    TMessageResource& KindList() const override;
    QTreeWidget* MainList() const override;
    std::string NamePrefix() const override;
    std::string ThirdText() const override;
    void ClearKindFields() override;
    void InsertEntry(uint16_t Id) override;
    void FillRow(QTreeWidgetItem* Row, const void* Entry) override;
    void UpdateInPlace(const void* Entry, QTreeWidgetItem* Row) override;
    void UpdateEntry(uint16_t OldId, uint16_t NewId) override;

  private:
    void FormCreate();
    // Runs a language command unless the window runs a command of its own.
    void LangCommand(QAction* Item, void (TMsgEditor::*Handler)());
    // FMsgText := the text of the message MsgList selects, when the table
    // holds messages.
    void ReloadSelectedText();
    bool FStored = false;  // the last Add or Update reached the table
};
