// Identifiers and comments of the identifier unit. The unit must compile
// whatever the project holds, so every name that becomes a constant passes
// through UnitIdent: characters outside letters, digits and "_" become "_",
// a name that is empty, starts with a digit or is a reserved word gets a
// leading "_", and a name already declared in the same unit (the compiler
// ignores case) gets a numbered suffix.
#pragma once

#include <set>
#include <string>

// The identifiers declared so far in one unit. WriteConsts opens one for the
// whole unit; a kind writing its lines outside a unit opens its own, which
// then covers only those lines.
class TUnitIdentScope {
  public:
    TUnitIdentScope();
    ~TUnitIdentScope();
    TUnitIdentScope(const TUnitIdentScope&) = delete;
    TUnitIdentScope& operator=(const TUnitIdentScope&) = delete;

  private:
    friend std::string UnitIdent(const std::string& Name);
    std::set<std::string> FDeclared;  // upper case
    bool FOwner = false;
};

// Name as a fresh identifier of the innermost open unit.
std::string UnitIdent(const std::string& Name);
