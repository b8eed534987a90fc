// The resource editor's settings record. The editor window owns it, reads
// it from and writes it to the settings store, and hands a reference to the
// project, which reads it and, for a database that keeps its own settings,
// fills it. The comment after each field is its number in the settings
// section of the database; there is no field 19. The initial values are
// the defaults a missing store value gives.
#pragma once

#include <cstdint>
#include <string>

struct TResEditorSettings {
    std::string CompName = "Your Company";              // 1
    std::string CopName = "Copyright (c) Your Company"; // 2
    std::string TradeMarks = "Your Trademarks";         // 3
    std::string FileOs = "VOS_DOS_WINDOWS16";           // 4
    std::string FileType = "VFT_APP";                   // 5
    std::string StringPrefix = "IDS_";                  // 6
    std::string RcDataPrefix = "IDR_";                  // 7
    std::string MsgPrefix = "IDM_";                     // 8
    std::string DefaultLanguageName = "US English";     // 9
    std::string HistoryAuthor = "Kem";                  // 10
    bool NoVerResource = false;                         // 11
    bool CompOnSave = false;                            // 12
    bool SetVerToCurTime = true;                        // 13
    bool IncVerOnLoad = true;                           // 14
    bool AutoUpdate = true;                             // 15
    bool AutoClip = false;                              // 16
    bool FindNames = false;                             // 17
    bool DefaultsInDrc = false;                         // 18
    uint16_t Language = 1033;                           // 20
    uint16_t CharSet = 1252;                            // 21
    int32_t StartPage = 1;                              // 22
    int32_t BumpResId = 1;                              // 23
    std::string ConstFileName = "RES__IDS.PAS";         // 24
    bool Is32BitResource = true;                        // 25, store value "32BitResource"
    std::string BitmapPrefix = "IDB_";                  // 26
    std::string IconPrefix = "IDI_";                    // 27
    std::string CursorPrefix = "IDC_";                  // 28
    bool EncryptStrings = false;                        // 29
    bool EncryptMsg = false;                            // 30
    bool EncryptForms = false;                          // 31
    bool EncryptRcData = false;                         // 32
    std::string ImageEditor;                            // 33
    bool Toolbar = true;                                // 34
    bool Hints = true;                                  // 35

    bool operator==(const TResEditorSettings&) const = default;
};
