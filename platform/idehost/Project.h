// Project sources (".DPR") as the host IDE reads them: the units that the
// uses clause names, and the text with one more unit added to that clause.
// Pure text work, so that it is tested without windows.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct TProjectUnit {
    std::string Name;      // the unit's identifier
    std::string FileName;  // the quoted path after "in", or empty
};

// The units named by the first uses clause, in order. Comments ({ }, (* *)
// and //) and quoted strings are skipped; text that is not a unit list ends
// the clause.
std::vector<TProjectUnit> ParseProjectUnits(const std::string& Source);

// The source with `Name in 'FileName'` appended to the uses clause, or
// empty when the source has no uses clause.
std::optional<std::string> AddUnitToProject(const std::string& Source, const std::string& Name,
                                            const std::string& FileName);

// The identifier after "unit" at the head of a unit source, or empty when
// the source does not start with a well-formed "unit Name;".
std::string DeclaredUnitName(const std::string& Source);

// A Pascal identifier: a letter or "_", then letters, digits and "_".
bool IsPascalIdentifier(const std::string& Name);
