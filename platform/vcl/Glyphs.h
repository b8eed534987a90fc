// Glyphs for the tool windows' speed buttons, drawn rather than shipped as
// bitmaps: small line pictures on a 16 x 16 grid that follow the palette's
// text colour (so a disabled button greys them as it does its text), with a
// colour accent where one helps to tell buttons apart.
#pragma once

class QBoxLayout;
class QIcon;
class QToolButton;

enum class TGlyph {
    Search,
    Stop,
    Clear,
    Binary,
    Case,
    SubFolders,
    ProjectFolder,
    RtlFolder,
    VclFolder,
    Criteria,
    OnTop,
    Font,
    Defaults,
    Print,
    Preview,
    Help,
    Open,
    Save,
    Add,
    Edit,
    AddCurrent,
    AddGroup,
    AddFolder,
    Delete,
    Enable,
    Disable,
    Find,
    FindNext,
    Insert,
};

QIcon GlyphIcon(TGlyph Glyph);

// Gives a tool button its glyph and shows the glyph alone; the button keeps
// its text for keyboard users and screen readers, and its hint.
void SetGlyph(QToolButton* Button, TGlyph Glyph);

// Form building: a tool button as MakeButton makes it, with its glyph, put
// next in its tool bar's row.
QToolButton* AddToolButton(QBoxLayout* bar, const char* name, const char* text, const char* hint, TGlyph glyph,
                           bool checkable = false);
