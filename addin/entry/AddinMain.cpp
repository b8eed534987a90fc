// Library-wide state, the report to the host and the help file setting.
#include "AddinMain.h"

#include "AddinKey.h"
#include "registry/Registry.h"
#include "rtl/SysUtils.h"
#include "vcl/Application.h"

IdeServices* GIdeServices = nullptr;
RegisterExpertProc LibraryExpertProcedure = nullptr;
bool GEntryCalled = false;

void ReportToIde() {
    const std::string message = CurrentExceptionMessage();
    // A report must not throw into the caller's handler.
    try {
        if (GIdeServices) GIdeServices->ReportException(message);
    } catch (...) {
    }
}

void ReadHelpFileSetting() {
    TRegIniFile reg(kAddinParentKey);
    Application().SetHelpFile(reg.ReadString(kAddinSection, "Help", ""));
}

void TerminateExperts() {}
