// The layout walker: looks at a window as laid out now (the test first gives
// it its design size and shows it offscreen) and lists every place where a
// user would see a text cut or two controls on top of each other:
//   - a label, button, check box, radio button, group box title or tool
//     button whose text needs more room than the widget has;
//   - an item of a tree, list or table view, a header section or a tab that
//     elides its text, or a one-column view whose items run past its edge;
//   - a tool bar or menu bar that hides items behind its extension button;
//   - a widget that overlaps a visible sibling or runs past its parent's edge.
// Only widgets visible within the window are looked at; separate windows
// (menus, dialogs) are walked on their own.
//
//   EXPECT_TRUE(qvtest::LayoutFits(window));
//   for (const auto& p : qvtest::LayoutProblems(window)) ...
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

class QWidget;

namespace qvtest {

// One line per problem, naming the widget by its path of object names (or
// class names where a widget has none) and the sizes involved. Shows the
// window first if it is hidden, and hides it again afterwards.
std::vector<std::string> LayoutProblems(QWidget* Window);

// Succeeds when LayoutProblems finds nothing; the message lists them all.
::testing::AssertionResult LayoutFits(QWidget* Window);

}  // namespace qvtest
