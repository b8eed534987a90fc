// TSpinEdit: the class library's spin edit, an edit field with the spin
// button beside it. The field holds raw text, as the class library's does:
// what the user typed stays there until someone reads it, so a caller that
// converts the text sees a lone sign or a number beyond MaxValue as typed.
// Value reads the text leniently (MinValue for text that is no number,
// then kept within MinValue..MaxValue); the arrows add or take Increment.
// MaxLength limits typing only, as in the class library: set text stays
// whole, so a caller's range check sees it as it was given.
#pragma once

#include <QWidget>

#include <string>

class QLineEdit;
class TEditLimit;
class TSpinButton;

class TSpinEdit : public QWidget {
  public:
    explicit TSpinEdit(QWidget* parent = nullptr);

    int MinValue = 0;
    int MaxValue = 0;  // MinValue == MaxValue: no limits
    int Increment = 1;

    // The text, in code page 1252.
    std::string Text() const;
    void SetText(const std::string& Text);
    int Value() const;
    void SetValue(int Value);
    void SetMaxLength(int Length);

    QLineEdit* Edit() const { return FEdit; }
    TSpinButton* Button() const { return FButton; }

  private:
    int CheckValue(int Value) const;

    QLineEdit* FEdit;
    TSpinButton* FButton;
    TEditLimit* FLimit;
};
