// TResources: every resource of one IDE project, the names of the files it
// reads and writes, and the operations that run through them: open and save
// of the ".DRC" database (current layout and the two earlier ones), compile
// to 32-bit and 16-bit binary resource files, the resource script and the
// identifier unit.
//
// The project reaches its editor window only through the settings record,
// the ShowStatus sink and the prompt it is given at construction.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "HistoryRes.h"
#include "ResEditorSettings.h"
#include "ResHost.h"
#include "ResData.h"
#include "ResImage.h"
#include "ResKind.h"
#include "ResMsg.h"
#include "ResPopup.h"
#include "StringRes.h"
#include "VersionRes.h"
#include "rtl/AtomicFile.h"

class TResStream;

class TResources {
  public:
    TStringResource Strings;
    // Kinds that join through TResKind (ResKinds.cpp creates them).
    std::unique_ptr<TMessageResource> MsgTables;
    std::unique_ptr<TRcDataResource> RcData;
    std::unique_ptr<TPopUpResource> PopUp;
    TVersionResource Version;
    THistoryResource History;
    TNotesResource Notes;
    std::unique_ptr<TBmpResource> Bitmaps;
    std::unique_ptr<TIconResource> Icons;
    std::unique_ptr<TCursorResource> Cursors;
    std::string DrcFileName;
    std::string R16FileName;
    std::string R32FileName;
    std::string RcFileName;
    std::string ConstsFileName;
    bool DefaultsInDrc = false;
    bool Is32Bit = true;
    bool NoVersion = false;

    TResources(const std::string& DefaultLanguageName, uint16_t Language, TResEditorSettings& Settings,
               TShowStatus ShowStatus, TResPrompt& Prompt);
    TResources(const TResources&) = delete;
    TResources& operator=(const TResources&) = delete;

    void SetFileNames(const std::string& DrcPath);
    void SetR16FileName(const std::string& P) { R16FileName = P; }
    void SetR32FileName(const std::string& P) { R32FileName = P; }
    void SetRcFileName(const std::string& P) { RcFileName = P; }
    void SetConstsFileName(const std::string& P) { ConstsFileName = P; }
    // ConstsFileName from the setting ConstFileName (settings store or
    // database): beside the database, and only a bare file name is taken;
    // otherwise "RES__IDS.PAS", and the status says so.
    void SetConstsFromSetting(const std::string& ConstFileName);

    // Reads DrcFileName into this (fresh) project. True when the file was read
    // to its end; False after a message or when the user declined.
    bool Open();
    // Reads from Stream as Open does (the stream's bytes stand for the file
    // named DrcFileName).
    bool OpenStream(TResStream& Stream);
    bool OpenOldFormat(TResStream& Stream);
    // Writes the whole project to DrcFileName, replacing it atomically.
    void Save();
    // Whether DrcFileName now names another file, or one written since this
    // project last read or wrote it (so that a Save would lose what another
    // program put there). False when this name was not read or written
    // here, or the file is gone.
    bool ChangedOnDisk() const;
    void WriteDefaults(TResStream& Stream);
    void ReadDefaults(TResStream& Stream);
    // Writes R32FileName or R16FileName by Is32Bit; no file remains when there
    // is nothing to write.
    void Compile();
    void WriteRcFile();
    void WriteConsts();

    // The whole database and binary image as bytes (Save and Compile write
    // these).
    void SaveToStream(TResStream& Stream);
    void CompileToStream(TResStream& Stream);

    TResEditorSettings& Settings() { return FSettings; }

  private:
    void Status(const std::string& Text, bool Refresh);
    void CreateKinds(const std::string& DefaultLanguageName, uint16_t Language);
    bool ReadSection(uint32_t Tag, TResStream& S);
    std::string DefaultLanguageNameArg;
    uint32_t FReadingTag = 0;  // the section the oldest layout is reading
    // The database as last read or written here, and its name then.
    TFileStamp FDiskStamp;
    std::string FDiskStampPath;

    TResEditorSettings& FSettings;
    TShowStatus FShowStatus;
    TResPrompt& FPrompt;
};
