// The resource editor's settings record. The editor window owns it, reads
// it from and writes it to the settings store, and hands a reference to the
// project, which reads it and, for a database that keeps its own settings,
// fills it. The comment after each field is its number in the settings
// section of the database; there is no field 19.
#pragma once

#include <cstdint>
#include <string>

struct TResEditorSettings {
    std::string CompName;            // 1
    std::string CopName;             // 2
    std::string TradeMarks;          // 3
    std::string FileOs;              // 4
    std::string FileType;            // 5
    std::string StringPrefix;        // 6
    std::string RcDataPrefix;        // 7
    std::string MsgPrefix;           // 8
    std::string DefaultLanguageName; // 9
    std::string HistoryAuthor;       // 10
    bool NoVerResource = false;      // 11
    bool CompOnSave = false;         // 12
    bool SetVerToCurTime = false;    // 13
    bool IncVerOnLoad = false;       // 14
    bool AutoUpdate = false;         // 15
    bool AutoClip = false;           // 16
    bool FindNames = false;          // 17
    bool DefaultsInDrc = false;      // 18
    uint16_t Language = 0;           // 20
    uint16_t CharSet = 0;            // 21
    int32_t StartPage = 0;           // 22
    int32_t BumpResId = 0;           // 23
    std::string ConstFileName;       // 24
    bool Is32BitResource = false;    // 25, store value "32BitResource"
    std::string BitmapPrefix;        // 26
    std::string IconPrefix;          // 27
    std::string CursorPrefix;        // 28
    bool EncryptStrings = false;     // 29
    bool EncryptMsg = false;         // 30
    bool EncryptForms = false;       // 31
    bool EncryptRcData = false;      // 32
    std::string ImageEditor;         // 33
    bool Toolbar = false;            // 34
    bool Hints = false;              // 35

    bool operator==(const TResEditorSettings&) const = default;
};
