// The layout walker: looks at a window as laid out now (the test first gives
// it its design size and shows it offscreen) and lists every place where a
// user would see a text cut or two controls on top of each other:
//   - a label, button, check box, radio button, group box title or tool
//     button whose text needs more room than the widget has;
//   - an item of a tree, list or table view, a header section or a tab that
//     elides its text, a one-column view whose items run past its edge, or
//     a list whose columns run past it;
//   - a tool bar or menu bar that hides items behind its extension button;
//   - a pick list (a combo box that is not editable) too narrow for its
//     longest item, or a label (a QLabel, or
//     a widget of the class library with a "caption" property and a size
//     hint) lower than its text with descenders or narrower than it;
//   - a widget that overlaps a visible sibling or runs past its parent's edge;
//   - a read-only line edit that cannot show its text whole and is scrolled
//     away from its start;
//   - a window title (one that holds no file path) wider than the window
//     leaves room for beside its icon and buttons;
//   - in a dialog, a tab order that does not read the form as a user does:
//     the fields first, in reading order, then the command buttons, in
//     reading order. Reading order follows the layouts (a box along its
//     direction, so side-by-side columns read one after the other) and,
//     where a widget sits in no layout, its place. Each grid, and each set
//     of widgets placed by hand, reads by rows or by columns (two columns of
//     check boxes), whichever the tab order follows more closely. A push
//     button that shares a layout (or, without one, a row) with a field is
//     read with the fields, as a browse button beside its edit is; the
//     others are command buttons.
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
