// TTextRep: the printed text of the file in the grep window's viewer, one
// numbered row per line (or hex row). It lives for one print or preview.
#pragma once

#include "vcl/QuickRep.h"

#include <cstdint>
#include <string>

namespace vcl {
class TFileViewer;
}

class TTextRep {
  public:
    explicit TTextRep(vcl::TFileViewer& viewer);
    std::string Caption = "TextRep";
    vcl::TQuickRep Rep;
    vcl::TQRLabel *QRLabel2, *QRSysData3, *QRSysData1, *QRSysData2, *LineNum, *Text;

    void RepBeforePrint();
    void RepNeedData(bool& moreData);
    void RepAfterPrint() {}

  private:
    vcl::TFileViewer& FViewer;
    int64_t Count = 0, Index = 0;
};
