// The application object of one module (a program or the add-in library;
// each links its own copy): the owner window of the module's windows, the
// help file, pending-event handling, the windows it owns and frees with
// itself, and the handler that shows an exception that reached the top.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <exception>
#include <functional>
#include <string>
#include <tuple>
#include <type_traits>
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
    // From now on, Enter on a focused push button clicks that button in
    // every window of the process, as in the class library; Enter elsewhere
    // still reaches the window, whose default button (if any) takes it. A
    // module calls it once it has a Qt application; the keys go back to
    // Qt's way when this object goes.
    void PressFocusedButtonOnEnter();

  private:
    QPointer<QObject> FQuitWatch;
    QPointer<QWidget> FHandle;
    std::string FHelpFile;
    std::string FTitle;
    std::vector<QPointer<QWidget>> FOwned;
    QPointer<QObject> FEnterFilter;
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

namespace vcl_detail {
template <class F, class Tuple, size_t... I>
constexpr bool TakesLeading(std::index_sequence<I...>) {
    return std::is_invocable_v<const F&, std::tuple_element_t<I, Tuple>...>;
}

// Calls F with as many of the leading arguments as it takes, as Qt does
// with a slot that takes fewer arguments than its signal.
template <size_t N, class F, class Tuple>
void InvokeLeading(const F& f, const Tuple& Args) {
    if constexpr (TakesLeading<F, Tuple>(std::make_index_sequence<N>{})) {
        [&]<size_t... I>(std::index_sequence<I...>) { std::invoke(f, std::get<I>(Args)...); }
        (std::make_index_sequence<N>{});
    } else if constexpr (N > 0) {
        InvokeLeading<N - 1>(f, Args);
    } else {
        static_assert(N > 0, "the handler takes none of the signal's leading arguments");
    }
}
}  // namespace vcl_detail

// Connects a signal to a handler of Window that runs inside the guard over
// Window, for as long as Window lives. Handler is a member of Window's class
// or any callable, and gets the signal's leading arguments that it takes.
template <class Sender, class Signal, class Window, class Handler>
QMetaObject::Connection ConnectGuarded(Sender* From, Signal Sig, Window* To, Handler H,
                                       Qt::ConnectionType Type = Qt::AutoConnection) {
    constexpr bool isMember = std::is_member_function_pointer_v<Handler>;
    if constexpr (isMember ? std::is_invocable_v<Handler, Window*> : std::is_invocable_v<const Handler&>) {
        // A handler that takes nothing is given nothing: a queued private
        // signal's tag arrives as a null reference.
        return QObject::connect(
            From, Sig, To,
            [To, H] {
                GuardHandler(To, [&] {
                    if constexpr (isMember)
                        std::invoke(H, To);
                    else
                        H();
                });
            },
            Type);
    } else {
        return QObject::connect(
            From, Sig, To,
            [To, H](const auto&... Args) {
                GuardHandler(To, [&] {
                    if constexpr (isMember) {
                        const auto all = std::forward_as_tuple(To, Args...);
                        vcl_detail::InvokeLeading<std::tuple_size_v<decltype(all)>>(H, all);
                    } else {
                        const auto all = std::forward_as_tuple(Args...);
                        vcl_detail::InvokeLeading<sizeof...(Args)>(H, all);
                    }
                });
            },
            Type);
    }
}
