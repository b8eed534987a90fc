// Identifier repair for the identifier unit; see ResIdent.h.
#include "ResIdent.h"

#include <string_view>

#include "ResEscapes.h"

namespace {
// The unit is single-threaded work of the editor; the innermost open scope.
TUnitIdentScope* ActiveScope = nullptr;

// Reserved words of the language in Delphi mode, upper case.
constexpr std::string_view Reserved[] = {
    "AND", "ARRAY", "AS", "ASM", "BEGIN", "CASE", "CLASS", "CONST", "CONSTRUCTOR", "DESTRUCTOR", "DISPINTERFACE", "DIV",
    "DO", "DOWNTO", "ELSE", "END", "EXCEPT", "EXPORTS", "FILE", "FINALIZATION", "FINALLY", "FOR", "FUNCTION", "GOTO",
    "IF", "IMPLEMENTATION", "IN", "INHERITED", "INITIALIZATION", "INLINE", "INTERFACE", "IS", "LABEL", "LIBRARY", "MOD",
    "NIL", "NOT", "OBJECT", "OF", "ON", "OPERATOR", "OR", "OUT", "PACKED", "PROCEDURE", "PROGRAM", "PROPERTY", "RAISE",
    "RECORD", "REPEAT", "RESOURCESTRING", "SELF", "SET", "SHL", "SHR", "STRING", "THEN", "THREADVAR", "TO", "TRY",
    "TYPE", "UNIT", "UNTIL", "USES", "VAR", "WHILE", "WITH", "XOR", "TRUE", "FALSE", "RES__IDS",
    // Reserved by fpc in Delphi mode too.
    "BITPACKED", "OTHERWISE"};

bool IsIdentChar(char C) {
    return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || (C >= '0' && C <= '9') || C == '_';
}

std::string Upper(std::string S) {
    for (char& C : S)
        if (C >= 'a' && C <= 'z') C = char(C - 32);
    return S;
}

bool IsReserved(const std::string& U) {
    for (std::string_view R : Reserved)
        if (U == R) return true;
    return false;
}
}  // namespace

TUnitIdentScope::TUnitIdentScope() {
    if (!ActiveScope) {
        ActiveScope = this;
        FOwner = true;
    }
}

TUnitIdentScope::~TUnitIdentScope() {
    if (FOwner) ActiveScope = nullptr;
}

std::string UnitIdent(const std::string& Name) {
    std::string R = Name;
    for (char& C : R)
        if (!IsIdentChar(C)) C = '_';
    // The compiler reads at most 127 characters of an identifier.
    if (R.size() > 120) R.resize(120);
    // One character inserted as a character: inserting "_" made GCC 12 at
    // -O3 warn of an overlapping copy.
    if (R.empty() || (R[0] >= '0' && R[0] <= '9') || IsReserved(Upper(R))) R.insert(R.begin(), '_');
    if (!ActiveScope) return R;
    std::string Base = R;
    for (int N = 2; ActiveScope->FDeclared.count(Upper(R)); ++N) R = Base + "_" + std::to_string(N);
    ActiveScope->FDeclared.insert(Upper(R));
    return R;
}
