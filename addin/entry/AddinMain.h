// Library-wide state of the add-in and the routines around it: the host's
// services reference, the host's register-expert callback, the exception
// report to the host, and the help file setting. Everything starts nil and
// is set once by INITEXPERT0016 (Exports.cpp); under a launcher it stays nil.
#pragma once

#include "IdeIntf.h"

#include <string>

// The host's services object; nil outside the host.
extern IdeServices* GIdeServices;
// The host's register-expert callback, kept for the expert manager, which
// hands it to the add-in libraries it loads into the running host.
extern RegisterExpertProc LibraryExpertProcedure;
// Set by the first call of INITEXPERT0016, which refuses every later one.
extern bool GEntryCalled;

// Hands the message of the exception being handled to the host's
// ReportException. Call it only inside a catch block.
void ReportToIde();

// Sets the application object's help file from the add-in's key
// "\Software\Zorv\Quorvane", value "Help" (default empty).
void ReadHelpFileSetting();

// The library's terminate procedure, handed to the host; it has nothing to do.
void TerminateExperts();

// Runs f; an exception that escapes is reported to the host and def is
// returned instead.
template <class F, class R>
R GuardedCall(F&& f, R def) {
    try {
        return f();
    } catch (...) {
        ReportToIde();
        return def;
    }
}
