// Data-file resources; see ResData.h.
#include "ResData.h"

#include <algorithm>

#include "ResIdent.h"
#include "ResKindFiles.h"
#include "ResOptions.h"
#include "ResStream.h"
#include "rtl/SysUtils.h"

// Keeps the entries that embed data files and writes them as resources of type 10 (RCDATA), as
// resource script text and as Pascal constants. Database sections go through the shared file entry
// list, with the kind as its extra field. Both binary writers first ask ReadFormName whether an
// entry can be written: a form goes out under the name found in its file, anything else under its
// id. Entries that fail this are left out silently.
TRcDataResource::TRcDataResource(TResKindEnv Env)
    : Kinds{{"RCData", 0}, {"Sound File", 1}, {"Video File", 2}, {"DFM File", 258}}, Env(std::move(Env)) {}

// With the table the constructor fills, 2 gives "Video File", while 10, the kind that old sections
// assign, gives "Unknown".
std::string TRcDataResource::KindName(uint16_t Kind) const {
    for (const auto& [Name, Number] : Kinds)
        if (Number == Kind) return Name;
    return "Unknown";
}

std::string TRcDataResource::RcOptionWords(const std::string& K, uint16_t F) { return ::RcOptionWords(K, F); }

// The result says whether the entry can be written, not whether it is a form. Any other kind
// returns true with an empty FormName as soon as its path resolves, without its contents being
// looked at.
bool TRcDataResource::ReadFormName(const TRcDataNode* Node, std::string& FormName) const {
    FormName.clear();
    std::string Path = Env.Resolve(Node->FileName);
    if (Path.empty()) return false;
    if (Node->Kind != FormKind) return true;
    // The name is looked for in the first 129 bytes; the 6 bytes of flags and
    // size after it must be there too, or the file holds no form header.
    constexpr size_t NameArea = 129, AfterName = 6;
    std::vector<uint8_t> Head = ReadFileHead(Path, NameArea + AfterName);
    // A form file must open with 0xFF and the little-endian word 10, the numeric type RCDATA in a
    // 16-bit resource header. The length test comes first, so the indexing stays inside Head.
    if (Head.size() < 3 || Head[0] != 0xFF || (Head[1] | (Head[2] << 8)) != 10) return false;
    // For the name TFORM1, bytes 3 to 8 are the name and byte 9 the zero, so 9 + 1 + 6 = 16 bytes
    // must be present.
    for (size_t I = 3; I < std::min(Head.size(), NameArea); ++I) {
        if (Head[I] == 0) {
            if (Head.size() < I + 1 + AfterName) break;
            return true;
        }
        FormName += char(Head[I]);
    }
    // Reached when no zero was found or the header is cut; the characters gathered so far must not
    // pass for a name.
    FormName.clear();
    return false;
}

// ---------------------------------------------------------------- database

void TRcDataResource::WriteSection(TResStream& S) const { WriteEntries(S, 0xF650); }

void TRcDataResource::ReadCurrentSection(TResStream& S) { ReadEntries(S); }

// Entries of the oldest form are of kind 10.
void TRcDataResource::ReadOldSection(TResStream& S) { ReadOldEntries(S, 0xF6FF, 10); }

// The caller has already read Tag. Both forms fill the same list, and WriteSection knows only
// 0xF650, so old entries are saved in the current form.
void TRcDataResource::ReadSection(uint32_t Tag, TResStream& S) {
    if (Tag == 0xF650)
        ReadCurrentSection(S);
    else if (Tag == 0xF600)
        ReadOldSection(S);
    else
        throw EResFormat("Unknown section");
}

// ---------------------------------------------------------------- outputs

void TRcDataResource::WriteRes32(TResStream& S) {
    for (TRcDataNode* P = First; P; P = P->Next) {
        std::string Form;
        // Skipping has to happen before the resource is begun, or a header without data would stay
        // in the output.
        if (!ReadFormName(P, Form)) continue;
        uint16_t Mem = ::FlagsToMemoryFlags(P->Flags);
        int64_t Head = P->Kind == FormKind ? BeginNamedRes32(S, 10, Form, Mem, 0) : S.BeginRes32(10, P->Id, Mem, 0);
        S.AppendFile(Env.Resolve(P->FileName), P->Kind);
        // The data size is the file's bytes: padding would become part of the
        // resource.
        EndRes32Data(S, Head);
        // Aligns what follows without changing the recorded size: 5 bytes of data that began
        // aligned stay 5 and are followed by 3 of padding.
        S.PadToDWord();
    }
}

void TRcDataResource::WriteRes16(TResStream& S) {
    for (TRcDataNode* P = First; P; P = P->Next) {
        std::string Form;
        if (!ReadFormName(P, Form)) continue;
        uint16_t Mem = ::FlagsToMemoryFlags(P->Flags);
        // The two headers have separate closing calls, so each Head must go to the one matching
        // its begin call.
        if (P->Kind == FormKind) {
            int64_t Head = BeginNamedRes16(S, 10, Form, Mem);
            S.AppendFile(Env.Resolve(P->FileName), P->Kind);
            EndNamedRes16(S, Head);
        } else {
            int64_t Head = S.BeginRes16(10, P->Id, Mem);
            S.AppendFile(Env.Resolve(P->FileName), P->Kind);
            S.EndRes16(Head);
        }
    }
}

// Fills a name to 32 columns: Logo gets 28 spaces. The size test also keeps the unsigned
// subtraction from wrapping for longer names, which get no padding.
static std::string NamePadding(const std::string& Name) {
    return Name.size() < 32 ? std::string(32 - Name.size(), ' ') : std::string();
}

// Works in two passes, defines first and data blocks after. Every entry gets its define, but one
// whose file does not resolve gets no block.
void TRcDataResource::WriteRcLines(TResStream& S) const {
    if (Count == 0) return;
    S.WriteLine("// Data Defines");
    S.WriteLine("");
    for (TRcDataNode* P = First; P; P = P->Next)
        S.WriteLine(Format("#define %s%s %d", {P->Name, NamePadding(P->Name), int(P->Id)}));
    S.WriteLine("");
    S.WriteLine("// Data Files");
    S.WriteLine("");
    for (TRcDataNode* P = First; P; P = P->Next) {
        std::string Path = Env.Resolve(P->FileName);
        if (Path.empty()) continue;
        S.WriteLine(Format("%s%s %s", {P->Name, NamePadding(P->Name), ::RcOptionWords("RCDATA", P->Flags)}));
        S.WriteLine("BEGIN");
        DumpFileWords(Path, [&](const std::string& Line) { S.WriteLine(Line); });
        S.WriteLine("END");
        S.WriteLine("");
    }
    S.WriteLine("");
    S.WriteLine("// Data Files End");
    S.WriteLine("");
}

// Ids are printed with at least five digits, so 7 appears as 00007. Scope stays alive across the
// whole loop of UnitIdent calls.
void TRcDataResource::WriteConstLines(TResStream& S) const {
    if (Count == 0) return;
    TUnitIdentScope Scope;
    S.WriteLine("{ RcData IDs }");
    S.WriteLine("");
    for (TRcDataNode* P = First; P; P = P->Next)
        S.WriteLine(Format("Const %s = %5.5d;", {UnitIdent(P->Name), int(P->Id)}));
    S.WriteLine("");
}
