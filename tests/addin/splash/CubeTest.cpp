// The credits cube: angle storage, the spin event, layout, face colours as
// rendered, the credits offset, tiny sizes and destruction while running.
#include "Ccube.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>

namespace {

struct Host {
    QWidget parent;
    TCubeSpin* cube;
    explicit Host(int w = 153, int h = 150) {
        parent.resize(w + 20, h + 20);
        cube = new TCubeSpin(&parent);
        cube->setGeometry(0, 0, w, h);
        cube->SetColor(Qt::black);
        parent.show();
        QApplication::processEvents();  // exposed, so that repaint() paints at once
    }
};

}  // namespace

TEST(Cube, AnglesAreKeptIn0To359) {
    TCubeSpin c;
    c.SetSpins(-5, 725, 360);
    EXPECT_EQ(c.XSpin(), 355);
    EXPECT_EQ(c.YSpin(), 5);
    EXPECT_EQ(c.ZSpin(), 0);
    c.SetZSpin(-365);
    EXPECT_EQ(c.ZSpin(), 355);
    EXPECT_FLOAT_EQ(TCubeSpin::Sin(-90), -1.0f);
    EXPECT_FLOAT_EQ(TCubeSpin::Sin(450), 1.0f);
    EXPECT_FLOAT_EQ(TCubeSpin::Cos(0), 1.0f);
    EXPECT_NEAR(TCubeSpin::Cos(180), -1.0f, 1e-6);
}

TEST(Cube, OnSpinFiresOnlyForNewAngles) {
    TCubeSpin c;
    int spins = 0;
    c.OnSpin = [&](TCubeSpin* s) {
        EXPECT_EQ(s, &c);
        ++spins;
    };
    c.SetSpins(0, 0, 0);
    EXPECT_EQ(spins, 0);
    c.SetSpins(10, 20, 30);
    EXPECT_EQ(spins, 1);
    c.SetSpins(10, 20, 30);
    c.SetXSpin(10);
    EXPECT_EQ(spins, 1);
    // A step moves the X and Z angles only, by SpinInc.
    c.Step();
    EXPECT_EQ(spins, 2);
    EXPECT_EQ(c.XSpin(), 15);
    EXPECT_EQ(c.YSpin(), 20);
    EXPECT_EQ(c.ZSpin(), 35);
}

TEST(Cube, LayoutOf153By150) {
    Host h;
    EXPECT_EQ(h.cube->Scale(), 37);
    EXPECT_EQ(h.cube->Centre(), QPoint(76, 75));
    h.cube->resize(40, 100);
    EXPECT_EQ(h.cube->Scale(), 10);
    EXPECT_EQ(h.cube->Centre(), QPoint(20, 50));
}

// At angles 0 the front face (corners 4..7) looks straight at the viewer and
// covers the centre; the back face holds the rearmost corner and is left out.
TEST(Cube, FrontFaceColours) {
    using O = TCubeDispOpt;
    const auto base = TCubeSpin::Opt(O::cdoErase) | TCubeSpin::Opt(O::cdoDblBuf) | TCubeSpin::Opt(O::cdoFaces);
    struct Case {
        const char* name;
        TCubeSpin::TCubeDispOpts extra;
        QColor centre;
    };
    const Case cases[] = {
        {"shade grey", TCubeSpin::Opt(O::cdoShade), QColor(255, 255, 255)},
        {"shade colour", TCubeSpin::Opt(O::cdoShade) | TCubeSpin::Opt(O::cdoColor), QColor(127, 63, 255)},
        {"flat grey", 0, QColor(86, 86, 86)},                              // (64*4 + 16*5 + 6) mod 256
        {"flat colour", TCubeSpin::Opt(O::cdoColor), QColor(0, 64, 128)},  // low bytes of 256, 320, 384
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Host h;
        h.cube->SetColor(Qt::black);
        h.cube->SetOptions(0);
        h.cube->SetOptions(base | c.extra);
        EXPECT_TRUE(h.cube->Options() & TCubeSpin::Opt(O::cdoHide));  // faces imply hiding
        QImage img = h.cube->grab().toImage();
        EXPECT_EQ(img.pixelColor(76, 75), c.centre);
        EXPECT_EQ(img.pixelColor(76 + 20, 75 - 20), c.centre);
        EXPECT_EQ(img.pixelColor(2, 2), QColor(Qt::black));
        EXPECT_EQ(img.pixelColor(76 + 37, 75), QColor(Qt::white));  // the frame's pen
        EXPECT_EQ(img.pixelColor(76 + 39, 75), QColor(Qt::black));
    }
}

TEST(Cube, WireFrameHidesTheRearmostEdges) {
    auto whitePixels = [](TCubeSpin::TCubeDispOpts opts) {
        Host h;
        h.cube->SetColor(Qt::black);
        h.cube->SetOptions(opts);
        h.cube->SetSpins(30, 0, 40);
        QImage img = h.cube->grab().toImage();
        int white = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) white += img.pixelColor(x, y) == QColor(Qt::white);
        return white;
    };
    using O = TCubeDispOpt;
    const auto dbl = TCubeSpin::Opt(O::cdoErase) | TCubeSpin::Opt(O::cdoDblBuf);
    int all = whitePixels(dbl), hidden = whitePixels(dbl | TCubeSpin::Opt(O::cdoHide));
    EXPECT_GT(hidden, 100);
    // Three edges meet at the rearmost corner and are left out.
    EXPECT_LT(hidden, all);
}

TEST(Cube, CreditsOffsetWraps) {
    for (int lines : {0, 3}) {
        SCOPED_TRACE(lines);
        Host h(60, 50);
        for (int i = 0; i < lines; ++i) h.cube->Credits << QString("line %1").arg(i);
        h.cube->SetContinuous(true);
        h.cube->SetContinuous(false);  // keep the measured heights, stop the timer
        ASSERT_EQ(h.cube->TextOffset, 50);
        const int total = lines * h.cube->LineHeight();
        EXPECT_TRUE(lines == 0 || total > 0);
        // Each painted frame moves the text up one pixel; below minus the
        // credits' height it starts again at the bottom.
        for (int i = 0; i < 50 + total; ++i) h.cube->repaint();
        EXPECT_EQ(h.cube->TextOffset, -total);
        h.cube->repaint();
        EXPECT_EQ(h.cube->TextOffset, 50);
    }
}

TEST(Cube, TinyControlDrawsNothing) {
    for (auto opts :
         {TCubeSpin::AllButAuto, TCubeSpin::Opt(TCubeDispOpt::cdoErase), TCubeSpin::Opt(TCubeDispOpt::cdoDblBuf)}) {
        Host h(3, 3);
        h.cube->SetOptions(opts);
        h.cube->SetColor(Qt::black);
        EXPECT_EQ(h.cube->Scale(), 0);
        h.cube->SetSpins(10, 20, 30);
        QImage img = h.cube->grab().toImage();
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 3; ++x) EXPECT_EQ(img.pixelColor(x, y), QColor(Qt::black));
    }
}

TEST(Cube, RunsOnATimerAndDiesWhileRunning) {
    auto h = std::make_unique<Host>();
    int spins = 0;
    h->cube->OnSpin = [&](TCubeSpin*) { ++spins; };
    h->cube->SetContinuous(true);
    EXPECT_TRUE(h->cube->Continuous());
    QElapsedTimer t;
    t.start();
    while (spins < 3 && t.elapsed() < 5000) QApplication::processEvents();
    EXPECT_GE(spins, 3);
    h.reset();
    QApplication::processEvents();
}
