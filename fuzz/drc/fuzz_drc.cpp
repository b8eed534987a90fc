// Feeds arbitrary bytes to the ".DRC" reader as a database, then writes
// whatever it read back out as a database, both binary forms, the script
// and the unit's lines, so that any content a reader accepts is also safe
// for the writers. Only our own exceptions may end a run.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "rtl/DateTime.h"
#include "ResStream.h"
#include "Resources.h"

namespace {
struct Prompt : TResPrompt {
    TPromptAnswer Answer = TPromptAnswer::Yes;
    void ShowError(const std::string&) override {}
    TPromptAnswer ConfirmYesNoCancel(const std::string&) override { return Answer; }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    static bool Init = [] {
        SetClock([] { return 35300.5; });
        return true;
    }();
    (void)Init;
    TResEditorSettings Settings;
    Prompt P;
    TResources R("US English", 1033, Settings, nullptr, P);
    R.SetFileNames("/fuzz/F.DRC");
    try {
        TResStream In(std::vector<uint8_t>(Data, Data + Size));
        if (!R.OpenStream(In)) return 0;
        TResStream Db("/fuzz/F.DRC", TResStream::smCreate);
        R.SaveToStream(Db);
        for (bool Is32 : {true, false}) {
            R.Is32Bit = Is32;
            TResStream Bin("/fuzz/F.R32", TResStream::smCreate);
            R.CompileToStream(Bin);
        }
        TResStream Text("/fuzz/F.RC", TResStream::smCreate);
        R.Version.WriteRcLines(Text);
        R.Strings.WriteRcLines(Text);
        R.Strings.WriteConstLines(Text);
        for (THistoryNode* H = R.History.First; H; H = H->Next) Text.WriteLine(DateTimeToStr(H->Date));
    } catch (const Exception&) {
    }
    return 0;
}
