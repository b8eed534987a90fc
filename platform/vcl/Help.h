// Help: opens the application's help file at a context number. The viewer
// is a replaceable service, so tests see the request and nothing starts.
// Whatever stands in the way (no help file set, the file missing, no
// program to show it) is said in a message box: a help command never
// fails silently.
#pragma once

#include <functional>
#include <string>

class QWidget;

// Opens Application().HelpFile() at Context (0: its contents). With no help
// file set, an information box says so and the service is not asked.
void HelpContext(int Context);

// F1 on a form: the help context of Control, or of its nearest parent up to
// Form that has one; nothing when none has.
void ShowControlHelp(QWidget* Control, const QWidget* Form);

// Gives Form the help keys of a window: F1 shows the help of the focused
// control, and the title bar's help button, then a click on a control,
// shows that control's help (both by ShowControlHelp).
void InstallFormHelp(QWidget* Form);

using THelpService = std::function<void(const std::string& HelpFile, int Context)>;
// Replaces the service; an empty one restores the default.
void SetHelpService(THelpService Service);

// The default service. The desktop's opener (xdg-open, started from an
// argument list) shows the file; the context has no meaning outside the
// help viewer and is not passed on. A missing file, a missing opener and an
// opener that ends with a failure are each told in an error box.
void OpenHelpFile(const std::string& HelpFile, int Context);
