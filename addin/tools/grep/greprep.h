// TCurGrep: the printed hit list of the file whose hits the grep window's
// list shows. It lives for one print or preview and reads the window.
#pragma once

#include "vcl/QuickRep.h"

#include <cstdint>
#include <string>

class TDelphiGrepWin;

class TCurGrep {
  public:
    explicit TCurGrep(TDelphiGrepWin& win);
    std::string Caption = "CurGrep";
    vcl::TQuickRep GrepLines;
    vcl::TQRLabel *QRSysData1, *RepTit, *GrepEx, *QRLabel2, *FileName, *LineNumber, *TextTit, *LineNum, *Text,
        *QRLabel1, *QRSysData2;

    void GrepLinesBeforePrint();
    void GrepLinesNeedData(bool& moreData);

  private:
    TDelphiGrepWin& FWin;
    int32_t Count = 0, Index = 0;
};
