// The item editors' shared part: one small modeless window per resource
// kind that shows one entry of the current project and adds, changes or
// deletes entries of its kind, keeping the main window's list of that kind
// in step with the project's entry list, row for row.
//
// How a kind plugs in:
//  1. Derive the editor from TKindEditor<TList> (TList: the kind's project
//     list, e.g. TMsgResource) and pass the parts it has to TItemEditor
//     (name field or not, Clear button or not, id or not, the shared
//     buttons or not). Build the kind's own controls into FormLayout() (a
//     grid: column 0 labels, column 1 fields; rows from 2 on are free) and
//     the buttons beside them with AddButton; a button that changes the
//     project is connected with OnCommand.
//  2. Override the hooks: KindList, MainList, NamePrefix, ThirdText,
//     ClearKindFields, InsertEntry, FillRow, UpdateInPlace, UpdateEntry, and
//     AutoClipCopy when the kind copies a load text after Add and Update.
//     ValidateEntry, ClearFields, FormShow and the Clear/Add/Update/Delete
//     handlers are virtual for kinds whose steps differ. The window's reference to
//     the editor clears itself when the editor is destroyed.
//  3. In ReseScrn.h the window's members for the kind are declared already
//     (OpenXxxEditor, LoadXxxEditor, XxxChange); define them in a section at
//     the end of the editor's .cpp. An opener calls FreeEditor on its
//     reference, makes the editor with the window as Main, hands it to
//     InstallEditor, then loads the selected row or clears the fields.
//  4. In ReseEdit.cpp put the opener and change body into the kind's line
//     of HandOff; the pop-up "&Edit", double clicks, the Insert and Delete
//     keys and the list's selection changes then reach them.
//  5. Message texts the kind loads by number go into the table in
//     ItemEdit.cpp (ResStr).
#pragma once

#include "ReseScrn.h"
#include "rtl/SysUtils.h"

#include <QDialog>
#include <QLineEdit>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>

class QAbstractButton;
class QGridLayout;
class QKeyEvent;
class QPushButton;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;
class TEditLimit;
class TSpinEdit;

// A text of the resource editor's string table; "" for an unknown number.
std::string ResStr(int Id);

// The class library's up-down control, horizontal: two arrow buttons that
// move Position within Min..Max without wrapping, and report every click.
class TUpDown : public QWidget {
  public:
    explicit TUpDown(QWidget* Parent = nullptr);
    int Min = 0;
    int Max = 0;
    int Position = 0;
    // Next is true for the right arrow, false for the left one.
    std::function<void(bool Next)> OnClick;
    void Click(bool Next);
    QToolButton* PrevButton() const { return FPrev; }
    QToolButton* NextButton() const { return FNext; }

  private:
    QToolButton* FPrev;
    QToolButton* FNext;
};

// The name field: upper case only, and a typed space becomes "_".
class TNameEdit : public QLineEdit {
  public:
    explicit TNameEdit(QWidget* Parent = nullptr);
    // The key rule, for one typed character.
    static void NewNameKeyPress(char& Key);
    // These hide QLineEdit's: the limit holds typing and pasting only, so a
    // longer name loaded from a row stays whole and Update keeps it.
    void setMaxLength(int Length);
    int maxLength() const;

  protected:
    void keyPressEvent(QKeyEvent* Event) override;

  private:
    TEditLimit* FLimit;
};

class TItemEditor : public QDialog {
  public:
    enum TPart : unsigned {
        ipName = 1,   // NewName
        ipClear = 2,  // the Clear button
        ipSizeable = 4,
        // Without NewResId and Ud, and without the four shared buttons:
        // for an editor whose entries have no id or whose buttons differ.
        // The id-based flow below then is the kind's own affair.
        ipNoId = 8,
        ipNoButtons = 16,
    };

    TItemEditor(TResEditr* Main, const char* ObjectName, const char* Caption, unsigned Parts);
    ~TItemEditor() override;

    // The shared controls (NewName nil without ipName, ResClr without
    // ipClear, NewResId and Ud with ipNoId, the other four with ipNoButtons).
    TNameEdit* NewName = nullptr;
    TSpinEdit* NewResId = nullptr;
    TUpDown* Ud = nullptr;
    QPushButton *ResClr = nullptr, *ResUpd = nullptr, *ResIns = nullptr, *ResDel = nullptr, *CloseIt = nullptr;

    // The handlers of the form.
    virtual void FormShow();
    virtual void ResClrClick();
    virtual void ResInsClick();
    virtual void ResUpdClick();
    virtual void ResDelClick();
    void CloseItClick() { close(); }
    void UdClick(bool Next);

    virtual void ClearFields();
    virtual bool ValidateEntry(bool Adding);

    TResEditr* Main() const { return FMain.data(); }

  protected:
    // The project list's part, answered by TKindEditor.
    virtual int32_t EntryCount() const = 0;
    virtual bool IdTaken(uint16_t Id) const = 0;
    virtual bool NameTaken(const std::string& Name, const void* Except) const = 0;
    virtual uint16_t EntryId(const void* Entry) const = 0;
    virtual std::string EntryName(const void* Entry) const = 0;
    virtual const void* CurrentEntry() const = 0;
    virtual int32_t CurrentIndex() const = 0;
    virtual void DeleteEntry(const void* Entry) = 0;

    // The kind's part.
    virtual QTreeWidget* MainList() const = 0;
    virtual std::string NamePrefix() const { return {}; }
    // The trimmed text of this field must not be empty.
    virtual std::string ThirdText() const = 0;
    // Blanks the fields beyond name and id.
    virtual void ClearKindFields() = 0;
    // Inserts the entry Id with the fields as they stand; the list's
    // Current and CurrentIndex then name it.
    virtual void InsertEntry(uint16_t Id) = 0;
    // Caption and cells of a new row from the fields and its Entry.
    virtual void FillRow(QTreeWidgetItem* Row, const void* Entry) = 0;
    // The fields written into Entry, which keeps its id, and into its Row.
    virtual void UpdateInPlace(const void* Entry, QTreeWidgetItem* Row) = 0;
    // The list's Update from OldId to NewId with the fields.
    virtual void UpdateEntry(uint16_t OldId, uint16_t NewId) = 0;
    virtual void AutoClipCopy() {}

    // Form building: the grid of labels and fields, and a button in the
    // column on the right.
    QGridLayout* FormLayout() const { return FGrid; }
    QPushButton* AddButton(const char* Name, const char* Caption, int HelpContext);
    // Id from NewResId's text; the run time's conversion error when it is
    // no whole number.
    int IdValue() const;
    std::string NameText() const;
    const TResEditorSettings& Settings() const;
    // Reports a refusal as an error box.
    static void Refuse(const std::string& Text);
    // Connects a button that changes the project or the main list: its
    // handler runs guarded, and not at all while the window runs a command
    // (opening a database replaces the project under the rows).
    void OnCommand(QAbstractButton* Button, std::function<void()> Handler);

    void showEvent(QShowEvent* Event) override;
    // F1, and a click with the title bar's help button, open the help
    // context of the control (or of the nearest parent that has one).
    bool event(QEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;

    // Set while one Add, Update or Delete changes the main list.
    struct TListUpdating {
        TResEditr* w;
        explicit TListUpdating(TResEditr* W) : w(W) { w->FListUpdating = true; }
        ~TListUpdating() { w->FListUpdating = false; }
    };

  private:
    // Tab reaches the column of buttons after every field, the kind's own
    // included, which are made after the column.
    void ButtonsLastInTabOrder();

    QPointer<TResEditr> FMain;
    QGridLayout* FGrid;
    QVBoxLayout* FButtons;
};

// The project list's part of the hooks for a list of nodes with ids (and,
// when the node has one, a name).
template <class TList>
class TKindEditor : public TItemEditor {
  public:
    using TItemEditor::TItemEditor;
    using TNode = std::remove_pointer_t<decltype(TList::First)>;

  protected:
    virtual TList& KindList() const = 0;

    int32_t EntryCount() const override { return KindList().Count; }
    bool IdTaken(uint16_t Id) const override { return KindList().FindById(Id) != nullptr; }
    bool NameTaken(const std::string& Name, const void* Except) const override {
        if constexpr (requires(TNode * P) { P->Name; })
            return KindList().FindByName(Name, static_cast<const TNode*>(Except)) != nullptr;
        else
            return false;
    }
    uint16_t EntryId(const void* Entry) const override { return static_cast<const TNode*>(Entry)->Id; }
    std::string EntryName(const void* Entry) const override {
        if constexpr (requires(TNode * P) { P->Name; })
            return static_cast<const TNode*>(Entry)->Name;
        else
            return {};
    }
    const void* CurrentEntry() const override { return KindList().Current; }
    int32_t CurrentIndex() const override { return KindList().CurrentIndex; }
    void DeleteEntry(const void* Entry) override { KindList().Delete(EntryId(Entry)); }
};
