// Where the add-in keeps its settings in the store, named once for every
// tool. Most readers open the add-in's key itself; the about box and the
// help-file setting open its parent and name the add-in's key as their
// section. Both forms reach the same values, but opening a key creates it,
// so each reader keeps the form it has always used.
#pragma once

#include <string_view>

// The add-in's own key, whose sections hold each tool's settings.
inline constexpr const char* kAddinKey = "\\Software\\Zorv\\Quorvane";

// The same key as a parent key and a section in it.
inline constexpr const char* kAddinParentKey = "\\Software\\Zorv";
inline constexpr const char* kAddinSection = "Quorvane";

static_assert(
    [] {
        const std::string_view Key = kAddinKey, Parent = kAddinParentKey, Section = kAddinSection;
        return Key.size() == Parent.size() + 1 + Section.size() && Key.starts_with(Parent) &&
               Key[Parent.size()] == '\\' && Key.ends_with(Section);
    }(),
    "the parent key and the section name the add-in's key");
