// TCubeSpin: a panel that draws a spinning cube, as a wire frame or as
// shaded faces, with lines of credits scrolling up over it. It is the hidden
// animation of the about box. The geometry is integer arithmetic over a
// shared single-precision sine table, so frames are cheap and reproducible.
#pragma once

#include <QColor>
#include <QPixmap>
#include <QPoint>
#include <QStringList>
#include <QWidget>

#include <array>
#include <functional>

class QPainter;
class QTimer;

enum class TCubeDispOpt { cdoErase, cdoHide, cdoDblBuf, cdoAuto, cdoFaces, cdoShade, cdoColor };

constexpr unsigned CubeOpt(TCubeDispOpt o) { return 1u << static_cast<unsigned>(o); }

class TCubeSpin : public QWidget {
  public:
    using TCubeDispOpts = unsigned;  // bit set of TCubeDispOpt
    static constexpr TCubeDispOpts Opt(TCubeDispOpt o) { return CubeOpt(o); }
    static constexpr TCubeDispOpts AllButAuto = CubeOpt(TCubeDispOpt::cdoErase) | CubeOpt(TCubeDispOpt::cdoHide) |
                                                CubeOpt(TCubeDispOpt::cdoDblBuf) | CubeOpt(TCubeDispOpt::cdoFaces) |
                                                CubeOpt(TCubeDispOpt::cdoShade) | CubeOpt(TCubeDispOpt::cdoColor);

    explicit TCubeSpin(QWidget* parent = nullptr);
    ~TCubeSpin() override;

    int XSpin() const { return FXSpin; }
    int YSpin() const { return FYSpin; }
    int ZSpin() const { return FZSpin; }
    void SetXSpin(int v) { SetSpins(v, FYSpin, FZSpin); }
    void SetYSpin(int v) { SetSpins(FXSpin, v, FZSpin); }
    void SetZSpin(int v) { SetSpins(FXSpin, FYSpin, v); }
    // The common angle setter: stores each angle in 0..359, repaints and
    // fires OnSpin, unless all three are unchanged.
    void SetSpins(int x, int y, int z);

    TCubeDispOpts Options() const { return FOptions; }
    void SetOptions(TCubeDispOpts o);
    bool Continuous() const { return FTimer != nullptr; }
    void SetContinuous(bool on);
    int SpinInc = 5;
    bool XSpinOn = true, YSpinOn = false, ZSpinOn = true;
    std::function<void(TCubeSpin* Sender)> OnSpin;
    QStringList Credits;
    int TextOffset = -100;

    // Panel colour and font colour.
    QColor Color() const { return FColor; }
    void SetColor(const QColor& c);
    QColor FontColor() const { return FFontColor; }
    void SetFontColor(const QColor& c);

    // The layout of the last resize.
    int Scale() const { return FS; }
    QPoint Centre() const { return {FCx, FCy}; }
    int LineHeight() const { return FLineHeight; }

    // One timer tick: step every angle whose flag is on.
    void Step();

    static float Sin(int a);
    static float Cos(int a) { return Sin(90 - a); }

  protected:
    void resizeEvent(QResizeEvent*) override;
    void paintEvent(QPaintEvent*) override;

  private:
    struct P3 {
        int x, y, z;
    };
    void Layout();
    void Rotate();
    QPoint Project(int i) const;
    void DrawCube(QPainter& p, const QColor& pen);
    QColor FaceColour(const std::array<int, 4>& face) const;

    int FXSpin = 0, FYSpin = 0, FZSpin = 0;
    TCubeDispOpts FOptions = AllButAuto;
    QColor FColor;
    QColor FFontColor = Qt::black;
    std::array<P3, 8> FModel{};
    std::array<P3, 8> FRotated{};
    float FMatrix[3][3]{};
    int FS = 0, FEye = 8, FCx = 0, FCy = 0, FDivisor = 0;
    int FRear = 0;
    QPixmap FBitmap;
    QTimer* FTimer = nullptr;
    bool FFirstFrame = true;
    int FLineHeight = 0, FTotalHeight = 0;
};
