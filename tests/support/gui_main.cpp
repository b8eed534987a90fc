// Main of the GUI test programs: one QApplication for the whole run, so that
// widgets can be made and shown under the offscreen platform, and the
// windows the application object holds are freed before it ends.
#include "support/SkipAware.h"
#include "vcl/Application.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // Windows the application object still holds must go while Qt lives.
    Application().FreeWindows();
    return SkipAwareResult(result);
}
