// TVersionResource: the project's one set of version information, with the
// four tables that turn the names shown to the user into the numbers the
// binary files hold. It is written into the database (every database has a
// version section), into both binary forms as resource 16/1, and into the
// script as a VERSIONINFO block.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "rtl/DateTime.h"

class TResStream;

using TNameTable = std::vector<std::pair<std::string, uint32_t>>;

class TVersionResource {
  public:
    uint16_t Language = 0;
    uint16_t CharSet = 0;
    std::string FileOs;
    std::string FileType;
    int32_t FileVer1 = 0, FileVer2 = 0, FileVer3 = 0, FileVer4 = 0;
    int32_t ProdVer1 = 0, ProdVer2 = 0, ProdVer3 = 0, ProdVer4 = 0;
    std::string CompanyName, FileDescription;
    std::string FileVersion;  // always derived from the four parts
    std::string InternalName, LegalCopyright, OriginalFilename, Comments, LegalTrademarks, ProductName;
    std::string ProductVersion;  // always derived from the four parts
    std::string SpecialBuild, PrivateBuild;
    uint16_t Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0;
    TNameTable OsTable, TypeTable, LanguageTable, CodePageTable;
    TDateTime Date = 0;
    bool Loaded = false;

    TVersionResource();

    void SetFileVersionPart(int Index, int32_t Value);
    void SetProductVersionPart(int Index, int32_t Value);
    void SetLanguage(uint16_t Value) { Language = Value; }
    void SetCharSet(uint16_t Value) { CharSet = Value; }
    void SetCompanyName(const std::string& T) { CompanyName = T; }
    void SetFileDescription(const std::string& T) { FileDescription = T; }
    void SetInternalName(const std::string& T) { InternalName = T; }
    void SetLegalCopyright(const std::string& T) { LegalCopyright = T; }
    void SetOriginalFilename(const std::string& T) { OriginalFilename = T; }
    void FormatVersionText(bool Product);
    void SetDate(TDateTime Value);

    // The number a name has in a table; 0 (the tables' "unknown") when absent.
    static uint32_t TableValue(const TNameTable& Table, const std::string& Name);
    // The version date as an MS-DOS date (upper 16 bits) and time (lower 16
    // bits), seconds 0; 0 when the year lies outside 1980-2099.
    uint32_t DosDateTime() const;
    // "040904E4": Language and CharSet as four upper-case hex digits each.
    std::string TableKey() const;

    void WriteSection(TResStream& S) const;
    void ReadSection(TResStream& S);
    void WriteRes32(TResStream& S) const;
    void WriteRes16(TResStream& S) const;
    void WriteRcLines(TResStream& S) const;
};

// "%02.2d.%02.2d.%02.2d.%02.2d" of four version parts.
std::string VersionText(int32_t A, int32_t B, int32_t C, int32_t D);
