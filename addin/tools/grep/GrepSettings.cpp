// The grep window's settings: the table walked both ways over the store.
#include "GrepSettings.h"

#include "registry/Registry.h"
#include "rtl/SysUtils.h"

#include <type_traits>

namespace grep {

namespace {
// Copies the settings record to and from the store. Load and Save walk the same two tables, and
// each field's member pointer type picks the matching read or write call. Recent list entries are
// keyed by position, at least two digits wide: 7 gives "07", 100 gives "100".
std::string EntryKey(size_t index) { return Format("%02d", {static_cast<int>(index)}); }
}  // namespace

void TGrepSettings::Load(TRegIniFile& ini) {
    // A fresh record supplies the defaults, so values already in this one never serve as fallback.
    const TGrepSettings d;
    for (const TGrepSettingField& field : GrepSettingFields)
        std::visit(
            [&](auto m) {
                auto& v = this->*m;
                using T = std::remove_cvref_t<decltype(v)>;
                // Decided at compile time for each member type; the last branch takes whatever is
                // neither bool nor int32_t as a string.
                if constexpr (std::is_same_v<T, bool>)
                    v = ini.ReadBool(kGrepDefsSection, field.Key, d.*m);
                else if constexpr (std::is_same_v<T, int32_t>)
                    v = ini.ReadInteger(kGrepDefsSection, field.Key, d.*m);
                else
                    v = ini.ReadString(kGrepDefsSection, field.Key, d.*m);
            },
            field.Member);
    for (const TGrepRecentList& list : GrepRecentLists) {
        std::vector<std::string>& entries = this->*list.Member;
        // Emptied first, so a second Load replaces the entries instead of adding to them.
        entries.clear();
        const int n = ini.ReadInteger(kGrepDefsSection, list.CountKey, 0);
        // A count of zero or less reads nothing. An entry missing below the count becomes an empty
        // string and keeps its place.
        for (int i = 0; i < n; ++i) entries.push_back(ini.ReadString(list.Section, EntryKey(size_t(i)), ""));
    }
}

void TGrepSettings::Save(TRegIniFile& ini) const {
    // One change of the store: a list's count never lands without its
    // entries, whatever stops the save.
    ini.Update([&] {
        for (const TGrepSettingField& field : GrepSettingFields)
            std::visit(
                [&](auto m) {
                    const auto& v = this->*m;
                    using T = std::remove_cvref_t<decltype(v)>;
                    if constexpr (std::is_same_v<T, bool>)
                        ini.WriteBool(kGrepDefsSection, field.Key, v);
                    else if constexpr (std::is_same_v<T, int32_t>)
                        ini.WriteInteger(kGrepDefsSection, field.Key, v);
                    else
                        ini.WriteString(kGrepDefsSection, field.Key, v);
                },
                field.Member);
        for (const TGrepRecentList& list : GrepRecentLists) {
            const std::vector<std::string>& entries = this->*list.Member;
            ini.WriteInteger(kGrepDefsSection, list.CountKey, static_cast<int>(entries.size()));
            for (size_t i = 0; i < entries.size(); ++i) ini.WriteString(list.Section, EntryKey(i), entries[i]);
        }
    });
}

}  // namespace grep
