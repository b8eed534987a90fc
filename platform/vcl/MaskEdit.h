// TMaskEdit: an edit field with a mask of fixed positions, like the class
// library's masked edit. The mask "!99/99/9999 99:99;1;_" has one place per
// character: digit places ('9' optional digit, '0' required digit), letter
// places ('L', 'l', 'A', 'a', 'C', 'c'), and literals (any other character,
// or one escaped with '\'), which the user cannot change. Typing overwrites
// the place at the caret and moves past literals; Backspace and Delete blank
// places. Text() has a blank for every empty place, the display shows the
// blank character instead. Qt's own input mask is not used: it drops empty
// places from the text, so positions would not stay fixed.
#pragma once

#include <QLineEdit>

#include <string>
#include <vector>

class TMaskEdit : public QLineEdit {
  public:
    explicit TMaskEdit(QWidget* parent = nullptr);

    // "<mask>[;<save literals 0/1>[;<blank character>]]". An empty mask
    // makes a plain edit field.
    void SetEditMask(const std::string& mask);
    const std::string& EditMask() const { return FEditMask; }
    bool HasMask() const { return !FPlaces.empty(); }
    int MaskLength() const { return static_cast<int>(FPlaces.size()); }
    // The text with a blank at each empty place (code page 1252).
    std::string Text() const;
    // Lays the text over the mask place by place: literals stay, a
    // character that does not fit its place leaves it empty. Setting the
    // text it already has changes nothing and fires no change.
    void SetText(const std::string& text);
    // The text of a mask with every place empty.
    std::string BlankText() const;

    int SelStart() const;
    int SelLength() const;
    void SetSelStart(int start);  // keeps no selection
    void SetSelLength(int length);
    void SelectAll() { selectAll(); }

    bool ReadOnly() const { return isReadOnly(); }
    void SetReadOnly(bool on) { setReadOnly(on); }
    bool AutoSelect() const { return FAutoSelect; }
    void SetAutoSelect(bool on) { FAutoSelect = on; }

  protected:
    // A change of the text, by the user or by SetText.
    virtual void Change() {}
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

  private:
    struct Place {
        char Kind;     // 0 for a literal, else the mask character
        char Literal;  // the literal's character
    };
    bool Fits(const Place& p, char c) const;
    std::string Masked(const std::string& text) const;
    void Store(const std::string& text, int caret, int selLength);
    void TypeText(const std::string& chars);
    std::string Blanked(std::string text, int from, int to) const;
    int NextEditable(int from) const;
    int PrevEditable(int from) const;

    std::string FEditMask;
    std::vector<Place> FPlaces;
    char FBlank = '_';
    std::string FText;  // with blanks for empty places
    bool FAutoSelect = true;
    bool FStoring = false;
};
