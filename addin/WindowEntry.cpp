// The "Untrapped exception" box.
#include "WindowEntry.h"

#include "vcl/Dialogs.h"

#include <exception>

// Rethrows the exception being handled to get at its text, so it must be called from inside a
// catch handler: without a current exception, the bare throw ends the program. An exception from
// the box itself is swallowed.
void ShowUntrappedException() {
    std::string message;
    try {
        throw;
    } catch (const std::exception& e) {
        message = e.what();
    } catch (...) {
        message = "Unknown exception";
    }
    try {
        MessageBox(nullptr, message, "Untrapped exception", mtError, mbOK);
    } catch (...) {
    }
}
