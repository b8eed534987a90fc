// The explorer's string table: texts the program and its model load by
// number, kept in one table so that every text stays exactly as written.
#pragma once

namespace lanterix {

enum : int {
    sSaveFilter = 12000,
    sOpenFilter = 12001,
    sMainCaption = 12003,
    sUnableToSave = 12005,
    sNotPictureType = 12006,
    sOpeningFile = 12008,
    sUnableToRead = 12009,
    sReadFile = 12010,
    sMemoryAllocation = 12011,
    sNotWin3Exe = 12012,
    sNotResFile = 12013,
    sResFileExts = 12014,
};

// The text of a row, or an empty text for a number the table lacks.
const char* LoadStr(int Id);

}  // namespace lanterix
