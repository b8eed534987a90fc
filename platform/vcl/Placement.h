// Window placement by the frame the user sees. A window's place is given as
// a rule over its outer size (the window manager's border and title bar
// included) and the work area of its screen; the rule answers where the
// frame's top-left corner goes. The frame's size is known only once the
// window manager has framed the window, so the rule is applied at once with
// a guess (the frame of a framed window of this program, else none) and once
// more when the window's own frame is known, should the frame stand
// elsewhere.
#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <functional>

class QWidget;

using TPlacementRule = std::function<QPoint(const QSize& Frame, const QRect& Area)>;

// Places Window, a top-level window not yet shown, by Rule, for the size it
// will show at. A window placed so keeps its place: code that opens it
// moves it no more (IsPlacedByRule).
void PlaceWindow(QWidget* Window, TPlacementRule Rule);
bool IsPlacedByRule(const QWidget* Window);

// The frame centred in the area.
QPoint CentredFrame(const QSize& Frame, const QRect& Area);

// The frame a window of this program gets: that of a visible framed
// top-level window other than Except, else none.
QMargins GuessedFrameMargins(const QWidget* Except = nullptr);
