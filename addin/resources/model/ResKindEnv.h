// What the kinds that name files on disk, or that speak to the user, get
// from their project: the editor's settings record, its prompt, and the rule
// that finds a file named in the database. The project fills it in when it
// creates the kinds; a kind built on its own (tests) gets a plain default
// that takes file names as written and reports nothing.
#pragma once

#include <functional>
#include <string>

#include "ResEditorSettings.h"
#include "ResHost.h"

struct TResKindEnv {
    // Settings of the editor (the bitmaps' language id); nullptr: defaults.
    const TResEditorSettings* Settings = nullptr;
    // Error boxes ("Bitmap %s is Invalid"); nullptr: nothing is shown.
    TResPrompt* Prompt = nullptr;
    // A stored path to the file to open, or empty when there is none.
    std::function<std::string(const std::string&)> ResolvePath;

    std::string Resolve(const std::string& Stored) const;
    void ShowError(const std::string& Text) const {
        if (Prompt) Prompt->ShowError(Text);
    }
    uint16_t Language() const { return Settings ? Settings->Language : 0; }
};
