// The open dialog: one replaceable service, so that tests choose the file
// themselves and never wait in a modal loop. Filters come as the system
// writes them, "description|pattern[;pattern]" pairs joined by "|"; the
// dialog shows each description as written, and patterns match without
// regard to case.
#pragma once

#include <QWidget>
#include <memory>
#include <string>

class QFileDialog;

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

// The Qt name filters of a "description|pattern" filter: "description
// (patterns)", for a dialog that hides the patterns and matches them
// case-blind, as the default dialogs do.
QStringList QtNameFilters(const std::string& Filter);

// The save dialog, behind its own replaceable service. The filter index is
// 1-based, in and out; a chosen name without an extension gets DefaultExt,
// and with OverwritePrompt the default dialog asks (through the message
// service) before it accepts the name of a file that exists, extension
// included.
struct TSaveDialogRequest {
    QWidget* Owner = nullptr;
    std::string Title;   // empty: the dialog's own
    std::string Filter;  // "description|pattern|..."
    int FilterIndex = 1;
    std::string DefaultExt;  // without the dot
    std::string FileName;    // in: the proposed name; out: the chosen one
    bool OverwritePrompt = true;
};

class TSaveDialogService {
  public:
    virtual ~TSaveDialogService() = default;
    // True when a name was chosen (left in Request.FileName, with the
    // filter chosen in Request.FilterIndex).
    virtual bool Execute(TSaveDialogRequest& Request) = 0;
};

TSaveDialogService* SetSaveDialogService(TSaveDialogService* Service);

bool SaveDialogExecute(TSaveDialogRequest& Request);

// The default service's dialog for a request, not yet shown.
std::unique_ptr<QFileDialog> MakeSaveDialog(const TSaveDialogRequest& Request);
