// FormatModuleMessage: which language's table answers, the escapes, kept
// inserts, and missing messages, files and tables. The tables are compiled
// by the resource compiler from message-table data written here.
#include "winapi/ModuleResources.h"

#include "support/VersionFixtures.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace winapi;
using namespace qvtest;

namespace {

// Tables in the given (primary, sub) languages, each saying its language.
std::string Compile(const std::string& name, const std::vector<std::pair<int, int>>& languages) {
    const std::string dir = WorkDir() + "/" + name;
    RunTool({"mkdir", "-p", dir});
    std::ofstream rc(dir + "/m.rc");
    for (auto [p, s] : languages) {
        const std::string bin = dir + "/" + std::to_string(p) + "_" + std::to_string(s) + ".bin";
        WriteBytes(bin, MessageTable(7, {"lang " + std::to_string(p) + "/" + std::to_string(s) + "%n"}));
        rc << "LANGUAGE " << p << ", " << s << "\n1 11 \"" << bin << "\"\n";
    }
    rc.close();
    EXPECT_EQ(RunTool({"llvm-rc-14", "/no-preprocess", "/FO", dir + "/m.res", "--", dir + "/m.rc"}), 0);
    return dir + "/m.res";
}

TEST(ModuleMessages, LanguageChoosesTheTable) {
    const std::string all = Compile("all", {{7, 1}, {9, 1}, {0, 0}});
    EXPECT_EQ(FormatModuleMessage(all, 7, 0), "lang 0/0\r\n");  // neutral first
    EXPECT_EQ(FormatModuleMessage(all, 7, 0x407), "lang 7/1\r\n");
    EXPECT_EQ(FormatModuleMessage(all, 7, 0x409), "lang 9/1\r\n");
    EXPECT_FALSE(FormatModuleMessage(all, 7, 0x40C));  // no French table
    EXPECT_FALSE(FormatModuleMessage(all, 8, 0));      // no such message
    const std::string noNeutral = Compile("noneutral", {{7, 1}, {9, 1}});
    EXPECT_EQ(FormatModuleMessage(noNeutral, 7, 0), "lang 9/1\r\n");  // then US English
    const std::string german = Compile("german", {{7, 1}});
    EXPECT_EQ(FormatModuleMessage(german, 7, 0), "lang 7/1\r\n");  // then any
    EXPECT_FALSE(FormatModuleMessage(WorkDir() + "/missing.res", 7, 0));
}

TEST(ModuleMessages, EscapesAreAppliedAndInsertsKept) {
    EXPECT_EQ(ApplyMessageEscapes("a%nb%rc%td%be%%f%.%!% g%0tail"), "a\r\nb\rc\td e%f.! g");
    EXPECT_EQ(ApplyMessageEscapes("%1 and %12!d! %"), "%1 and %12!d! %");
    EXPECT_EQ(ApplyMessageEscapes(""), "");
}

}  // namespace
