// The host IDE's key in the settings store: the host reads its add-in list
// ("Experts") below it, and the add-in's expert manager edits that list.
#pragma once

inline constexpr const char* kIdeKey = "\\Software\\Borland\\Delphi\\2.0";
inline constexpr const char* kIdeExpertsKey = "\\Software\\Borland\\Delphi\\2.0\\Experts";
