// The start of a program that needs a screen (the host and the launcher):
// without one it says so and exits 1, where Qt itself would abort.
#pragma once

#include <QApplication>

#include <memory>

// The program's application object. Without a display (none named in the
// environment, or the one named cannot be reached) it writes
// "<program>: cannot connect to a display: <reason>" to stderr and ends
// the process with exit code 1.
std::unique_ptr<QApplication> ApplicationOnADisplay(int& argc, char** argv, const char* program);
