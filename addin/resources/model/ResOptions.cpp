// Option letters, flag words, memory flags and named entry headers; see
// ResOptions.h.
#include "ResOptions.h"

#include "ResKindEnv.h"
#include "ResPaths.h"
#include "ResStream.h"

std::string TResKindEnv::Resolve(const std::string& Stored) const {
    if (ResolvePath) return ResolvePath(Stored);
    return ResolveStoredPath(Stored, "");
}

static std::string TrimmedLetters(const std::string& S) {
    size_t B = 0, E = S.size();
    while (B < E && static_cast<unsigned char>(S[B]) <= ' ') ++B;
    while (E > B && static_cast<unsigned char>(S[E - 1]) <= ' ') --E;
    return S.substr(B, E - B);
}

uint16_t LettersToFlags(const std::string& Letters) {
    uint16_t F = rfAlways | rfDiscardable;
    if (!Letters.empty() && Letters[0] == 'P') F |= rfPreload;
    if (Letters.size() > 1 && Letters[1] == 'M') F |= rfMoveable;
    // Only a third letter (whatever it is) keeps the entry discardable.
    if (TrimmedLetters(Letters).size() != 3) F &= uint16_t(~rfDiscardable);
    return F;
}

std::string FlagsToLetters(uint16_t Flags) {
    std::string R = (Flags & rfPreload) ? "P" : "O";
    R += (Flags & rfMoveable) ? "M" : "F";
    if (Flags & rfDiscardable) R += "D";
    return R;
}

uint16_t FlagsToMemoryFlags(uint16_t Flags) {
    uint16_t M = 0x0020;
    if (Flags & rfPreload) M |= 0x0040;
    if (Flags & rfMoveable) M |= 0x0010;
    if (Flags & rfDiscardable) M |= 0x1000;
    return M;
}

std::string RcOptionWords(const std::string& Keyword, uint16_t Flags) {
    std::string R = Keyword + " ";
    R += (Flags & rfPreload) ? "PRELOAD " : "LOADONCALL ";
    if (!(Flags & rfMoveable)) R += "FIXED ";
    if (Flags & rfDiscardable) R += "DISCARDABLE ";
    return R;
}

int64_t BeginNamedRes32(TResStream& S, uint16_t Type, const std::string& Name, uint16_t MemoryFlags,
                        uint16_t LanguageId) {
    int64_t Head = S.Position();
    S.WriteDWord(0);
    S.WriteDWord(0);  // header size, below
    S.WriteWord(0xFFFF);
    S.WriteWord(Type);
    S.WriteWide(Name.substr(0, Name.find('\0')));
    S.WriteWord(0);
    S.PadToDWord();
    S.WriteDWord(0);
    S.WriteWord(MemoryFlags);
    S.WriteWord(LanguageId);
    S.WriteDWord(0);
    S.WriteDWord(0);
    S.PatchDWord(Head + 4, uint32_t(S.Position() - Head));
    return Head;
}

void EndRes32Data(TResStream& S, int64_t Header) {
    // The header may be named, so its size is read back, not assumed.
    S.SetPosition(Header + 4);
    uint32_t HeaderSize = S.ReadDWord();
    S.SeekEnd();
    S.PatchDWord(Header, uint32_t(S.Position() - Header - HeaderSize));
}

int64_t BeginNamedRes16(TResStream& S, uint16_t Type, const std::string& Name, uint16_t MemoryFlags) {
    int64_t Head = S.Position();
    S.WriteByte(0xFF);
    S.WriteWord(Type);
    // The name ends at its first zero byte in this form; cut there.
    std::string N = Name.substr(0, Name.find('\0'));
    S.Write(N.data(), N.size());
    S.WriteByte(0);
    S.WriteWord(MemoryFlags);
    S.WriteDWord(0);
    return Head;
}

void EndNamedRes16(TResStream& S, int64_t Header) {
    // The size field is the last 4 bytes of the header: find the name's end.
    S.SetPosition(Header + 3);
    while (S.ReadByte() != 0) {
    }
    int64_t SizePos = S.Position() + 2;
    S.SeekEnd();
    S.PatchDWord(SizePos, uint32_t(S.Position() - SizePos - 4));
}
