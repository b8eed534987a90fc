// Help: opens the application's help file at a context number. The viewer
// is a replaceable service, so tests see the request and nothing starts.
#pragma once

#include <functional>
#include <string>

class QWidget;

// Opens Application().HelpFile() at Context; nothing when no help file is set.
void HelpContext(int Context);

// F1 on a form: the help context of Control, or of its nearest parent up to
// Form that has one; nothing when none has.
void ShowControlHelp(QWidget* Control, const QWidget* Form);

using THelpService = std::function<void(const std::string& HelpFile, int Context)>;
// Replaces the service; an empty one restores the default (the desktop's
// handler for the file).
void SetHelpService(THelpService Service);
