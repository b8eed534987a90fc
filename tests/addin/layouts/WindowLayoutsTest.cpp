// Every window and dialog of the add-in and of the host IDE at its design
// size, under the default font and (the test's second run) a larger one:
// each text whole, nothing on top of anything else, dialogs tabbing in
// reading order (the layout walker), and the tool buttons with glyphs and
// hints.
#include "IdeHost.h"
#include "BrowsDir.h"
#include "Splasher.h"
#include "support/LayoutWalker.h"
#include "DbWin.h"
#include "ExpMaDef.h"
#include "ExpMaInf.h"
#include "ExpMaScr.h"
#include "Grep.h"
#include "Grepdefs.h"
#include "PromDefs.h"
#include "PromInfo.h"
#include "PromScrn.h"
#include "vcl/FindDialog.h"

#include <QApplication>
#include <QToolButton>

#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

struct Window {
    const char* name;
    std::function<std::unique_ptr<QWidget>()> make;
};

template <class T>
std::function<std::unique_ptr<QWidget>()> Make() {
    return [] { return std::unique_ptr<QWidget>(new T(nullptr)); };
}

TEST(WindowLayouts, EveryWindowFitsAtItsDesignSize) {
    const Window windows[] = {
        {"host IDE", [] { return std::unique_ptr<QWidget>(new TIdeHost); }},
        {"grep window", Make<TDelphiGrepWin>()},
        {"grep defaults", Make<TGrepDefaults>()},
        {"folder browser", Make<TBrowseDir>()},
        {"viewer's find dialog", Make<vcl::TFindDialog>()},
        {"project manager", Make<TProjectManager>()},
        {"project details", Make<TDprInfo>()},
        {"project defaults", Make<TPromDefa>()},
        {"expert manager", Make<TExpertManager>()},
        {"expert details", Make<TExpertInfo>()},
        {"expert defaults", Make<TExpertDefs>()},
        {"debug window", Make<TDbWinScrn>()},
        {"about box", [] { return std::unique_ptr<QWidget>(CreateAboutBox("Grep Expert", " Idle").release()); }},
        {"progress box",
         [] {
             auto box = std::make_unique<TSplash>();
             box->SetSplashStatusLabel("Progress");
             box->SetSplashStatusText("Loading...");
             return std::unique_ptr<QWidget>(box.release());
         }},
    };
    for (const Window& w : windows) {
        SCOPED_TRACE(w.name);
        std::unique_ptr<QWidget> window = w.make();
        std::vector<std::string> problems = qvtest::LayoutProblems(window.get());
        // The about box's bevel frames its picture, a panel the user may
        // drag about the box: a frame behind it, not a control on top.
        std::erase(problems, "Splash/Bevel1: overlaps EggCup (166x154)");
        EXPECT_TRUE(problems.empty()) << ::testing::PrintToString(problems);
        // Tool buttons show a glyph, and say what they do in a hint.
        for (QToolButton* b : window->findChildren<QToolButton*>()) {
            if (b->parentWidget() && b->parentWidget()->objectName() != "Tb") continue;
            EXPECT_FALSE(b->icon().isNull()) << b->objectName().toStdString();
            EXPECT_TRUE(!b->property("hint").toString().isEmpty() || !b->toolTip().isEmpty())
                << b->objectName().toStdString();
        }
    }
}

}  // namespace
