// The resource editor's settings in the store: the table's walk for reading
// and writing the "ReDefaults" section, and the recent files kept beside it.
#include "ResEditorSettings.h"

#include "registry/Registry.h"
#include "rtl/SysUtils.h"

#include <type_traits>

// The table walk visits each member pointer, so the member's type picks the registry call and no
// field is named here. Fields marked NotWrittenToStore are read as well, though Save leaves them
// out.
void TResEditorSettings::Load(TRegIniFile& Ini) {
    // A fresh record supplies the defaults, so loading into a changed record still gives the
    // initial value, not the current one, where the store lacks a value.
    const TResEditorSettings D;
    for (const TResSettingField& Field : ResSettingFields)
        std::visit(
            [&](auto M) {
                auto& V = this->*M;
                const char *S = kResDefaultsSection, *N = Field.Key;
                using T = std::remove_cvref_t<decltype(V)>;
                // Both integer widths share the last branch. The cast keeps the low 16 bits for a
                // uint16_t field, so a stored 66569 loads as 1033.
                if constexpr (std::is_same_v<T, std::string>)
                    V = Ini.ReadString(S, N, D.*M);
                else if constexpr (std::is_same_v<T, bool>)
                    V = Ini.ReadBool(S, N, D.*M);
                else
                    V = T(Ini.ReadInteger(S, N, D.*M));
            },
            Field.Member);
}

void TResEditorSettings::Save(TRegIniFile& Ini, const std::vector<std::string>& RecentFiles) const {
    Ini.Update([&] {
        // DefaultsInDrc is itself in the table, so while it is set the store keeps its former
        // value of that flag too.
        if (!DefaultsInDrc) {
            for (const TResSettingField& Field : ResSettingFields) {
                if (Field.Kind == TResSettingKind::NotWrittenToStore) continue;
                std::visit(
                    [&](auto M) {
                        const auto& V = this->*M;
                        const char *S = kResDefaultsSection, *N = Field.Key;
                        using T = std::remove_cvref_t<decltype(V)>;
                        if constexpr (std::is_same_v<T, std::string>)
                            Ini.WriteString(S, N, V);
                        else if constexpr (std::is_same_v<T, bool>)
                            Ini.WriteBool(S, N, V);
                        else
                            Ini.WriteInteger(S, N, V);
                    },
                    Field.Member);
            }
        }
        for (size_t i = 0; i < RecentFiles.size(); ++i)
            Ini.WriteString(kResRecentSection, IntToStr(int64_t(i + 1)), RecentFiles[i]);
    });
}

// Takes the names the section holds instead of counting up from 1, so a gap does not end the list
// and values left from a longer list come back too.
std::vector<std::string> ReadResRecentFiles(TRegIniFile& Ini) {
    std::vector<std::string> names, files;
    Ini.ReadSection(kResRecentSection, names);
    for (const std::string& name : names) files.push_back(Ini.ReadString(kResRecentSection, name, ""));
    return files;
}
