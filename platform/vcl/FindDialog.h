// The modeless find dialog: a find text, match case, whole word and a
// direction; its Find button fires OnFind and leaves it open.
#pragma once

#include <QDialog>

#include <functional>
#include <string>

class QCheckBox;
class QLineEdit;
class QRadioButton;

namespace vcl {

class TFindDialog : public QDialog {
  public:
    enum : int { frDown = 1, frWholeWord = 2, frMatchCase = 4 };

    explicit TFindDialog(QWidget* parent = nullptr);

    std::string FindText() const;
    void SetFindText(const std::string& text);
    int Options() const;
    void SetOptions(int options);
    // Shows the dialog with its top-left corner at a screen point.
    void Execute(const QPoint& at);

    std::function<void()> OnFind;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QLineEdit* FText;
    QCheckBox* FCase;
    QCheckBox* FWord;
    QRadioButton* FUp;
    QRadioButton* FDown;
};

}  // namespace vcl
