// The binary resource files that the resource editor compiles, 32-bit and
// 16-bit, opened by the explorer: the same entries llvm-readobj lists, and
// string blocks that come back as the strings the project holds.
#include "ExplorerFixtures.h"

#include "ResInfo.h"
#include "Resources.h"

#include <gtest/gtest.h>

using namespace lanterix;
using namespace fixtures;

namespace {

// Errors are collected for the test to check at its end, and a question is answered with Yes, so
// compiling does not wait for a user.
struct QuietPrompt : TResPrompt {
    std::vector<std::string> errors;
    void ShowError(const std::string& Text) override { errors.push_back(Text); }
    TPromptAnswer ConfirmYesNoCancel(const std::string&) override { return TPromptAnswer::Yes; }
};

std::string StringLines(const TExeImage& img) {
    std::string text;
    const TResourceList* list = img.ResourceList();
    for (int i = 0; i < list->Count(); ++i) {
        if (list->TypeList[size_t(i)].Name != "STRINGS") continue;
        // The listed item carries string data of its own besides its children, so both are saved,
        // the item first, to get the strings in order.
        std::vector<const TResourceItem*> items{list->Items(i)};
        for (const auto& c : list->Items(i)->Children) items.push_back(c.Item);
        for (const TResourceItem* it : items) {
            TMemoryOut out;
            it->SaveToStream(out);
            text.append(out.bytes.begin(), out.bytes.end());
        }
    }
    return text;
}

}  // namespace

TEST(EditorFiles, CompiledR32AndR16Open) {
    const std::string dir = NewDir("editor");
    TResEditorSettings settings;
    QuietPrompt prompt;
    TResources project(
        "US English", 1033, settings, [](const std::string&, bool) {}, prompt);
    project.SetFileNames(dir + "/PROJ.DRC");
    // A string block holds 16 consecutive ids, so 1, 17 and 40000 fall into three different
    // blocks; 40000 / 16 + 1 gives block 2501. This makes StringLines join an item with its
    // children.
    project.Strings.Insert(1, "S_ONE", "one");
    project.Strings.Insert(17, "S_TWO", "seventeen");
    project.Strings.Insert(40000, "S_HIGH", "Caf\xE9");
    // One project is compiled twice, and Is32Bit decides which of the two output files is written
    // and then opened.
    for (bool is32 : {true, false}) {
        SCOPED_TRACE(is32 ? "R32" : "R16");
        project.Is32Bit = is32;
        project.Compile();
        const std::string file = is32 ? project.R32FileName : project.R16FileName;
        TExeImage img(file);
        ASSERT_TRUE(img.IsResFile());
        std::vector<std::string> types;
        for (const auto& t : img.ResourceList()->TypeList) types.push_back(t.Name);
        EXPECT_EQ(types, (std::vector<std::string>{"STRINGS", "VERSION"}));
        EXPECT_EQ(StringLines(img), "1,one\r\n17,seventeen\r\n40000,Caf\xE9\r\n");
        // Index 1 is VERSION by the type order checked above, and 16 is the standard id of version
        // resources.
        const TResourceItem* version = img.ResourceList()->Items(1);
        EXPECT_EQ(version->ResType, 16);
        EXPECT_EQ(version->Is32Bit, is32);
        // llvm-readobj reads the 32-bit .res format, so the 16-bit file has no outside reference
        // here.
        if (is32) {
            const auto ref = ReadobjRes(file);
            // The sizes must match before the loop uses one index for both lists.
            ASSERT_EQ(ref.size(), img.ResEntries().size());
            for (size_t i = 0; i < ref.size(); ++i) {
                EXPECT_EQ(std::to_string(img.ResEntries()[i].TypeId), ref[i].type);
                EXPECT_EQ(img.ResEntries()[i].DataSize, ref[i].size);
            }
        }
    }
    EXPECT_TRUE(prompt.errors.empty());
}
