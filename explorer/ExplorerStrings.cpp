// Rows of the explorer's string table.
#include "ExplorerStrings.h"

namespace lanterix {

namespace {

struct Row {
    int id;
    const char* text;
};

constexpr Row kTable[] = {
    {sSaveFilter, "Other Resource (*.*)|*.*|Bitmaps (*.BMP)|*.BMP|Icons (*.ICO)|*.ICO|Cursor (*.CUR)|*.CUR|"
                  "Forms(*.DFM)|*.DFM|Text Files(*.TXT)|*.TXT"},
    {sOpenFilter, "Executable File Images (*.EXE;*.DLL)|*.EXE;*.DLL|Delphi Project Files (*.DPR)|*.DPR|"
                  "32Bit Resource Files (*.R?""?)|*.R?""?|16Bit Resource Files(*.DRS)|*.DRS|DRC Files (*.DRC)|"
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
};

}  // namespace

const char* LoadStr(int Id) {
    for (const Row& r : kTable)
        if (r.id == Id)
            return r.text;
    return "";
}

}  // namespace lanterix
