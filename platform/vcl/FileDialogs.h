// The open dialog: one replaceable service, so that tests choose the file
// themselves and never wait in a modal loop. Filters come as the system
// writes them, "description|pattern[;pattern]" pairs joined by "|", and
// patterns match without regard to case.
#pragma once

#include <QWidget>
#include <string>

struct TOpenDialogRequest {
    QWidget* Owner = nullptr;
    std::string Title;       // empty: the dialog's own
    std::string Filter;      // "Delphi Experts (*.dll)|*.DLL"
    std::string DefaultExt;  // without the dot; added to a typed name that has none
    std::string FileName;    // the file (or folder) the dialog starts at
};

class TOpenDialogService {
public:
    virtual ~TOpenDialogService() = default;
    // True and the chosen file in FileName, or false when cancelled.
    virtual bool Execute(const TOpenDialogRequest& Request, std::string& FileName) = 0;
};

// Replaces the service; nil restores the default. Returns the one in place
// (nil for the default).
TOpenDialogService* SetOpenDialogService(TOpenDialogService* Service);

bool OpenDialogExecute(const TOpenDialogRequest& Request, std::string& FileName);

// The Qt name filters of a "description|pattern" filter, each pattern made
// case-blind ("*.DLL" -> "*.[dD][lL][lL]").
QStringList QtNameFilters(const std::string& Filter);
