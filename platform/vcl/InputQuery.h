// The input box: a caption, a prompt and one line of text. It goes through
// a replaceable service so that tests answer it without a modal loop.
#pragma once

#include <functional>
#include <string>

// True when the user pressed OK; Value holds the default on entry and the
// text typed on OK (code page 1252).
bool InputQuery(const std::string& Caption, const std::string& Prompt, std::string& Value);

using TInputQueryService =
    std::function<bool(const std::string& Caption, const std::string& Prompt, std::string& Value)>;
// Replaces the service; an empty one restores the default dialog.
void SetInputQueryService(TInputQueryService Service);
