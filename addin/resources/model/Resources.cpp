// The resource project: database layouts, compile, script and unit frames;
// see Resources.h.
#include "Resources.h"

#include <cerrno>
#include <cstring>
#include <type_traits>
#include <variant>
#include <unistd.h>

#include "ResPaths.h"
#include "ResIdent.h"
#include "ResStream.h"
#include "rtl/SysUtils.h"

// Ties the parts of a resource project to its files. SetFileNames derives the output names from
// the database path; Save and Open then move the project to and from the database, while Compile,
// WriteRcFile and WriteConsts produce the binary, script and unit from what is in memory. Each
// part writes and reads its own section, and this class adds the file header, the order, the end
// marks and the progress messages. SaveToStream and OpenStream mirror each other, as do
// WriteDefaults and ReadDefaults, so a layout change has to be made on both sides.
TResources::TResources(const std::string& DefaultLanguageName, uint16_t Language, TResEditorSettings& Settings,
                       TShowStatus ShowStatus, TResPrompt& Prompt)
    : Strings(Language), DefaultLanguageNameArg(DefaultLanguageName), FSettings(Settings),
      FShowStatus(std::move(ShowStatus)), FPrompt(Prompt) {
    CreateKinds(DefaultLanguageName, Language);
}

// The callback may be empty, in which case progress is dropped.
void TResources::Status(const std::string& Text, bool Refresh) {
    if (FShowStatus) FShowStatus(Text, Refresh);
}

// Has to run before the methods that open these files. For C:\A\APP.DRC the 32-bit output is
// C:\A\APP.R32 and the unit is C:\A\RES__IDS.PAS.
void TResources::SetFileNames(const std::string& DrcPath) {
    DrcFileName = DrcPath;
    R16FileName = ChangeResFileExt(DrcPath, ".R16");
    R32FileName = ChangeResFileExt(DrcPath, ".R32");
    RcFileName = ChangeResFileExt(DrcPath, ".RC");
    ConstsFileName = ExtractResFilePath(DrcPath) + "RES__IDS.PAS";
}

// ---------------------------------------------------------------- Save

void TResources::Save() {
    TResStream S(DrcFileName, TResStream::smCreate);
    SaveToStream(S);
    // The stamp and its path are recorded only once Commit has returned, so a failed save keeps
    // the earlier ones and ChangedOnDisk goes on comparing with them.
    FDiskStamp = S.Commit();
    FDiskStampPath = DrcFileName;
    Status(" Ready", false);
}

// False as well when nothing was read or saved under the present name, and when the file has since
// been deleted: only an existing file with another stamp counts as changed.
bool TResources::ChangedOnDisk() const {
    if (!FDiskStamp.Exists || FDiskStampPath != DrcFileName) return false;
    const TFileStamp Now = FileStampOf(DrcFileName);
    return Now.Exists && Now != FDiskStamp;
}

// The header is 30 bytes: 6 of signature, 8 of date and 16 of zeros, which OpenStream steps over.
// After it come sections, each closed by the section end mark that OpenStream demands for this
// format.
void TResources::SaveToStream(TResStream& S) {
    S.Write("@#(20)", 6);
    S.WriteDouble(Now());
    for (int I = 0; I < 4; ++I) S.WriteDWord(0);

    auto Section = [&](const char* Name) { Status(std::string(" Writing Binary ") + Name + "...", true); };
    Section("Version Information");
    // Written without a test for content, unlike the sections that follow.
    Version.WriteSection(S);
    S.WriteSectionEnd();
    if (Strings.Count > 0) {
        Section("Strings");
        Strings.WriteSection(S);
        S.WriteSectionEnd();
    }
    if (History.Count > 0) {
        Section("History");
        History.WriteSection(S);
        S.WriteSectionEnd();
    }
    if (!Notes.Text.empty()) {
        Section("Project Notes");
        Notes.WriteSection(S);
        S.WriteSectionEnd();
    }
    // The message tables write the end markers of their name sections; the
    // one after the messages section is added here.
    Section("Message Tables");
    if (MsgTables) {
        MsgTables->WriteSection(S);
        // The mark goes out only when there are entries. Without a section before it, OpenStream
        // would take the mark for a tag and refuse the file.
        if (MsgTables->HasEntries()) S.WriteSectionEnd();
    }
    const std::pair<TResKind*, const char*> Kinds[] = {{RcData.get(), "RcData"},
                                                       {PopUp.get(), "Popup Help"},
                                                       {Bitmaps.get(), "Bitmaps"},
                                                       {Icons.get(), "Icons"},
                                                       {Cursors.get(), "Cursors"}};
    // A kind may be null, and one without entries leaves no trace in the file, not even a section
    // end mark.
    for (const auto& [Kind, Name] : Kinds)
        if (Kind && Kind->HasEntries()) {
            Section(Name);
            Kind->WriteSection(S);
            S.WriteSectionEnd();
        }
    // The defaults are the last section, directly before the file end mark.
    if (DefaultsInDrc) WriteDefaults(S);
    S.WriteFileEnd();
}

void TResources::WriteDefaults(TResStream& S) {
    Status(" Writing Binary Defaults...", false);
    constexpr uint16_t G = 0x00E0;
    S.WriteDWord(0xE000);
    for (unsigned Tag = 1; Tag < ResSettingIndexByTag.size(); ++Tag) {
        const TResSettingField* F = ResSettingByTag(Tag);
        // Tags without a setting are gaps in the numbering and are skipped.
        if (!F) continue;
        std::visit(
            [&](auto M) {
                // M is a pointer to a member of the settings, so the type of V picks the layout at
                // compile time. ReadDefaults has the same chain of types; a new type needs a
                // branch in both.
                const auto& V = FSettings.*M;
                using T = std::remove_cvref_t<decltype(V)>;
                if constexpr (std::is_same_v<T, std::string>)
                    S.WriteTaggedString(G, F->Tag, V);
                else if constexpr (std::is_same_v<T, bool>)
                    S.WriteTaggedByte(G, F->Tag, V);
                else if constexpr (std::is_same_v<T, uint16_t>)
                    S.WriteTaggedWord(G, F->Tag, V);
                else
                    S.WriteTaggedDWord(G, F->Tag, uint32_t(V));
            },
            F->Member);
    }
    // The block has its own end mark, which stops the loop in ReadDefaults, and then the mark
    // common to all sections.
    S.WriteDWord(0xE0FF);
    S.WriteSectionEnd();
}

// ---------------------------------------------------------------- Open

void TResources::ReadDefaults(TResStream& S) {
    // Values go straight into the shared settings, so a block that breaks off half-way leaves the
    // fields read before it changed.
    TResEditorSettings& D = FSettings;
    for (;;) {
        uint32_t Header = S.ReadDWord();
        // No field header can equal this mark: WriteDefaults puts 0x00E0 in the upper 16 bits of
        // each header, and here they are zero.
        if (Header == 0xE0FF) break;
        // Header 0x00E00104 gives length 4 and field 1. Only strings use the length; for the other
        // types the member decides how many bytes are read.
        uint8_t Len = uint8_t(Header), Field = uint8_t(Header >> 8);
        if (Field == 19) Field = 32;  // never written; read as field 32
        const TResSettingField* F = ResSettingByTag(Field);
        // Without a table entry there is no type to read by, so the section is given up.
        if (!F) throw EResFormat("Unknown field");
        std::visit(
            [&](auto M) {
                auto& V = D.*M;
                using T = std::remove_cvref_t<decltype(V)>;
                if constexpr (std::is_same_v<T, std::string>)
                    V = S.ReadShortString(Len);
                else if constexpr (std::is_same_v<T, bool>)
                    V = S.ReadByte() != 0;
                else if constexpr (std::is_same_v<T, uint16_t>)
                    V = S.ReadWord();
                else
                    V = int32_t(S.ReadDWord());
            },
            F->Member);
    }
    // The project's own copies are taken after the end mark, when all fields are in, so the order
    // of the fields in the file does not matter.
    Is32Bit = D.Is32BitResource;
    SetConstsFromSetting(D.ConstFileName);
    DefaultsInDrc = D.DefaultsInDrc;
}

namespace {
struct TSectionInfo {
    uint32_t Tag;
    const char* Name;
};
// Besides naming the progress message, the table decides which tags OpenStream accepts. A new
// section needs a row here and a case in ReadSection; with either one absent its tag is reported
// as unexpected.
const TSectionInfo SectionNames[] = {{0xE000, "Default settings"},
                                     {0xF000, "Version information"},
                                     {0xF100, "Strings"},
                                     {0xF150, "Strings"},
                                     {0xF200, "Icons"},
                                     {0xF250, "Icons"},
                                     {0xF300, "Bitmaps"},
                                     {0xF350, "Bitmaps"},
                                     {0xF400, "History"},
                                     {0xF450, "History"},
                                     {0xF500, "Cursors"},
                                     {0xF550, "Cursors"},
                                     {0xF600, "RcData"},
                                     {0xF650, "RcData"},
                                     {0xF700, "Project Notes"},
                                     {0xF750, "Project Notes"},
                                     {0xF800, "Pop Up Help"},
                                     {0xF850, "Pop Up Help"},
                                     {0xF900, "Severity Codes"},
                                     {0xFA00, "Facility Codes"},
                                     {0xFB00, "Language Information"},
                                     {0xFC00, "Message Tables"}};

const char* SectionName(uint32_t Tag) {
    for (const auto& I : SectionNames)
        if (I.Tag == Tag) return I.Name;
    return nullptr;
}
}  // namespace

// Reads one section whose tag is read; False when no reader takes the tag.
bool TResources::ReadSection(uint32_t Tag, TResStream& S) {
    // Parts held as members are read in their cases and return at once; the kinds held by pointer
    // only set Kind and share the call at the end.
    TResKind* Kind = nullptr;
    switch (Tag) {
    case 0xE000:
        ReadDefaults(S);
        return true;
    case 0xF000:
        Version.ReadSection(S);
        Version.Loaded = true;
        return true;
    case 0xF100:
        Strings.ReadOldSection(S);
        return true;
    case 0xF150:
        Strings.ReadSection(S);
        return true;
    case 0xF400:
        History.ReadOldSection(S);
        return true;
    case 0xF450:
        History.ReadSection(S);
        return true;
    case 0xF700:
        Notes.ReadOldSection(S);
        return true;
    case 0xF750:
        Notes.ReadSection(S);
        return true;
    case 0xF200:
    case 0xF250:
        Kind = Icons.get();
        break;
    case 0xF300:
    case 0xF350:
        Kind = Bitmaps.get();
        break;
    case 0xF500:
    case 0xF550:
        Kind = Cursors.get();
        break;
    case 0xF600:
    case 0xF650:
        Kind = RcData.get();
        break;
    case 0xF800:
    case 0xF850:
        Kind = PopUp.get();
        break;
    case 0xF900:
    case 0xFA00:
    case 0xFB00:
    case 0xFC00:
        Kind = MsgTables.get();
        break;
    default:
        return false;
    }
    // A project without this kind cannot read its section, and OpenStream reports the tag as
    // unexpected.
    if (!Kind) return false;
    // The tag is passed on because a kind may accept several layouts; popup help, for one, chooses
    // between 0xF800 and 0xF850 by it.
    Kind->ReadSection(Tag, S);
    return true;
}

// False means the user has been told or has declined; failures to open or load the file come out
// as exceptions.
bool TResources::Open() {
    try {
        TResStream S(DrcFileName, TResStream::smRead);
        // Taken from the stream, not from the path again, so ChangedOnDisk compares with the very
        // file that was loaded. It is kept even when the content is then refused.
        FDiskStamp = S.Stamp();
        FDiskStampPath = DrcFileName;
        bool R = OpenStream(S);
        Status(" Ready", false);
        return R;
    } catch (...) {
        Status(" Ready", false);
        throw;
    }
}

// Three headers are told apart: "@#()" for the old layout, "@#(20" for the one SaveToStream
// writes, and any other "@#(" for a layout without the 16 extra bytes and without section end
// marks.
bool TResources::OpenStream(TResStream& S) {
    Version.Loaded = false;
    auto NotValid = [&] {
        FPrompt.ShowError(Format("%s is not a valid resource file", {DrcFileName}));
        return false;
    };
    auto FormatError = [&](uint32_t Tag) {
        FPrompt.ShowError(Format("Resource Format Error readingIndentifier %X in %s", {int64_t(Tag), DrcFileName}));
        return false;
    };
    // Tested first, so that a tiny file gets the message and not an exception from ReadBuffer.
    if (S.Size() < 6) return NotValid();
    char Head[6];
    S.ReadBuffer(Head, 6);
    if (std::memcmp(Head, "@#(", 3) != 0) return NotValid();

    if (Head[3] == ')') {
        TPromptAnswer A = FPrompt.ConfirmYesNoCancel(
            Format("%s is a 16bit resource file, continuing will overwrite it with a 32bit version. Procede ?",
                   {DrcFileName}));
        if (A != TPromptAnswer::Yes) return false;
        // Cleared so that a failure before the first tag is reported as 0 and not with a tag from
        // an earlier open.
        FReadingTag = 0;
        try {
            // The old signature has 4 characters while 6 bytes were read, so the position goes
            // back to where the date begins.
            S.SetPosition(4);
            S.ReadDouble();
            return OpenOldFormat(S);
        } catch (const EResFormat&) {
            return FormatError(FReadingTag);
        }
    }

    bool Current = Head[3] == '2' && Head[4] == '0';
    // These reads stand outside any try block, so their 8 or 24 bytes are checked beforehand and a
    // short file is simply not valid.
    if (S.Remaining() < 8 + (Current ? 16 : 0)) return NotValid();
    S.ReadDouble();
    if (Current) S.SetPosition(S.Position() + 16);

    for (;;) {
        if (S.Remaining() == 0) return true;
        // One to three bytes left over cannot hold a tag.
        if (S.Remaining() < 4) return FormatError(0);
        uint32_t Tag = S.ReadDWord();
        if (Current && Tag == 0xFFFFFFFFu) return true;
        if (Tag == 0xFCFF) return true;
        const char* Name = SectionName(Tag);
        if (Name) Status(std::string(" Reading ") + Name + "...", true);
        // Only format errors become a message here; other exceptions pass to Open, which restores
        // the status line. Sections read before the failure stay in the project.
        try {
            if (!Name || !ReadSection(Tag, S)) {
                FPrompt.ShowError(Format("Unexpected Resource Indentifier %X in %s", {int64_t(Tag), DrcFileName}));
                return false;
            }
        } catch (const EResFormat&) {
            return FormatError(Tag);
        }
        // The remaining bytes are tested before the read, since a throw here would escape the
        // handler above. A section reader that takes too few or too many bytes is normally caught
        // at this mark.
        if (Current && (S.Remaining() < 4 || S.ReadDWord() != 0xFFFF0000u)) return FormatError(Tag);
    }
}

bool TResources::OpenOldFormat(TResStream& S) {
    // Fixed order of optional sections, no end markers; the file simply ends.
    uint32_t Tag = 0;
    // Loads the next tag, or returns false at the end of the data. FReadingTag keeps the tag in a
    // member, so the handler in OpenStream can still name it after a read has thrown.
    auto Next = [&] {
        if (S.Remaining() == 0) return false;
        Tag = S.ReadDWord();
        FReadingTag = Tag;
        return true;
    };
    if (!Next()) return true;
    // A tag that does not match stays in Tag for the tests below. With 0xF000 followed by 0xF400,
    // the strings test fails and the history test takes the tag.
    if (Tag == 0xF000) {
        Status(" Reading Version information...", true);
        Version.ReadSection(S);
        Version.Loaded = true;
        if (!Next()) return true;
    }
    if (Tag == 0xF100) {
        Status(" Reading Strings...", true);
        Strings.ReadOldSection(S);
        if (!Next()) return true;
    }
    if (Tag == 0xF400) {
        Status(" Reading History...", true);
        History.ReadOldSection(S);
        if (!Next()) return true;
    }
    if (Tag == 0xF600 && RcData) {
        Status(" Reading RcData...", true);
        RcData->ReadSection(Tag, S);
        if (!Next()) return true;
    }
    if (Tag == 0xF700) {
        Status(" Reading Project Notes...", true);
        Notes.ReadOldSection(S);
    }
    return true;
}

// ---------------------------------------------------------------- Compile

void TResources::CompileToStream(TResStream& S) {
    // The empty entry has to be the first in a 32-bit file. Compile also relies on its 32 bytes to
    // recognise an output without content.
    if (Is32Bit) S.WriteEmptyRes32();
    auto Kind = [&](const char* Name) { Status(std::string(" Compiling ") + Name + "...", true); };
    if (!NoVersion) {
        Kind("Version information");
        Is32Bit ? Version.WriteRes32(S) : Version.WriteRes16(S);
    }
    if (Strings.Count > 0) {
        Kind("Strings");
        Is32Bit ? Strings.WriteRes32(S) : Strings.WriteRes16(S);
    }
    // Message tables go into 32-bit output only; WriteConsts leaves their constants out of the
    // unit under the same condition.
    if (Is32Bit && MsgTables && MsgTables->HasEntries()) {
        Kind("Message Tables");
        MsgTables->WriteRes32(S);
    }
    const std::pair<TResKind*, const char*> Kinds[] = {{RcData.get(), "RCData"},
                                                       {PopUp.get(), "Popup Help"},
                                                       {Bitmaps.get(), "Bitmaps"},
                                                       {Cursors.get(), "Cursors"},
                                                       {Icons.get(), "Icons"}};
    // Cursors come before icons here, the reverse of the order in the database.
    for (const auto& [K, Name] : Kinds)
        if (K && K->HasEntries()) {
            Kind(Name);
            Is32Bit ? K->WriteRes32(S) : K->WriteRes16(S);
        }
}

void TResources::Compile() {
    const std::string& Path = Is32Bit ? R32FileName : R16FileName;
    TResStream S(Path, TResStream::smCreate);
    CompileToStream(S);
    // 32 bytes are the empty entry alone, and a 16-bit output has no such entry, so there 0 means
    // empty. Leaving out Commit is not enough: a file from an earlier compile must be removed too,
    // and its absence is no error.
    if (S.Size() == (Is32Bit ? 32 : 0)) {
        // Nothing to compile: no output file stays behind.
        if (::unlink(Path.c_str()) != 0 && errno != ENOENT) throw EResFormat(Format("Cannot delete file %s", {Path}));
    } else {
        S.Commit();
    }
    Status(" Ready", false);
}

// ---------------------------------------------------------------- Text files

void TResources::WriteRcFile() {
    Status(" Writing RC File...", false);
    TResStream S(RcFileName, TResStream::smCreate);
    // Only version, strings and RcData contribute to the script, and the version lines are written
    // whatever NoVersion says.
    Version.WriteRcLines(S);
    Strings.WriteRcLines(S);
    if (RcData) RcData->WriteRcLines(S);
    S.Commit();
    Status(" Ready", false);
}

void TResources::WriteConsts() {
    try {
        TResStream S(ConstsFileName, TResStream::smCreate);
        // Nothing takes this object as an argument; it has to be alive before the first
        // WriteConstLines call and stay so through the last.
        TUnitIdentScope Idents;  // one set of declared names for the whole unit
        S.WriteLine("Unit Res__Ids;");
        S.WriteLine("");
        S.WriteLine("Interface");
        S.WriteLine("");
        auto Kind = [&](const char* Name) { Status(std::string(" Writing Consts for ") + Name + "...", false); };
        if (Strings.Count > 0) {
            Kind("Strings");
            Strings.WriteConstLines(S);
        }
        // Popup help has no constants in the unit. A null entry, as for message tables in a 16-bit
        // project, is skipped by the loop.
        const std::pair<TResKind*, const char*> Kinds[] = {{RcData.get(), "RcData"},
                                                           {Is32Bit ? MsgTables.get() : nullptr, "Message Table"},
                                                           {Bitmaps.get(), "Bitmaps"},
                                                           {Icons.get(), "Icons"},
                                                           {Cursors.get(), "Cursors"}};
        for (const auto& [K, Name] : Kinds)
            if (K && K->HasEntries()) {
                Kind(Name);
                K->WriteConstLines(S);
            }
        S.WriteLine("");
        S.WriteLine("Implementation");
        S.WriteLine("");
        S.WriteLine("End.");
        // Reached only when all parts have been written; an exception before it leaves the earlier
        // unit in place.
        S.Commit();
    } catch (...) {
        Status(" Ready", false);
        throw;
    }
    Status(" Ready", false);
}
