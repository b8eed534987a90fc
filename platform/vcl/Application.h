// The application object of one module (a program or the add-in library;
// each links its own copy): the owner window of the module's windows, the
// help file, pending-event handling, the windows it owns and frees with
// itself, and the handler that shows an exception that reached the top.
#pragma once

#include <QPointer>
#include <QWidget>
#include <exception>
#include <string>
#include <utility>
#include <vector>

class TApplication {
  public:
    TApplication() = default;
    ~TApplication();
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    // The owner window: windows of this module are created with it as
    // parent. A handle that is not a live widget of this process gives no
    // owner.
    QWidget* Handle() const { return FHandle.data(); }
    void SetHandle(void* Handle);
    void SetHandle(QWidget* Handle) { FHandle = Handle; }

    const std::string& HelpFile() const { return FHelpFile; }
    void SetHelpFile(const std::string& Path) { FHelpFile = Path; }

    // Handles the events that are waiting, then returns.
    void ProcessMessages();

    // Takes a window into the application's care: it is freed with the
    // application object unless it was freed before.
    void Own(QWidget* Window);
    // Frees the windows in the application's care now. A program whose Qt
    // application ends before this object (statics go after main) calls it
    // first; widgets cannot be freed once Qt's application is gone.
    void FreeWindows();

    // The caption of the application's own boxes: the title the module
    // set, else the program's name.
    std::string Title() const;
    void SetTitle(const std::string& Title) { FTitle = Title; }

    // Shows the message of an exception that no one else handled, in a box
    // with the stop icon and the application's title, over Over (a window
    // whose command failed; nil: over the owner window).
    void ShowException(const std::exception& E, QWidget* Over = nullptr);
    void HandleException(QWidget* Over = nullptr);  // for the exception being handled

    // Whether the windows are being closed because the application quits,
    // not by their user: true while Qt handles its quit request, in which it
    // closes every window and then ends the event loop (or goes on, when a
    // window refused to close). A window whose settings are written only
    // when its user closes it asks this in its close handler. The watch
    // starts with the first call of Application() once Qt's application
    // exists, before any window of the module is made.
    bool Quitting() const;
    void WatchQuit();

  private:
    QPointer<QObject> FQuitWatch;
    QPointer<QWidget> FHandle;
    std::string FHelpFile;
    std::string FTitle;
    std::vector<QPointer<QWidget>> FOwned;
};

// This module's application object.
TApplication& Application();

// Every event handler, slot and callback of a window runs inside this guard:
// an escaping exception goes to the application's handler (over Window when
// given, and the window stays) and never into Qt's event loop, not even when
// showing it fails.
template <class F>
void GuardHandler(QWidget* Window, F&& f) noexcept {
    try {
        f();
    } catch (...) {
        try {
            Application().HandleException(Window);
        } catch (...) {
        }
    }
}

template <class F>
void Guarded(F&& f) noexcept {
    GuardHandler(nullptr, std::forward<F>(f));
}
