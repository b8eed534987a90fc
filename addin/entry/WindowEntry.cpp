// The "Untrapped exception" box.
#include "WindowEntry.h"

#include "rtl/SysUtils.h"
#include "vcl/Dialogs.h"

void ShowUntrappedException() {
    const std::string message = CurrentExceptionMessage();
    // An exception from the box itself is swallowed here, so it cannot leave the entry.
    try {
        MessageBox(nullptr, message, "Untrapped exception", mtError, mbOK);
    } catch (...) {
    }
}
