// The grep window's settings record and the one table of its fields. The
// window reads the record from the store when it is made and writes it back
// when it closes; the Defaults dialog fills its boxes from the record and
// takes them back into it. Both walk the table, so a field added to the
// record and the table reaches the store and the dialog. The initial values
// are the defaults a missing store value gives. No widgets: the window turns
// the font fields and texts into its own forms.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

class TRegIniFile;

namespace grep {

struct TGrepSettings {
    bool Sload = true;  // a single click on a hit shows it in the editor
    bool DeFocus = false;
    bool ExMru = true;
    bool Sc = true;  // the search criteria panel
    bool Toolbar = true;
    bool Statusbar = true;
    bool HideSel = false;
    bool DelphiEditor = false;
    bool StayOnTop = false;
    bool InternalView = true;
    std::string LastFileSpec = "*.*";  // the system's bytes
    std::string LastToken;             // code page 1252 text
    bool Hints = true;
    bool CaseSens = false;
    bool Recurse = false;
    int32_t Left = 100;
    int32_t Top = 50;
    std::string RtlDir = "C:\\Program Files\\Borland\\Delphi 2.0\\Source\\Rtl\\";
    std::string VclDir = "C:\\Program Files\\Borland\\Delphi 2.0\\Source\\Vcl\\";
    std::string FontName = "Courier New";
    int32_t FontSize = 8;
    int32_t FontHeight = -14;  // negative: pixels
    int32_t FontColour = 0;    // 0x00BBGGRR
    int32_t FontStyle = 0;     // 1 bold, 2 italic, 4 underline, 8 strike-out

    // The recent lists, newest first: expressions (code page 1252 text),
    // folders and file masks (the system's bytes).
    std::vector<std::string> Tokens, Paths, Specs;

    // Reads every field; a value the store lacks gives the field's default.
    void Load(TRegIniFile& ini);
    // Writes every field, then the recent lists, as one change of the store.
    // A list that shrank leaves its old entries past the new count in the
    // store, unread.
    void Save(TRegIniFile& ini) const;

    bool operator==(const TGrepSettings&) const = default;
};

// The store section of the fields and of the recent lists' counts.
inline constexpr const char* kGrepDefsSection = "GrepDefs";

// The member's type says how a field is kept in the store: a bool as "0" or
// "1", an int32_t as decimal text, a string as it is.
using TGrepSettingMember = std::variant<bool TGrepSettings::*, int32_t TGrepSettings::*, std::string TGrepSettings::*>;

struct TGrepSettingField {
    const char* Key;  // value name in the "GrepDefs" section
    TGrepSettingMember Member;
    const char* Control;  // object name of the Defaults dialog's control, or nullptr
};

// In the order the store's values are written.
inline constexpr TGrepSettingField GrepSettingFields[] = {
    {"Sload", &TGrepSettings::Sload, "EdSClick"},
    {"DeFocus", &TGrepSettings::DeFocus, "EdFocus"},
    {"ExMru", &TGrepSettings::ExMru, "ExMru"},
    {"Sc", &TGrepSettings::Sc, nullptr},
    {"Toolbar", &TGrepSettings::Toolbar, nullptr},
    {"Statusbar", &TGrepSettings::Statusbar, nullptr},
    {"HideSel", &TGrepSettings::HideSel, "HideSel"},
    {"DelphiEditor", &TGrepSettings::DelphiEditor, "UseDelphi"},
    {"StayOnTop", &TGrepSettings::StayOnTop, "StayOnTop"},
    {"InternalView", &TGrepSettings::InternalView, "UseViewer"},
    {"LastFileSpec", &TGrepSettings::LastFileSpec, nullptr},
    {"LastToken", &TGrepSettings::LastToken, nullptr},
    {"Hints", &TGrepSettings::Hints, "Hints"},
    {"CaseSens", &TGrepSettings::CaseSens, nullptr},
    {"Recurse", &TGrepSettings::Recurse, nullptr},
    {"Left", &TGrepSettings::Left, nullptr},
    {"Top", &TGrepSettings::Top, nullptr},
    {"RtlDir", &TGrepSettings::RtlDir, "RtlDir"},
    {"VclDir", &TGrepSettings::VclDir, "VclDir"},
    {"FontName", &TGrepSettings::FontName, nullptr},
    {"FontSize", &TGrepSettings::FontSize, nullptr},
    {"FontHeight", &TGrepSettings::FontHeight, nullptr},
    {"FontColour", &TGrepSettings::FontColour, nullptr},
    {"FontStyle", &TGrepSettings::FontStyle, nullptr},
};

// A recent list: its entries are the values "00", "01", ... of its own
// section, their count a value of "GrepDefs".
struct TGrepRecentList {
    const char* Section;
    const char* CountKey;
    std::vector<std::string> TGrepSettings::*Member;
};

// In the order the lists are written.
inline constexpr TGrepRecentList GrepRecentLists[] = {
    {"GrepTokens", "GrepTokCount", &TGrepSettings::Tokens},
    {"GrepPaths", "GrepPathCount", &TGrepSettings::Paths},
    {"GrepSpecs", "GrepSpecCount", &TGrepSettings::Specs},
};

}  // namespace grep
