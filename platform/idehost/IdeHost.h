// The host IDE: a main window with the IDE's menus and their named items,
// tabbed source editors, a current project (a ".DPR" and its units), a
// messages pane, and the services object through which add-in libraries
// reach all of it. The add-in list is read from the store at start-up; each
// library is loaded and its INITEXPERT0016 called. At exit the experts are
// released, the terminate procedures run and the libraries are unloaded.
#pragma once

#include "IdeIntf.h"
#include "winapi/Library.h"
#include "winapi/WindowDirectory.h"

#include <QMainWindow>
#include <QPointer>
#include <memory>
#include <string>
#include <vector>

class QListWidget;
class QPlainTextEdit;
class QTabWidget;
class QDockWidget;
class THostServices;

// One source editor tab.
class TSourceEditor;

class TIdeHost : public QMainWindow {
  public:
    TIdeHost();
    ~TIdeHost() override;

    // The services object handed to add-ins; it lives as long as the host.
    IdeServices* Services() const;

    // Loads every library of the add-in list
    // ("\Software\Borland\Delphi\2.0", section "Experts", name = path).
    void LoadAddins();
    // Loads one library and calls its entry; false when it did not load.
    bool LoadAddin(const std::string& Path);
    // Releases the experts, runs the terminate procedures, unloads the
    // libraries. Runs once; the destructor calls it too.
    void UnloadAddins();
    // Takes an expert into the host's care (the register-expert callback).
    void RegisterExpertObject(TIExpert* Expert) { FExperts.push_back(Expert); }
    // The experts registered so far, in registration order.
    const std::vector<TIExpert*>& Experts() const { return FExperts; }

    // Opens what the command line names, as the operating system's bytes:
    // a ".dpr" as the project, anything else in an editor; each that
    // fails is reported.
    void OpenArguments(const std::vector<std::string>& Args);

    // Editor and project operations behind the services.
    bool OpenFile(const std::string& FileName);
    bool CloseFile(const std::string& FileName);
    bool IsFileOpen(const std::string& FileName) const;
    bool OpenProject(const std::string& FileName);
    bool CloseProject();
    // False when the unit cannot be added; Error then says why, when the
    // user needs telling.
    bool AddUnit(const std::string& FileName, std::string* Error = nullptr);
    std::string ProjectName() const { return FProjectName; }
    std::vector<std::string> UnitFileNames() const;
    std::string CurrentFile() const;
    bool ShowSource(const std::string& FileName);
    TSourceEditor* EditorOf(const std::string& FileName) const;
    void ReportException(const std::string& Message);
    // The messages pane's lines.
    std::vector<std::string> Messages() const;

    // A file name as the host keeps it: absolute and clean.
    static std::string NormalName(const std::string& FileName);

  protected:
    void closeEvent(QCloseEvent* Event) override;

  private:
    void BuildMenus();
    void UpdateProjectPane();
    // Asks to save a modified editor; false when the user cancels.
    bool QuerySave(TSourceEditor* Editor);
    bool CloseEditor(TSourceEditor* Editor);
    TSourceEditor* CurrentEditor() const;
    std::string ProjectSource() const;
    bool SaveEditor(TSourceEditor* Editor);

    // Menu commands.
    void FileOpen();
    void FileSave();
    void FileSaveAll();
    void FileClose();
    void ProjectAdd();
    void SearchFind();
    void SearchAgain();
    void SearchGoto();

    friend class THostServices;
    THostServices* FServices = nullptr;
    QTabWidget* FTabs = nullptr;
    QListWidget* FProjectList = nullptr;
    QListWidget* FMessages = nullptr;
    QDockWidget* FMessagesDock = nullptr;
    std::string FProjectName;
    QString FLastFind;
    WindowDirectory::TWindowRegistration FRegistration;

    struct TLibrary {
        std::string Path;
        winapi::TPinnedLibrary Library;
        TExpertTerminateProc Terminate = nullptr;
    };
    std::vector<TLibrary> FLibraries;
    std::vector<TIExpert*> FExperts;
    bool FUnloaded = false;
};
