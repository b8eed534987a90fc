// TSpinButton: the class library's pair of small up and down buttons that
// sit beside an edit field. A click (held down, it repeats) runs OnUpClick or
// OnDownClick; the buttons never take the focus and hand it to FocusControl.
#pragma once

#include <QWidget>

#include <functional>

class QToolButton;

class TSpinButton : public QWidget {
  public:
    explicit TSpinButton(QWidget* parent = nullptr);

    std::function<void()> OnUpClick;
    std::function<void()> OnDownClick;
    void SetFocusControl(QWidget* control) { FFocusControl = control; }
    QWidget* FocusControl() const { return FFocusControl; }

    QToolButton* UpButton() const { return FUp; }
    QToolButton* DownButton() const { return FDown; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void Clicked(const std::function<void()>& handler);

    QToolButton* FUp;
    QToolButton* FDown;
    QWidget* FFocusControl = nullptr;
};
