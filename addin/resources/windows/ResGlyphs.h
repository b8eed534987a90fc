// The resource editor's pictures: the glyphs of its tool bar and the images
// of its kind tree. They are drawn here at run time rather than read from
// bitmap files, so they need no image resources and follow the palette;
// disabled buttons get Qt's greyed form of the same glyph.
#pragma once

#include <QIcon>

enum class TToolGlyph { Open, New, Compile16, Compile32, Save, InsertEdit, Defaults, Help };

QIcon ToolGlyph(TToolGlyph Glyph);

// The kind tree's images by index: 0 a closed folder (with the open folder
// as its selected form), 1 the open folder, 2 bitmap, 3 icon, 4 cursor,
// 5 strings, 6 version, 7 history, 8 notes, 9 popup help, 10 message table,
// 11 data file.
constexpr int TreeImageCount = 12;
QIcon TreeImage(int Index);
