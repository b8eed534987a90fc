// The routines around the add-in's library-wide state (AddinContext.h): the
// start-up flag, the exception report to the host, and the help file
// setting. The state starts nil and is set once by INITEXPERT0016
// (Exports.cpp); under a launcher it stays nil.
#pragma once

#include "AddinContext.h"

#include <string>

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
