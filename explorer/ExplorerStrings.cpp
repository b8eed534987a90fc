// Rows of the explorer's string table.
#include "ExplorerStrings.h"

namespace lanterix {

namespace {

// One numbered text. The rows are compile-time constants that point at string literals, so a text
// stays valid for the whole run and is not to be freed.
struct Row {
    // Has to be unique in the table, because the search stops at the first match and a second row
    // with the same number would never be found. The header names the numbers from 12000 to 12014;
    // the other rows go by bare number.
    int id;
    // In the lookup rows a decimal value stands before the first comma and its name after it. The
    // name may hold commas of its own: row 1101 is 932, then "Windows, Japan (Shift - JIS
    // X-0208)".
    const char* text;
};

// Some rows describe others and must agree with them. Row 912 holds the count 45 and row 913 the
// first number of rows 1000 to 1044; 916 and 917 do this for 1100 to 1111, 922 and 923 for 1300 to
// 1307, 930 and 931 for 1350 to 1356. Rows 13061 and 13062 give 13018 and 12: twelve pairs of
// label and value name, ending at 13041. A new entry in a run needs the next free number and a
// higher count.
constexpr Row kTable[] = {
    {sSaveFilter, "Other Resource (*.*)|*.*|Bitmaps (*.BMP)|*.BMP|Icons (*.ICO)|*.ICO|Cursor (*.CUR)|*.CUR|"
                  "Forms(*.DFM)|*.DFM|Text Files(*.TXT)|*.TXT"},
    {sOpenFilter, "Executable File Images (*.EXE;*.DLL)|*.EXE;*.DLL|Delphi Project Files (*.DPR)|*.DPR|"
                  "32Bit Resource Files (*.R?"
                  "?)|*.R?"
                  "?|16Bit Resource Files(*.DRS)|*.DRS|DRC Files (*.DRC)|"
                  "(*.DRC)|All Files (*.*)|*.*"},
    {sMainCaption, "Lanterix"},
    {sUnableToSave, "Unable to save selected resource"},
    {sNotPictureType, "Resource type is not compatible with TPicture"},
    {sOpeningFile, "Opening File"},
    {sUnableToRead, "Unable to read Executable"},
    {sReadFile, "Read file"},
    {sMemoryAllocation, "Memory allocation"},
    {sNotWin3Exe, "Not a Win 3.x Executable"},
    {sNotResFile, "Not a valid resource file"},
    {sResFileExts, ".RES.R32.R16.DRS.DCR"},
    // Lookup lists, labels and value names of the version view.
    {912, "45"},
    {913, "1000"},
    {916, "12"},
    {917, "1100"},
    {922, "8"},
    {923, "1300"},
    {930, "7"},
    {931, "1350"},
    {1000, "1025,Arabic"},
    {1001, "1026,Bulgarian"},
    {1002, "1027,Catalan"},
    {1003, "1028,Traditional Chinese"},
    {1004, "1029,Czech"},
    {1005, "1030,Danish"},
    {1006, "1031,German"},
    {1007, "1032,Greek"},
    {1008, "1033,U.S. English"},
    {1009, "1034,Castilian Spanish"},
    {1010, "1035,Finnish"},
    {1011, "1036,French"},
    {1012, "1037,Hebrew"},
    {1013, "1038,Hungarian"},
    {1014, "1039,Icelandic"},
    {1015, "1040,Italian"},
    {1016, "1041,Japanese"},
    {1017, "1042,Korean"},
    {1018, "1043,Dutch"},
    {1019, "1044,Norwegian - Bokm\x86"
           "l"},
    {1020, "1045,Polish"},
    {1021, "1046,Brazilian Portuguese"},
    {1022, "1047,Rhaeto-Romanic"},
    {1023, "1048,Romanian"},
    {1024, "1049,Russian"},
    {1025, "1050,Croato-Serbian (Latin)"},
    {1026, "1051,Slovak"},
    {1027, "1052,Albanian"},
    {1028, "1053,Swedish"},
    {1029, "1054,Thai"},
    {1030, "1055,Turkish"},
    {1031, "1056,Urdu"},
    {1032, "1057,Bahasa"},
    {1033, "2052,Simplified Chinese"},
    {1034, "2055,Swiss German"},
    {1035, "2057,U.K. English"},
    {1036, "2058,Mexican Spanish"},
    {1037, "2060,Belgian French"},
    {1038, "2064,Swiss Italian"},
    {1039, "2067,Belgian Dutch"},
    {1040, "2068,Norwegian - Nynorsk"},
    {1041, "2070,Portuguese"},
    {1042, "2074,Serbo-Croatian (Cyrillic)"},
    {1043, "3084,Canadian French"},
    {1044, "4108,Swiss French"},
    {1100, "0,7-bit ASCII"},
    {1101, "932,Windows, Japan (Shift - JIS X-0208)"},
    {1102, "949,Windows, Korea (Shift - KSC 5601)"},
    {1103, "950,Windows, Taiwan (GB5)"},
    {1104, "1200,Unicode"},
    {1105, "1250,Windows, Latin-2 (Eastern European)"},
    {1106, "1251,Windows, Cyrillic"},
    {1107, "1252,Windows, Multilingual"},
    {1108, "1253,Windows, Greek"},
    {1109, "1254,Windows, Turkish"},
    {1110, "1255,Windows, Hebrew"},
    {1111, "1256,Windows, Arabic"},
    {1300, "0,VOS_UNKNOWN"},
    {1301, "65536,VOS_DOS"},
    {1302, "262144,VOS_NT"},
    {1303, "1,VOS__WINDOWS16"},
    {1304, "4,VOS__WINDOWS32"},
    {1305, "65537,VOS_DOS_WINDOWS16"},
    {1306, "65540,VOS_DOS_WINDOWS32"},
    {1307, "262148,VOS_NT_WINDOWS32"},
    {1350, "0,VFT_UNKNOWN"},
    {1351, "1,VFT_APP"},
    {1352, "2,VFT_DLL"},
    {1353, "3,VFT_DRV"},
    {1354, "4,VFT_FONT"},
    {1355, "5,VFT_VXD"},
    {1356, "7,VFT_STATIC_LIB"},
    {13009, "%02.2d.%02.2d.%02.2d.%02.2d"},
    {13010, "Product Version"},
    {13011, "File OS"},
    {13012, "File Type"},
    {13013, "File Date"},
    {13014, "\\VarFileInfo\\Translation"},
    {13015, "\\StringFileInfo\\"},
    {13017, "Char Set"},
    {13018, "Company Name"},
    {13019, "CompanyName"},
    {13020, "File Description"},
    {13021, "FileDescription"},
    {13022, "File Version"},
    {13023, "FileVersion"},
    {13024, "Internal Name"},
    {13025, "InternalName"},
    {13026, "Legal Copyright"},
    {13027, "LegalCopyright"},
    {13028, "Original Filename"},
    {13029, "OriginalFilename"},
    {13030, "Comments"},
    {13031, "Comments"},
    {13032, "Legal Trademarks"},
    {13033, "LegalTrademarks"},
    {13034, "Product Name"},
    {13035, "ProductName"},
    {13036, "Product Version"},
    {13037, "ProductVersion"},
    {13038, "Special Build"},
    {13039, "SpecialBuild"},
    {13040, "Private Build"},
    {13041, "PrivateBuild"},
    {13060, "Language"},
    {13061, "13018"},
    {13062, "12"},
};

}  // namespace

// The result is never null and points into static storage.
const char* LoadStr(int Id) {
    // A linear search by number, so rows may stand in any order: 12000 comes before 912 here.
    for (const Row& r : kTable)
        if (r.id == Id) return r.text;
    // A number without a row, such as 13016, ends here, so a wrong number shows as a blank text
    // and not as an error.
    return "";
}

}  // namespace lanterix
