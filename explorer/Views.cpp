// The resource views of the main window: hex, ASCII and text dumps, the
// strings of a string block, and the fields of version information. Every
// search and text read stays inside the resource's bytes; version blocks
// are walked by the platform's bounded version reader.
#include "ExplorerStrings.h"
#include "MainScrn.h"
#include "StrUtils.h"
#include "bytes/ByteSource.h"
#include "rtl/Ansi.h"
#include "rtl/DateTime.h"
#include "rtl/SysUtils.h"
#include "vcl/Dialogs.h"
#include "winapi/VersionInfo.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QTreeWidget>

#include <cstdio>
#include <cstring>
#include <optional>

namespace lanterix {

namespace {

char Printable(uint8_t b) { return (b < 32 || b > 127) ? '.' : char(b); }

const char kHex[] = "0123456789ABCDEF";

enum TVersionRows {
    sLanguageCount = 912,
    sLanguageFirst = 913,
    sCodePageCount = 916,
    sCodePageFirst = 917,
    sOsCount = 922,
    sOsFirst = 923,
    sFileTypeCount = 930,
    sFileTypeFirst = 931,
    sVersionFormat = 13009,
    sProductVersion = 13010,
    sFileOs = 13011,
    sFileType = 13012,
    sFileDate = 13013,
    sTranslation = 13014,
    sStringFileInfo = 13015,
    sCharSet = 13017,
    sFileVersion = 13022,
    sLanguage = 13060,
    sFieldFirst = 13061,
    sFieldCount = 13062,
};

// The name for Value in the lookup rows (count row, first-row row): the
// row's text after its number, up to the next comma, or with WithRest the
// part after that comma joined again by a comma. Empty when no row matches.
std::string LookupName(int CountRow, int FirstRow, int64_t Value, bool WithRest) {
    const int count = StrToInt(LoadStr(CountRow));
    const int first = StrToInt(LoadStr(FirstRow));
    for (int i = 0; i < count; ++i) {
        std::string row = LoadStr(first + i);
        std::vector<char> buf(row.begin(), row.end());
        buf.push_back('\0');
        const char* number = NextToken(buf.data(), ",");
        if (StrToInt(number) != Value) continue;
        const char* name = NextToken(nullptr, ",");
        std::string result = name ? name : "";
        if (WithRest && name)
            if (const char* rest = NextToken(nullptr, ",")) result += std::string(",") + rest;
        return result;
    }
    return {};
}

std::string VersionText(uint32_t ms, uint32_t ls) {
    return Format(LoadStr(sVersionFormat), {int(ms >> 16), int(ms & 0xFFFF), int(ls >> 16), int(ls & 0xFFFF)});
}

// The first occurrence of Needle in Data at any byte position.
std::optional<size_t> FindBytes(std::span<const uint8_t> Data, std::span<const uint8_t> Needle) {
    if (Needle.empty() || Needle.size() > Data.size()) return std::nullopt;
    for (size_t i = 0; i + Needle.size() <= Data.size(); ++i)
        if (std::memcmp(Data.data() + i, Needle.data(), Needle.size()) == 0) return i;
    return std::nullopt;
}

// A value of a 32-bit resource file's version data: the UTF-16 text after
// the name's NUL (skipping one padding character), cut at its NUL or at the
// end of the data.
std::string FindValue32(std::span<const uint8_t> Data, const std::string& Name) {
    bytes::TMemoryOut wide;
    for (char16_t c : AnsiToUtf16(Name)) wide.WriteU16(c);
    const auto at = FindBytes(Data, wide.bytes);
    if (!at) return {};
    uint64_t pos = uint64_t(*at) + wide.bytes.size() + 2;
    if (pos < Data.size() && Data[pos] == 0) pos += 2;
    if (pos >= Data.size()) return {};
    return Utf16ToAnsi(bytes::TByteCursor(Data, pos).Utf16Z());
}

// The same for a 16-bit resource file: 8-bit text from the first multiple
// of 4 past the name's NUL.
std::string FindValue16(std::span<const uint8_t> Data, const std::string& Name) {
    const auto at = FindBytes(Data, std::span(reinterpret_cast<const uint8_t*>(Name.data()), Name.size()));
    if (!at) return {};
    const uint64_t nul = uint64_t(*at) + Name.size();
    std::string text;
    for (uint64_t pos = (nul + 4) & ~uint64_t(3); pos < Data.size() && Data[pos] != 0; ++pos)
        text.push_back(char(Data[pos]));
    return text;
}

}  // namespace

std::string HexLine(std::span<const uint8_t> Data, uint64_t& Position) {
    std::string line(75, ' ');
    char head[16];
    std::snprintf(head, sizeof head, "%.08X", unsigned(uint32_t(Position)));
    std::memcpy(line.data(), head, 8);
    for (size_t k = 0; k < 16 && Position < Data.size(); ++k, ++Position) {
        const uint8_t b = Data[Position];
        line[10 + 3 * k] = kHex[b >> 4];
        line[11 + 3 * k] = kHex[b & 15];
        line[59 + k] = Printable(b);
    }
    return line;
}

std::string AsciiLine(std::span<const uint8_t> Data, uint64_t& Position) {
    std::string line(64, ' ');
    for (size_t k = 0; k < 64 && Position < Data.size(); ++k, ++Position) line[k] = Printable(Data[Position]);
    return line;
}

std::vector<std::string> TextLines(std::span<const uint8_t> Data) {
    size_t end = 0;
    while (end < Data.size() && Data[end] != 0) ++end;
    std::vector<std::string> lines;
    size_t p = 0;
    while (p < end) {
        const size_t start = p;
        while (p < end && Data[p] != '\r' && Data[p] != '\n') ++p;
        lines.emplace_back(reinterpret_cast<const char*>(Data.data()) + start, p - start);
        if (p < end && Data[p] == '\r') ++p;
        if (p < end && Data[p] == '\n') ++p;
    }
    return lines;
}

bool TMainForm::ConfirmFmt(const std::string& Text) { return MessageDlg(Text, mtConfirmation, mbYesNoCancel) == mrYes; }

bool TMainForm::ShowBinary() {
    THold hold(this);
    const QPointer<TMainForm> self(this);
    const uint64_t serial = ++FViewSerial;
    QTreeWidgetItem* node = FResources->currentItem();
    const std::string nodeText = node ? QStringToAnsi(node->text(0)) : std::string();
    const std::vector<uint8_t> data = ReadNodeData(node);
    SetStatus(1, "Converting : " + nodeText);
    std::vector<std::string> lines;
    if (FBinMode == 2) {
        lines = TextLines(data);
    } else {
        // An empty resource has no lines (and no share to report).
        const bool hex = FBinMode == 0;
        uint64_t pos = 0;
        int shown = -1;
        while (pos < data.size()) {
            lines.push_back(hex ? HexLine(data, pos) : AsciiLine(data, pos));
            const int p = int(pos * 100 / data.size());
            if (p % 5 == 0 && p != shown) {
                SetStatus(0, Format("Processed %d %%", {p}));
                shown = p;
            }
        }
    }
    FBinView->clear();
    FBinLines.clear();
    bool accepted = true;
    if (lines.size() > 1000)
        accepted = ConfirmFmt(Format("Resource %s contains %d lines this will take some time to load. Continue ?",
                                     {nodeText, int(lines.size())}));
    // Another view shown while the question was up stays: these lines are
    // no longer the selection's.
    if (!self || serial != FViewSerial) return false;
    if (accepted) {
        SetStatus(0, "Loading Ascii Text");
        std::string all;
        for (const std::string& l : lines) all += l + "\n";
        if (!all.empty()) all.pop_back();
        FBinView->setPlainText(AnsiToQString(all));
        FBinLines = std::move(lines);
    }
    SetStatus(0, "");
    SetStatus(1, "");
    return accepted;
}

void TMainForm::ShowStrings() {
    TResourceItem* item = NodeItem(FResources->currentItem());
    if (!item) return;
    const TStringBlock block = item->ReadStringBlock();
    SetColumns(lmStrings);
    for (size_t i = 0; i < block.Strings.size(); ++i)
        if (!block.Strings[i].empty())
            FListView->AddRow(std::to_string(int(block.First) + int(i)), {block.Strings[i]}, -1, nullptr);
}

void TMainForm::ShowVersion() {
    TResourceItem* item = NodeItem(FResources->currentItem());
    if (!item || !FExeImage) return;
    std::vector<uint8_t> data;
    if (FExeImage->IsResFile()) {
        data = item->ReadData();
    } else {
        // The executable's own version information, whichever node is selected.
        const uint32_t size = winapi::GetFileVersionInfoSize(FExeImage->FileName());
        if (size > 0) {
            data.resize(size);
            if (!winapi::GetFileVersionInfo(FExeImage->FileName(), size, data.data())) data.clear();
        }
    }
    const uint32_t size = uint32_t(std::min<size_t>(data.size(), UINT32_MAX));
    SetColumns(lmVersion);
    auto row = [this](int label, const std::string& value) { FListView->AddRow(LoadStr(label), {value}, -1, nullptr); };

    // A block too small or too broken for the fixed part gives no fixed rows.
    if (const auto fixed = data.empty() ? std::nullopt : winapi::VerQueryFixed(data.data(), size)) {
        row(sFileVersion, VersionText(fixed->dwFileVersionMS, fixed->dwFileVersionLS));
        row(sProductVersion, VersionText(fixed->dwProductVersionMS, fixed->dwProductVersionLS));
        row(sFileOs, LookupName(sOsCount, sOsFirst, fixed->dwFileOS, false));
        row(sFileType, LookupName(sFileTypeCount, sFileTypeFirst, fixed->dwFileType, false));
        const uint32_t date = item->Is32Bit ? fixed->dwFileDateMS : fixed->dwFileDateLS;
        if (date != 0) {
            // Fields that form no date or time convert to 0, which would
            // read as 12/30/1899: such a date is shown empty.
            const TDateTime dated = FileDateToDateTime(date);
            row(sFileDate, dated != 0 ? DateTimeToStr(dated) : std::string());
        }
    }

    uint16_t lang = 1033, codePage = 0;
    const void* value = nullptr;
    uint32_t len = 0;
    if (!data.empty() && winapi::VerQueryValue(data.data(), size, LoadStr(sTranslation), &value, &len) && len >= 4) {
        bytes::TByteCursor pairs(std::span(static_cast<const uint8_t*>(value), len));
        while (pairs.Holds(4)) {
            lang = pairs.U16();
            codePage = pairs.U16();
            if (lang == 1033) break;
        }
    }
    row(sLanguage, LookupName(sLanguageCount, sLanguageFirst, lang, false));
    row(sCharSet, LookupName(sCodePageCount, sCodePageFirst, codePage, true));

    const int first = StrToInt(LoadStr(sFieldFirst));
    const int count = StrToInt(LoadStr(sFieldCount));
    for (int i = 0; i < count; ++i) {
        const std::string name = LoadStr(first + 2 * i + 1);
        std::string text;
        if (!FExeImage->IsResFile()) {
            const std::string path =
                std::string("\\") + LoadStr(sStringFileInfo) + Format("%.4x%.4x", {lang, codePage}) + "\\" + name;
            if (!data.empty()) text = winapi::VerQueryString(data.data(), size, path).value_or("");
        } else if (item->Is32Bit) {
            text = FindValue32(data, name);
        } else {
            text = FindValue16(data, name);
        }
        FListView->AddRow(LoadStr(first + 2 * i), {text}, -1, nullptr);
    }
}

}  // namespace lanterix
