// The resource editor's settings record and the one table of its fields.
// The editor window owns the record, has it read from and written to the
// settings store (with the list of recent files), and hands a reference to
// the project, which reads it and, for a database that keeps its own
// settings, fills it. The store, the
// database's settings section and the Defaults dialog all walk the table, so
// a field added to the record and the table reaches every one of them. The
// initial values are the defaults a missing store value gives.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

class TRegIniFile;

struct TResEditorSettings {
    std::string CompName = "Your Company";
    std::string CopName = "Copyright (c) Your Company";
    std::string TradeMarks = "Your Trademarks";
    std::string FileOs = "VOS_DOS_WINDOWS16";
    std::string FileType = "VFT_APP";
    std::string StringPrefix = "IDS_";
    std::string RcDataPrefix = "IDR_";
    std::string MsgPrefix = "IDM_";
    std::string DefaultLanguageName = "US English";
    std::string HistoryAuthor = "Kem";
    bool NoVerResource = false;
    bool CompOnSave = false;
    bool SetVerToCurTime = true;
    bool IncVerOnLoad = true;
    bool AutoUpdate = true;
    bool AutoClip = false;
    bool FindNames = false;
    bool DefaultsInDrc = false;
    uint16_t Language = 1033;
    uint16_t CharSet = 1252;
    int32_t StartPage = 1;
    int32_t BumpResId = 1;
    std::string ConstFileName = "RES__IDS.PAS";
    bool Is32BitResource = true;
    std::string BitmapPrefix = "IDB_";
    std::string IconPrefix = "IDI_";
    std::string CursorPrefix = "IDC_";
    bool EncryptStrings = false;
    bool EncryptMsg = false;
    bool EncryptForms = false;
    bool EncryptRcData = false;
    std::string ImageEditor;
    bool Toolbar = true;
    bool Hints = true;

    // Reads every field from the store's "ReDefaults" section; a value the
    // store lacks gives the field's default.
    void Load(TRegIniFile& Ini);
    // As one change of the store, so that a stopped save leaves the old set
    // whole: every field the store keeps, unless the database keeps them
    // (DefaultsInDrc), then the recent files as "MRUF" values "1", "2", ...
    // A list that shrank leaves its old values past the new count.
    void Save(TRegIniFile& Ini, const std::vector<std::string>& RecentFiles) const;

    bool operator==(const TResEditorSettings&) const = default;
};

// The member's type says how a field is kept: a string is text (in the
// database a tagged string of at most 255 characters), a bool one byte or
// "0"/"1", a uint16_t two bytes, an int32_t four bytes; numbers are decimal
// text in the store.
using TResSettingMember = std::variant<std::string TResEditorSettings::*, bool TResEditorSettings::*,
                                       uint16_t TResEditorSettings::*, int32_t TResEditorSettings::*>;

enum class TResSettingKind : uint8_t {
    Text,
    FileName,  // the operating system's bytes, not code page 1252 text
    NotWrittenToStore,
};

struct TResSettingField {
    uint8_t Tag;      // field number in the database's settings section
    const char* Key;  // value name in the store's "ReDefaults" section
    TResSettingMember Member;
    const char* Control;  // object name of the Defaults dialog's control, or nullptr
    TResSettingKind Kind = TResSettingKind::Text;
};

// In the order the store's values are written. The store ignores the case
// of value names, so "ToolBar" is also the value once read as "Toolbar".
// The dialog shows StartPage as radio buttons, DefaultLanguageName through
// the Language line and Is32BitResource also through Res16; those stay in
// its own code.
inline constexpr TResSettingField ResSettingFields[] = {
    {35, "Hints", &TResEditorSettings::Hints, "Hints"},
    {34, "ToolBar", &TResEditorSettings::Toolbar, "Toolbar"},
    {22, "StartPage", &TResEditorSettings::StartPage, nullptr},
    {12, "CompOnSave", &TResEditorSettings::CompOnSave, "CompSave"},
    {1, "CompName", &TResEditorSettings::CompName, "CompName"},
    {2, "CopName", &TResEditorSettings::CopName, "CopyName"},
    {3, "TradeMarks", &TResEditorSettings::TradeMarks, "TMarks"},
    {20, "Language", &TResEditorSettings::Language, "Language"},
    {9, "DefaultLanguageName", &TResEditorSettings::DefaultLanguageName, nullptr},
    {21, "CharSet", &TResEditorSettings::CharSet, "CharSet"},
    {4, "FileOs", &TResEditorSettings::FileOs, "FileOs"},
    {5, "FileType", &TResEditorSettings::FileType, "FileType"},
    {6, "StringPrefix", &TResEditorSettings::StringPrefix, "StrPrx"},
    {7, "RcDataPrefix", &TResEditorSettings::RcDataPrefix, "RCDPRX"},
    {8, "MsgPrefix", &TResEditorSettings::MsgPrefix, "MSGPRX"},
    {26, "BitmapPrefix", &TResEditorSettings::BitmapPrefix, "BmpPrx"},
    {27, "IconPrefix", &TResEditorSettings::IconPrefix, "IcoPrx"},
    {28, "CursorPrefix", &TResEditorSettings::CursorPrefix, "CurPrx"},
    {17, "FindNames", &TResEditorSettings::FindNames, nullptr, TResSettingKind::NotWrittenToStore},
    {23, "BumpResId", &TResEditorSettings::BumpResId, "ResIdInc"},
    {10, "HistoryAuthor", &TResEditorSettings::HistoryAuthor, "HistAu"},
    {14, "IncVerOnLoad", &TResEditorSettings::IncVerOnLoad, "IncVerOnLoad"},
    {13, "SetVerToCurTime", &TResEditorSettings::SetVerToCurTime, "VerToCurTime"},
    {11, "NoVerResource", &TResEditorSettings::NoVerResource, "NoWriteVer"},
    {16, "AutoClip", &TResEditorSettings::AutoClip, "AutoClip"},
    {15, "AutoUpdate", &TResEditorSettings::AutoUpdate, "AutoUpdate"},
    {18, "DefaultsInDrc", &TResEditorSettings::DefaultsInDrc, "DefDrc"},
    {29, "EncryptStrings", &TResEditorSettings::EncryptStrings, nullptr},
    {31, "EncryptForms", &TResEditorSettings::EncryptForms, nullptr},
    {32, "EncryptRcData", &TResEditorSettings::EncryptRcData, nullptr},
    {30, "EncryptMsg", &TResEditorSettings::EncryptMsg, nullptr},
    {25, "32BitResource", &TResEditorSettings::Is32BitResource, "Res32"},
    {24, "ConstFileName", &TResEditorSettings::ConstFileName, "ConstFileName"},
    {33, "ImageEditor", &TResEditorSettings::ImageEditor, "DefImEdit", TResSettingKind::FileName},
};

// Where each tag stands in the table, -1 for a tag with no field (19); the
// database's section is written in tag order.
inline constexpr auto ResSettingIndexByTag = [] {
    std::array<int8_t, 36> ByTag{};
    ByTag.fill(-1);
    for (size_t I = 0; I < std::size(ResSettingFields); ++I) ByTag[ResSettingFields[I].Tag] = int8_t(I);
    return ByTag;
}();
static_assert(size_t(std::count(ResSettingIndexByTag.begin(), ResSettingIndexByTag.end(), -1)) ==
                  ResSettingIndexByTag.size() - std::size(ResSettingFields),
              "each tag names one field");

// The store's sections: the fields, and the recent files by number.
inline constexpr const char* kResDefaultsSection = "ReDefaults";
inline constexpr const char* kResRecentSection = "MRUF";

// The values of the recent files, untrimmed, in the order the store lists
// their names (as the editor writes them, the newest first).
std::vector<std::string> ReadResRecentFiles(TRegIniFile& Ini);

// The field of a tag, or nullptr.
inline const TResSettingField* ResSettingByTag(unsigned Tag) {
    if (Tag >= ResSettingIndexByTag.size() || ResSettingIndexByTag[Tag] < 0) return nullptr;
    return &ResSettingFields[ResSettingIndexByTag[Tag]];
}
