// The screen cursor: one process-wide setting, and the hour-glass scope that
// long work opens so that the cursor is restored on every path out.
#pragma once

enum TCursor { crDefault = 0, crHourGlass = -11 };

TCursor ScreenCursor();
void SetScreenCursor(TCursor Cursor);

// Shows the hour-glass while it lives; restores the cursor it found.
class THourGlass {
  public:
    THourGlass();
    ~THourGlass();
    THourGlass(const THourGlass&) = delete;
    THourGlass& operator=(const THourGlass&) = delete;

  private:
    TCursor FSaved;
};
