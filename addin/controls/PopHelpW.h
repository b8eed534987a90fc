// THelpWindow: the small box that shows one popup help text under a
// control, with a checkered drop shadow along its right and bottom edges.
// It sizes itself to the text on showing, stays on the screen, and ends its
// showing on a key press, a mouse button release, or when it loses the
// activation or is hidden.
#pragma once

#include <QPixmap>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>

class THelpWindow : public QWidget {
  public:
    explicit THelpWindow(QWidget* parent = nullptr);

    void SetText(const std::string& Text) { FText = Text; }  // code page 1252
    const std::string& Text() const { return FText; }
    void SetAnchor(int X, int Y) { FAnchorX = X, FAnchorY = Y; }
    void SetWrapWidth(int Width) { FWrapWidth = Width; }
    int WrapWidth() const { return FWrapWidth; }
    // A colour of the class library: $00BBGGRR.
    void SetColour(uint32_t Colour) { FColour = Colour; }
    uint32_t Colour() const { return FColour; }
    bool Showing() const { return FShowing; }
    // Runs once, when the showing flag clears.
    std::function<void()> OnDone;

    // Sizes and places the box for its text and anchor (done on showing).
    void FitToText();
    // What lies under the box, taken from the screen as it shows. Painted
    // first, so that the shadow darkens it also where the window system does
    // not compose translucent windows (there, unpainted pixels are black).
    void SetBackdrop(const QPixmap& Under) { FBackdrop = Under; }

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void Finish();

    std::string FText;
    int FAnchorX = 0, FAnchorY = 0;
    bool FShowing = true;
    bool FWasActive = false;
    int FWrapWidth = 0;
    uint32_t FColour = 0xE8FFFF;
    QPixmap FBackdrop;
};
