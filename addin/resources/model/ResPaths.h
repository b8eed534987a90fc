// Path pieces as the resource expert takes them. Paths may come from a
// database written on Windows, so ":" and "\" count as separators beside the
// host's "/".
#pragma once

#include <string>

// What follows the last separator.
std::string ExtractResFileName(const std::string& Path);
// Up to and including the last separator; empty when there is none.
std::string ExtractResFilePath(const std::string& Path);
// Path with the extension (what follows the last "." after the last
// separator) replaced by Ext, which starts with "."; appended when none.
std::string ChangeResFileExt(const std::string& Path, const std::string& Ext);
// A file named in a database: tried as written; then a Windows-style path
// (a drive letter or backslashes) or a relative one below the database's
// folder, every component kept and each matched without regard to case. An
// absolute path of this system that does not exist is missing. Returns the
// path found, or empty.
std::string ResolveStoredPath(const std::string& Stored, const std::string& DrcPath);
// The identifier unit's file name taken from a database or the settings
// store is used only when it is a bare file name; otherwise the default.
bool IsBareFileName(const std::string& Name);
