// What the resource project needs from its editor window: the status sink
// and the two message boxes it can raise. The project reaches the window
// through nothing else, so tests hand it fakes and never meet a modal loop.
#pragma once

#include <functional>
#include <string>

// Puts Text into the editor's status bar; with Refresh set the bar repaints
// at once and pending events are handled, so the text shows during long work.
using TShowStatus = std::function<void(const std::string& Text, bool Refresh)>;

enum class TPromptAnswer { Yes, No, Cancel };

class TResPrompt {
  public:
    virtual ~TResPrompt() = default;
    // An error box with the given text.
    virtual void ShowError(const std::string& Text) = 0;
    // A confirmation with the buttons Yes, No and Cancel.
    virtual TPromptAnswer ConfirmYesNoCancel(const std::string& Text) = 0;
};
