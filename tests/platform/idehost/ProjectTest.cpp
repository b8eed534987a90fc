// Reading the units of a project source and adding one to its uses clause.
#include "Project.h"

#include <gtest/gtest.h>

namespace {

// Puts name, file and order into one string, so a single comparison checks all three. A unit
// without an in clause keeps an empty file part, as in "Forms=;".
std::string Names(const std::vector<TProjectUnit>& units) {
    std::string s;
    for (const auto& u : units) s += u.Name + "=" + u.FileName + ";";
    return s;
}

TEST(ProjectSource, UnitsOfTheUsesClause) {
    // Keywords match in any case, and a uses inside a comment or a string starts no clause. Source
    // that ends early still gives what was read up to there: the unclosed quote yields
    // "A=unterminated;".
    const struct {
        const char* source;
        const char* units;
    } cases[] = {
        {"program P;\r\nuses\r\n  Main in 'Main.pas' {Form1},\r\n  Helpers in 'sub\\Helpers.pas';\r\nbegin end.",
         "Main=Main.pas;Helpers=sub\\Helpers.pas;"},
        {"program P; USES Forms, Unit1 in 'U1.pas'; begin end.", "Forms=;Unit1=U1.pas;"},
        {"program P; { uses Fake in 'x.pas'; } (* uses Also; *) // uses Not;\nuses Real; begin end.", "Real=;"},
        {"program P; const S = 'uses Fake;'; uses A in 'it''s.pas'; begin end.", "A=it's.pas;"},
        {"program P; begin end.", ""},
        {"program P; uses", ""},
        {"program P; uses A in 'unterminated", "A=unterminated;"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Names(ParseProjectUnits(c.source)), c.units) << c.source;
}

TEST(ProjectSource, AddingAUnitKeepsTheRest) {
    const std::string src = "program P;\r\n\r\nuses\r\n  Main in 'Main.pas' {Form1};\r\n\r\nbegin\r\nend.\r\n";
    // The new entry goes in front of the closing semicolon and after the {Form1} comment, so that
    // comment stays with Main.
    const auto out = AddUnitToProject(src, "New", "lib/New.pas");
    ASSERT_TRUE(out);
    EXPECT_EQ(
        *out,
        "program P;\r\n\r\nuses\r\n  Main in 'Main.pas' {Form1},\r\n  New in 'lib/New.pas';\r\n\r\nbegin\r\nend.\r\n");
    EXPECT_EQ(Names(ParseProjectUnits(*out)), "Main=Main.pas;New=lib/New.pas;");

    // LF sources get LF; a quote in the path is doubled.
    const auto lf = AddUnitToProject("program P;\nuses A;\nbegin end.\n", "B", "it's.pas");
    ASSERT_TRUE(lf);
    EXPECT_EQ(*lf, "program P;\nuses A,\n  B in 'it''s.pas';\nbegin end.\n");
    EXPECT_EQ(Names(ParseProjectUnits(*lf)), "A=;B=it's.pas;");

    // Without a uses clause, or with one that lacks its semicolon, nothing is returned. The parser
    // is more lenient: it reads units from an unclosed clause.
    EXPECT_FALSE(AddUnitToProject("program P; begin end.", "B", "B.pas"));
    EXPECT_FALSE(AddUnitToProject("program P; uses A", "B", "B.pas"));
}

// The name a unit declares, which the uses clause must carry, and whether
// it is an identifier at all.
TEST(ProjectSource, DeclaredUnitNames) {
    // The name comes back as written even when it is no identifier, so "my-ids" arrives whole and
    // the second check turns it down. A unit line without its semicolon gives an empty name, which
    // is no identifier either.
    const struct {
        const char* source;
        const char* name;
        bool identifier;
    } cases[] = {
        {"unit MyIds;\r\ninterface\r\nimplementation\r\nend.", "MyIds", true},
        {"{ made by the resource editor }\n// ids\nUNIT  _Ids2 ;\n", "_Ids2", true},
        {"unit my-ids;\ninterface\n", "my-ids", false},
        {"unit 2ids;", "2ids", false},
        {"program P; begin end.", "", false},
        {"unit Unfinished", "", false},
        {"", "", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DeclaredUnitName(c.source), c.name) << c.source;
        EXPECT_EQ(IsPascalIdentifier(DeclaredUnitName(c.source)), c.identifier) << c.source;
    }
}

}  // namespace
