// The start-up flag, the report to the host and the help file setting.
#include "AddinMain.h"

#include "AddinKey.h"
#include "ToolEntries.h"
#include "registry/Registry.h"
#include "rtl/SysUtils.h"
#include "vcl/Application.h"

bool GEntryCalled = false;

namespace {
// The add-in links every tool, so it is where the project manager is handed
// the grep window's entry; set as the library loads, before any window.
[[maybe_unused]] const bool kGrepWired = (AddinContext().GrepOnFile = ShowGrepWindowOnFile, true);
}  // namespace

void ReportToIde() {
    const std::string message = CurrentExceptionMessage();
    // A report must not throw into the caller's handler.
    try {
        if (IdeServices* services = AddinContext().Services) services->ReportException(message);
    } catch (...) {
    }
}

void ReadHelpFileSetting() {
    TRegIniFile reg(kAddinParentKey);
    Application().SetHelpFile(reg.ReadString(kAddinSection, "Help", ""));
}

void TerminateExperts() {}
