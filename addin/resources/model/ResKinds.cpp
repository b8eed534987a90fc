// The project's side of the kinds that join through TResKind: creating them
// with what they need from the project, and the identifier unit's file name
// taken from a setting.
#include "ResPaths.h"
#include "Resources.h"

void TResources::CreateKinds(const std::string& DefaultLanguageName, uint16_t Language) {
    TResKindEnv Env;
    Env.Settings = &FSettings;
    Env.Prompt = &FPrompt;
    // Files named in the database are found as written or beside it.
    Env.ResolvePath = [this](const std::string& Stored) { return ResolveStoredPath(Stored, DrcFileName); };
    MsgTables = std::make_unique<TMessageResource>(DefaultLanguageName, Language);
    RcData = std::make_unique<TRcDataResource>(Env);
    PopUp = std::make_unique<TPopUpResource>();
    Bitmaps = std::make_unique<TBmpResource>(Env);
    Icons = std::make_unique<TIconResource>(Env);
    Cursors = std::make_unique<TCursorResource>(Env);
}

void TResources::SetConstsFromSetting(const std::string& ConstFileName) {
    // A database or the settings store never chooses where a file is written.
    if (IsBareFileName(ConstFileName)) {
        ConstsFileName = ExtractResFilePath(DrcFileName) + ConstFileName;
        return;
    }
    ConstsFileName = ExtractResFilePath(DrcFileName) + "RES__IDS.PAS";
    Status(" Unit file name refused, writing RES__IDS.PAS", false);
}
