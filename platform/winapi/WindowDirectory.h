// The window directory: lets a program find a top-level window of another
// process of the same user by its window class and caption, as the tools'
// single-instance checks and the search for the host IDE's main window
// need. A window is listed while its registration object lives; an entry of
// a process that has ended is dropped when it is next seen. A window of a
// stopped process (a debugger, SIGSTOP) is not listed while it is stopped:
// it could answer no one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace WindowDirectory {

struct TWindowInfo {
    int64_t Pid = 0;
    std::string ClassName;
    std::string Caption;
    // The entry's name, unique among live windows; other services of the
    // window (its copy-data socket) are named after it.
    std::string Id;
};

// One listed window. Create it with the window and destroy it with the
// window; SetCaption follows the window's caption.
class TWindowRegistration {
  public:
    TWindowRegistration(const std::string& ClassName, const std::string& Caption);
    ~TWindowRegistration();
    TWindowRegistration(const TWindowRegistration&) = delete;
    TWindowRegistration& operator=(const TWindowRegistration&) = delete;

    void SetCaption(const std::string& Caption);
    const std::string& ClassName() const { return FClassName; }
    const std::string& Caption() const { return FCaption; }
    // The entry's name (TWindowInfo::Id), empty when the window is not listed.
    std::string Id() const;

  private:
    void Write();
    std::string FClassName;
    std::string FCaption;
    std::string FPath;  // empty when the directory could not be used
};

// Every listed window of running processes of this user, this process
// included.
std::vector<TWindowInfo> ListWindows();

// True when a listed window has this class and, when Caption is given,
// exactly this caption.
bool FindWindow(const std::string& ClassName, const std::optional<std::string>& Caption = std::nullopt);

// True when Name has the form of an entry's name and its process has ended
// (or is a zombie): what is named after such an entry may be removed.
bool EntryOfEndedProcess(const std::string& Name);

// The folder that holds the entries (quorvane-windows in RuntimeFolder()).
std::string DirectoryPath();

// The user's run-time folder that the window directory and the copy-data
// sockets share: $XDG_RUNTIME_DIR when it is a folder of ours that no one
// else may write to, otherwise the private folder quorvane-<uid> in $TMPDIR
// (or /tmp), made with mode 0700 and refused unless it is a real folder of
// ours with no access for others. When another user holds that name, a
// folder quorvane-<uid>-XXXXXX of our own made beside it, its path
// remembered in quorvane/runtime-folder of the user's cache folder
// ($XDG_CACHE_HOME or ~/.cache) so that all our processes meet there, and
// used while it is a real folder of ours with mode 0700. Empty when none
// can be used; the user is told once on standard error.
std::string RuntimeFolder();

}  // namespace WindowDirectory
