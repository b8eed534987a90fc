// Binary resource files: string blocks, version information in both forms
// with their exact sizes, the compile rules for empty output, and the
// independent checks: windres decompiles every .R32, llvm-readobj reads it,
// and the PE that binutils links from it gives back, through pefile and
// wrestool, the strings and version values the project holds. Every .R16 is
// read by the tests' own reader of the published 16-bit layout.
#include <gtest/gtest.h>

#include <map>

#include "ResTestUtil.h"
#include "rtl/DateTime.h"
#include "ResStream.h"
#include "Resources.h"

using namespace restest;

namespace {

class Compile : public ResFixture {};

// One entry as llvm-readobj lists it: ordinal type and name, flags,
// language, size and the data bytes of its dump.
struct ReadobjEntry {
    unsigned long Type = 0, Name = 0, Flags = 0, Language = 0, Size = 0;
    std::vector<uint8_t> Data;
};

// Walks the dump line by line. A "Resource type" line opens a new entry and every later line fills
// R.back(), so the type must come first in each entry; anything before the first type line is
// skipped. The rfind(text, 0) == 0 tests ask whether the line starts with that text.
std::vector<ReadobjEntry> ReadobjEntries(const std::string& Out) {
    std::vector<ReadobjEntry> R;
    std::istringstream In(Out);
    std::string Line;
    bool InData = false;
    // Gives the rest of the current line after Key, which must occur in it. Trailing text does no
    // harm, because stoul stops at the first character that is no digit: "(ID 6)" gives 6.
    auto After = [&](const char* Key) { return Line.substr(Line.find(Key) + std::strlen(Key)); };
    while (std::getline(In, Line)) {
        if (Line.rfind("Resource type (int):", 0) == 0) {
            R.emplace_back();
            R.back().Type = std::stoul(After("(ID "));
        } else if (R.empty()) {
            continue;
        } else if (Line.rfind("Resource name (int): ", 0) == 0) {
            R.back().Name = std::stoul(After(": "));
        } else if (Line.rfind("Memory flags: ", 0) == 0) {
            // Flags are the one number printed in hexadecimal; base 16 also accepts a leading 0x.
            R.back().Flags = std::stoul(After(": "), nullptr, 16);
        } else if (Line.rfind("Language ID: ", 0) == 0) {
            R.back().Language = std::stoul(After(": "));
        } else if (Line.rfind("Data size: ", 0) == 0) {
            R.back().Size = std::stoul(After(": "));
        } else if (Line.rfind("Data: (", 0) == 0) {
            // From here to the closing parenthesis, lines holding ": " are dump rows. Without this
            // state any other line with a colon would be parsed as hex.
            InData = true;
        } else if (Line.rfind(")", 0) == 0) {
            InData = false;
        } else if (InData && Line.find(": ") != std::string::npos) {
            // "  0010: 00000300 6F006E00 ... |text|": bytes in file order.
            std::string Hex = Line.substr(Line.find(": ") + 2);
            // Cut the text column off, since its characters could pass for hex digits.
            Hex = Hex.substr(0, Hex.find('|'));
            std::istringstream Groups(Hex);
            std::string G;
            // Each group is split into pairs of digits, so "00000300" adds the four bytes 0, 0, 3,
            // 0.
            while (Groups >> G)
                for (size_t I = 0; I + 1 < G.size(); I += 2)
                    R.back().Data.push_back(uint8_t(std::stoul(G.substr(I, 2), nullptr, 16)));
        }
    }
    return R;
}

// Checks every .R32 with the two independent readers; Entries counts the
// entries after the empty one, which llvm-readobj does not list. What
// llvm-readobj reads must be what the file's own layout says it holds.
void CheckWithTools(const std::string& R32, size_t Entries) {
    // An ASSERT that fails in here leaves only this helper; the calling test goes on with its next
    // line.
    std::string Out;
    ASSERT_EQ(RunTool({"x86_64-w64-mingw32-windres", "-J", "res", "-O", "rc", R32}, &Out), 0) << Out;
    ASSERT_EQ(RunTool({"llvm-readobj-14", R32}, &Out), 0) << Out;
    // Out now holds the llvm-readobj text alone, because RunTool replaces the string instead of
    // appending to it.
    auto Theirs = ReadobjEntries(Out);
    auto Ours = ParseRes32(ReadBytes(R32));
    ASSERT_EQ(Theirs.size(), Entries) << Out;
    ASSERT_EQ(Ours.size(), Entries + 1);
    for (size_t I = 0; I < Entries; ++I) {
        // Ours still has the empty entry at index 0, hence the shift by one against Theirs.
        const Res32Entry& O = Ours[I + 1];
        const ReadobjEntry& T = Theirs[I];
        EXPECT_EQ(T.Type, O.Type) << I;
        EXPECT_EQ(T.Name, O.Name) << I;
        EXPECT_EQ(T.Flags, O.MemoryFlags) << I;
        EXPECT_EQ(T.Language, O.Language) << I;
        EXPECT_EQ(T.Size, O.DataSize) << I;
        EXPECT_EQ(T.Data, O.Data) << I;
    }
}

// pefile's view of the DLL: "S id hex(utf8)" per string, "V key hex(utf8)"
// per version value, "F name value" per fixed field.
std::map<std::string, std::string> PefileView(const std::string& Dll, const std::string& Dir) {
    // The script is written into Dir by a temporary stream, which is closed at the end of its
    // statement, so the file is complete before python starts.
    std::string Script = Dir + "/view.py";
    std::ofstream(Script) << R"(import sys, pefile
pe = pefile.PE(sys.argv[1])
for t in pe.DIRECTORY_ENTRY_RESOURCE.entries:
    if t.id != 6: continue
    for n in t.directory.entries:
        for l in n.directory.entries:
            for i, s in l.directory.strings.items() if hasattr(l, 'directory') else []:
                pass
        for i, s in getattr(n.directory, 'strings', {}).items():
            print('S', i, s.encode('utf-8').hex())
for fi in getattr(pe, 'FileInfo', []):
    for e in fi:
        if getattr(e, 'Key', b'') == b'StringFileInfo':
            for st in e.StringTable:
                print('T', 'key', st.LangID.decode())
                for k, v in st.entries.items():
                    print('V', k.decode(), v.encode('utf-8').hex() if isinstance(v, str) else v.hex())
        if getattr(e, 'Key', b'') == b'VarFileInfo':
            for v in e.Var:
                print('F', 'translation', ' '.join(str(x) for x in v.entry.values()))
ff = pe.VS_FIXEDFILEINFO[0]
for f in ('FileVersionMS', 'FileVersionLS', 'ProductVersionMS', 'ProductVersionLS', 'FileOS', 'FileType', 'FileDateMS', 'FileDateLS'):
    print('F', f, getattr(ff, f))
)";
    std::string Out;
    EXPECT_EQ(RunTool({"/usr/bin/python3", Script, Dll}, &Out), 0) << Out;
    std::map<std::string, std::string> M;
    std::istringstream In(Out);
    std::string Kind, Key, Line;
    // A line such as "S 17 746162" becomes M["S 17"] = "746162". Only the one separating space is
    // removed, so values with spaces in them, like the translation pair, stay whole. If a key is
    // printed twice, the later line wins.
    while (std::getline(In, Line)) {
        std::istringstream L(Line);
        L >> Kind >> Key;
        std::string Rest;
        std::getline(L, Rest);
        if (!Rest.empty() && Rest[0] == ' ') Rest.erase(0, 1);
        M[Kind + " " + Key] = Rest;
    }
    return M;
}

// Lower-case hex, to match what bytes.hex() prints in the script. The loop variable is unsigned so
// that a byte such as 0xE9 gives the indexes 14 and 9 and not a negative one.
std::string Hex(const std::string& S) {
    static const char* H = "0123456789abcdef";
    std::string R;
    for (unsigned char C : S) {
        R += H[C >> 4];
        R += H[C & 15];
    }
    return R;
}

// Fills in values that each exercise one rule: quotes, characters above 127, a blank text and one
// that is too long. FullVersionBothFormsAndIndependentReaders repeats these values as
// expectations, so change both together.
void FillVersion(TVersionResource& V) {
    V.Language = 1033;
    V.CharSet = 1252;
    V.FileOs = "VOS_NT_WINDOWS32";
    V.FileType = "VFT_DLL";
    for (int I = 1; I <= 4; ++I) {
        V.SetFileVersionPart(I, I);
        V.SetProductVersionPart(I, 4 + I);
    }
    V.CompanyName = "Zorv \"Quoted\" Ltd";
    V.FileDescription = "Caf\xE9 \x80 tool";  // 1252: e-acute, euro
    V.InternalName = "Int";
    V.LegalCopyright = "(c) 1996";
    V.OriginalFilename = "APP.EXE";
    V.Comments = "Comment";
    V.LegalTrademarks = "   ";  // blank: left out of both binary forms
    V.ProductName = "Product";
    V.SpecialBuild = "S";
    // Longer than the limit: both binary forms are expected to hold the first 255 characters.
    V.PrivateBuild = std::string(300, 'p');
    V.SetDate(EncodeDate(1996, 8, 23) + EncodeTime(16, 49, 0, 0));
}

}  // namespace

// A block holds sixteen ids: block = id / 16 + 1, slot = id % 16. So 1 and 15 share block 1, 16
// and 17 open block 2 at slots 0 and 1, and 65535 is slot 15 of block 4096.
TEST_F(Compile, StringBlocksForEdgeIds) {
    Project P(Dir + "/S.DRC");
    P.R->NoVersion = true;
    P.R->Strings.Insert(1, "S1", "one");
    P.R->Strings.Insert(15, "S15", "fifteen");
    P.R->Strings.Insert(16, "S16", "sixteen\\t!");
    P.R->Strings.Insert(17, "S17", "");
    P.R->Strings.Insert(65535, "SMAX", "last");
    P.R->Compile();
    std::vector<uint8_t> B = ReadBytes(Dir + "/S.R32");
    auto E = ParseRes32(B);
    // The empty entry and three blocks; blocks without strings are not written.
    ASSERT_EQ(E.size(), 4u);
    // The empty entry opens the file.
    EXPECT_EQ(std::vector<uint8_t>(B.begin(), B.begin() + 32),
              (std::vector<uint8_t>{0, 0, 0, 0, 32, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0,
                                    0, 0, 0, 0, 0,  0, 0, 0, 0,    0,    0, 0, 0,    0,    0, 0}));
    struct Want {
        uint16_t Block;
        std::map<int, std::u16string> Slots;
        uint32_t DataSize;
    } Wants[] = {
        // 16 length words + 3 + 7 characters = 52 bytes, already aligned.
        {1, {{1, u"one"}, {15, u"fifteen"}}, 52},
        // 32 + 2 * 9 = 50, padded to 52; the empty text is a zero length.
        {2, {{0, u"sixteen\t!"}}, 52},
        {4096, {{15, u"last"}}, 40},
    };
    // The expected blocks are in rising order, and E[0] is the empty entry. Slots missing from the
    // table must read back as empty texts. The last size is 32 + 2 * 4 = 40.
    for (size_t I = 0; I < 3; ++I) {
        const Res32Entry& R = E[I + 1];
        EXPECT_EQ(R.Offset % 4, 0u);
        EXPECT_EQ(R.Type, 6);
        EXPECT_EQ(R.Name, Wants[I].Block);
        EXPECT_EQ(R.MemoryFlags, 0x1030);
        EXPECT_EQ(R.Language, 1033);
        EXPECT_EQ(R.DataSize, Wants[I].DataSize);
        auto Strings = StringBlock32(R.Data);
        for (int Slot = 0; Slot < 16; ++Slot) {
            auto It = Wants[I].Slots.find(Slot);
            EXPECT_EQ(Strings[size_t(Slot)], It == Wants[I].Slots.end() ? u"" : It->second) << Slot;
        }
    }
    CheckWithTools(Dir + "/S.R32", 3);

    // The same blocks in the 16-bit form, no padding, 8-bit lengths.
    P.R->Is32Bit = false;
    // With Is32Bit off, the same project writes the .R16 file.
    P.R->Compile();
    auto E16 = ParseRes16(ReadBytes(Dir + "/S.R16"));
    // Three and not four: the 16-bit file has no empty entry in front.
    ASSERT_EQ(E16.size(), 3u);
    EXPECT_EQ(E16[0].Name, 1);
    EXPECT_EQ(E16[0].Flags, 0x1030);
    // Sixteen length bytes, then "one" and "fifteen" with one byte per character.
    EXPECT_EQ(E16[0].Data.size(), 16u + 3 + 7);
    EXPECT_EQ(StringBlock16(E16[0].Data)[15], "fifteen");
    EXPECT_EQ(StringBlock16(E16[1].Data)[0], "sixteen\t!");
    EXPECT_EQ(StringBlock16(E16[1].Data)[1], "");
    EXPECT_EQ(E16[2].Name, 4096);
    EXPECT_EQ(StringBlock16(E16[2].Data)[15], "last");
    // The 32-bit file from before stays.
    EXPECT_TRUE(Exists(Dir + "/S.R32"));
}

TEST_F(Compile, LengthWordsCountTheCharactersWritten) {
    Project P(Dir + "/L.DRC");
    P.R->NoVersion = true;
    // 255 stored characters whose escapes resolve to fewer.
    std::string T;
    while (T.size() + 2 <= 255) T += "\\n";
    // The loop stops at 254 characters, as another pair would pass 255. That is 127 escapes, so
    // 127 line feeds are expected. A length word of 254 would send a reader past the end of the
    // text written.
    P.R->Strings.Insert(2, "S", T);
    P.R->Compile();
    auto E = ParseRes32(ReadBytes(Dir + "/L.R32"));
    ASSERT_EQ(E.size(), 2u);
    EXPECT_EQ(StringBlock32(E[1].Data)[2], std::u16string(T.size() / 2, u'\n'));
    CheckWithTools(Dir + "/L.R32", 1);
}

// With NoVersion set and no strings there is nothing to write, so the compile must leave no file.
// The steps depend on each other: the .R32 made in the middle has to outlive the later 16-bit
// compiles.
TEST_F(Compile, EmptyOutputLeavesNoFile) {
    Project P(Dir + "/E.DRC");
    P.R->NoVersion = true;
    P.R->Compile();
    EXPECT_FALSE(Exists(Dir + "/E.R32"));
    // An empty 16-bit compile deletes only the 16-bit file.
    P.R->Strings.Insert(1, "S", "x");
    P.R->Compile();
    CheckWithTools(Dir + "/E.R32", 1);
    P.R->Is32Bit = false;
    P.R->Compile();
    ASSERT_TRUE(Exists(Dir + "/E.R16"));
    auto E16 = ParseRes16(ReadBytes(Dir + "/E.R16"));
    ASSERT_EQ(E16.size(), 1u);
    EXPECT_EQ(E16[0].Type, 6);
    EXPECT_EQ(StringBlock16(E16[0].Data)[1], "x");
    // Now the project is empty again while a .R16 from the last compile exists; compiling must
    // remove that file.
    P.R->Strings.Clear();
    P.R->Compile();
    EXPECT_FALSE(Exists(Dir + "/E.R16"));
    EXPECT_TRUE(Exists(Dir + "/E.R32"));
    // The status still ends in " Ready" when the compile produced no file.
    EXPECT_EQ(P.Log.Lines.back().first, " Ready");
}

TEST_F(Compile, FailedCompileKeepsThePreviousOutput) {
    Project P(Dir + "/F.DRC");
    P.R->Strings.Insert(1, "S", "x");
    P.R->Compile();
    std::vector<uint8_t> Before = ReadBytes(Dir + "/F.R32");
    // The new name lies in a folder that does not exist, so the output cannot be created. The
    // compile must throw and must not make the folder.
    P.R->SetR32FileName(Dir + "/missing/F.R32");
    P.R->Strings.Insert(2, "T", "y");
    EXPECT_THROW(P.R->Compile(), Exception);
    EXPECT_EQ(ReadBytes(Dir + "/F.R32"), Before);
    EXPECT_FALSE(Exists(Dir + "/missing"));
    // The two entries are the version information, since NoVersion is not set here, and the one
    // string block of the first compile.
    CheckWithTools(Dir + "/F.R32", 2);
}

// Nothing is filled in, so only the two version numbers and the translation remain. The sizes
// below add up: 92 bytes of root header and fixed data, 176 of StringFileInfo and 68 of
// VarFileInfo make 336.
TEST_F(Compile, EmptyVersionHasTheDocumentedSizes) {
    Project P(Dir + "/V.DRC");
    P.R->Compile();
    auto E = ParseRes32(ReadBytes(Dir + "/V.R32"));
    ASSERT_EQ(E.size(), 2u);
    const auto& D = E[1].Data;
    EXPECT_EQ(E[1].Type, 16);
    EXPECT_EQ(E[1].Name, 1);
    EXPECT_EQ(E[1].MemoryFlags, 0x0030);
    EXPECT_EQ(E[1].DataSize, 336u);
    // Each node starts with its length and its value length, followed by a type word and the key.
    // For the root these take 6 + 32 bytes, padded to 40; the 52 bytes of fixed data then end at
    // 92, where the first child begins.
    EXPECT_EQ(W16(D, 0), 336);  // root
    EXPECT_EQ(W16(D, 2), 52);
    EXPECT_EQ(W16(D, 92), 176);   // StringFileInfo
    EXPECT_EQ(W16(D, 128), 140);  // string table
    // 6 bytes of lengths and type plus 24 of key are padded to 32, and the value adds 24 more.
    EXPECT_EQ(W16(D, 152), 56);   // FileVersion
    EXPECT_EQ(W16(D, 154), 12);   // its value length
    // The longer key fills 6 + 30 = 36 bytes without padding, so this node is 60 bytes long.
    EXPECT_EQ(W16(D, 208), 60);   // ProductVersion
    EXPECT_EQ(W16(D, 268), 68);   // VarFileInfo
    EXPECT_EQ(W16(D, 300), 36);   // Var
    CheckWithTools(Dir + "/V.R32", 1);

    P.R->Is32Bit = false;
    P.R->Compile();
    auto E16 = ParseRes16(ReadBytes(Dir + "/V.R16"));
    ASSERT_EQ(E16.size(), 1u);
    EXPECT_EQ(E16[0].Type, 16);
    EXPECT_EQ(E16[0].Flags, 0x0030);
    // The 16-bit nodes have no type word and keep keys and texts in single bytes, so a node starts
    // with 4 bytes and its key. For the root that is 4 + 16 = 20.
    Ver16Node Root = ParseVer16(E16[0].Data, 0, false);
    EXPECT_EQ(Root.Key, "VS_VERSION_INFO");
    // 20 + 52 + StringFileInfo 96 + VarFileInfo 36.
    EXPECT_EQ(Root.Length, 204);
    EXPECT_EQ(E16[0].Data.size(), 204u);
    ASSERT_EQ(Root.Children.size(), 2u);
    // 4 + 15 bytes padded to 20, then the string table of 76.
    EXPECT_EQ(Root.Children[0].Length, 96);
    ASSERT_EQ(Root.Children[0].Children.size(), 1u);
    const Ver16Node& Table = Root.Children[0].Children[0];
    EXPECT_EQ(Table.Length, 76);  // 16 + 28 + 32
    ASSERT_EQ(Table.Children.size(), 2u);
    EXPECT_EQ(Table.Children[0].Key, "FileVersion");
    // 4 + 12 bytes of header and key, then a value of 12.
    EXPECT_EQ(Table.Children[0].Length, 28);
    EXPECT_EQ(Table.Children[1].Key, "ProductVersion");
    EXPECT_EQ(Table.Children[1].Length, 32);
    // 4 + 12 for VarFileInfo itself, then 20 for the translation: 4 + 12 + 4.
    EXPECT_EQ(Root.Children[1].Length, 36);
}

TEST_F(Compile, FullVersionBothFormsAndIndependentReaders) {
    Project P(Dir + "/FULL.DRC");
    FillVersion(P.R->Version);
    // The backslashes are part of the stored text and are resolved by the compile; \101 is octal
    // for 65, the letter A.
    P.R->Strings.Insert(1, "S_ONE", "Caf\xE9 \\\"quoted\\\" \\101");
    P.R->Strings.Insert(17, "S_TWO", "tab\\there\\r\\nnext");
    P.R->Strings.Insert(40000, "S_HIGH", "\x80uro");
    P.R->Compile();
    std::string R32 = Dir + "/FULL.R32";
    auto E = ParseRes32(ReadBytes(R32));
    // The empty entry, the version, and the blocks 1, 2 and 2501 of the ids 1, 17 and 40000.
    ASSERT_EQ(E.size(), 5u);
    EXPECT_EQ(E[1].Type, 16);
    EXPECT_EQ(E[1].Language, 1033);
    CheckWithTools(R32, 4);

    std::string Dll = LinkDll(R32);
    auto M = PefileView(Dll, Dir);
    // Indexing a missing key gives an empty text, so a value pefile did not report fails its
    // comparison instead of throwing.
    EXPECT_EQ(M["S 1"], Hex("Caf\xC3\xA9 \"quoted\" A"));
    EXPECT_EQ(M["S 17"], Hex("tab\there\r\nnext"));
    EXPECT_EQ(M["S 40000"], Hex("\xE2\x82\xACuro"));
    // Language 1033 is 0x0409 and character set 1252 is 0x04E4.
    EXPECT_EQ(M["T key"], "040904E4");
    EXPECT_EQ(M["V CompanyName"], Hex("Zorv \"Quoted\" Ltd"));
    EXPECT_EQ(M["V FileDescription"], Hex("Caf\xC3\xA9 \xE2\x82\xAC tool"));
    EXPECT_EQ(M["V FileVersion"], Hex("01.02.03.04"));
    EXPECT_EQ(M["V ProductVersion"], Hex("05.06.07.08"));
    EXPECT_EQ(M["V PrivateBuild"], Hex(std::string(255, 'p')));
    // Asked through count, because indexing would add the key.
    EXPECT_EQ(M.count("V LegalTrademarks"), 0u);
    EXPECT_EQ(M["F translation"], "0x0409 0x04e4");
    // Two parts share one number, the first in the high word: 1.2 is 65538.
    EXPECT_EQ(M["F FileVersionMS"], std::to_string(1 * 65536 + 2));
    EXPECT_EQ(M["F FileVersionLS"], std::to_string(3 * 65536 + 4));
    EXPECT_EQ(M["F ProductVersionMS"], std::to_string(5 * 65536 + 6));
    EXPECT_EQ(M["F FileOS"], std::to_string(0x40004));
    EXPECT_EQ(M["F FileType"], "2");
    // 23 August 1996 16:49 as an MS-DOS date and time.
    uint32_t Dos = ((16u << 9 | 8u << 5 | 23u) << 16) | (16u << 11 | 49u << 5);
    EXPECT_EQ(M["F FileDateMS"], std::to_string(Dos));

    std::string Out;
    ASSERT_EQ(RunTool({"wrestool", "-l", Dll}, &Out), 0) << Out;
    EXPECT_NE(Out.find("--type=16 --name=1 --language=1033"), std::string::npos) << Out;
    // Id 40000 belongs to block 40000 / 16 + 1 = 2501.
    EXPECT_NE(Out.find("--type=6 --name=2501 --language=1033"), std::string::npos) << Out;
    std::string Raw;
    ASSERT_EQ(RunTool({"wrestool", "-x", "--raw", "-t", "16", "-n", "1", Dll}, &Raw), 0);
    // RunTool appends by byte count, so zero bytes in the raw data survive and the whole version
    // resource can be compared byte for byte.
    EXPECT_EQ(std::vector<uint8_t>(Raw.begin(), Raw.end()), E[1].Data);
    // Each string block comes out of the PE with our sixteen strings
    // (windres rebuilds the block, so its padding may differ).
    for (size_t I = 2; I < E.size(); ++I) {
        ASSERT_EQ(RunTool({"wrestool", "-x", "--raw", "-t", "6", "-n", std::to_string(E[I].Name), Dll}, &Raw), 0);
        EXPECT_EQ(StringBlock32(std::vector<uint8_t>(Raw.begin(), Raw.end())), StringBlock32(E[I].Data)) << E[I].Name;
    }

    // 16-bit form: keys in their own order, "Comments" after
    // "OriginalFilename", ANSI values.
    P.R->Is32Bit = false;
    P.R->Compile();
    auto E16 = ParseRes16(ReadBytes(Dir + "/FULL.R16"));
    ASSERT_EQ(E16.size(), 4u);
    Ver16Node Root = ParseVer16(E16[0].Data, 0, false);
    // The root's length must span the entire resource, with nothing after it.
    EXPECT_EQ(Root.Length, E16[0].Data.size());
    const Ver16Node& Table = Root.Children.at(0).Children.at(0);
    EXPECT_EQ(Table.Key, "040904E4");
    std::vector<std::string> Keys, Values;
    for (const auto& C : Table.Children) {
        Keys.push_back(C.Key);
        Values.push_back(std::string(C.Value.begin(), C.Value.end()));
    }
    // The blank LegalTrademarks is missing here too, and the two version numbers stand between the
    // texts, not in front of them.
    EXPECT_EQ(Keys, (std::vector<std::string>{"CompanyName", "FileDescription", "FileVersion", "InternalName",
                                              "LegalCopyright", "OriginalFilename", "Comments", "ProductName",
                                              "ProductVersion", "SpecialBuild", "PrivateBuild"}));
    // The explicit length 12 keeps the closing zero, which is part of the stored value.
    EXPECT_EQ(Values[1], std::string("Caf\xE9 \x80 tool\0", 12));
    EXPECT_EQ(Values[10], std::string(255, 'p') + '\0');
    EXPECT_EQ(StringBlock16(E16[1].Data)[1], "Caf\xE9 \"quoted\" A");
    // The fixed data starts at 20, after the root's header and key, and its date field is 44 bytes
    // in.
    uint32_t FileDate = D32(E16[0].Data, 20 + 44);
    EXPECT_EQ(FileDate, Dos);
    const Ver16Node& Var = Root.Children.at(1).Children.at(0);
    EXPECT_EQ(Var.Key, "Translation");
    // Language first and character set second, each with its low byte first.
    EXPECT_EQ(Var.Value, (std::vector<uint8_t>{0x09, 0x04, 0xE4, 0x04}));
}

// The year is stored as an offset from 1980. Years before 1980 and after 2099 give 0, although
// seven bits would reach further; 2099 itself is stored as 119.
TEST_F(Compile, DosDatesAtTheEdges) {
    struct Case {
        int Y, M, D, H, N;
        uint32_t Want;
    } Cases[] = {
        {1979, 12, 31, 23, 59, 0},
        {1980, 1, 1, 0, 0, (1u << 5 | 1u) << 16},
        {2099, 12, 31, 23, 59, ((119u << 9 | 12u << 5 | 31u) << 16) | (23u << 11 | 59u << 5)},
        {2100, 1, 1, 0, 0, 0},
        {1996, 2, 29, 12, 30, ((16u << 9 | 2u << 5 | 29u) << 16) | (12u << 11 | 30u << 5)},
    };
    for (const auto& C : Cases) {
        TVersionResource V;
        // The 30 seconds must not show in the result: the low five bits of every expected value
        // are zero.
        V.SetDate(EncodeDate(uint16_t(C.Y), uint16_t(C.M), uint16_t(C.D)) +
                  EncodeTime(uint16_t(C.H), uint16_t(C.N), 30, 0));
        EXPECT_EQ(V.DosDateTime(), C.Want) << C.Y;
    }
    // A version that was never given a date also yields 0.
    TVersionResource Never;
    EXPECT_EQ(Never.DosDateTime(), 0u);
}

TEST_F(Compile, StatusTextsInOrder) {
    Project P(Dir + "/ST.DRC");
    P.R->Strings.Insert(1, "S", "x");
    P.R->Compile();
    std::vector<std::pair<std::string, bool>> Want = {
        {" Compiling Version information...", true}, {" Compiling Strings...", true}, {" Ready", false}};
    // The whole log is compared, so an additional, missing or reordered status line fails. The
    // version line is there because NoVersion is not set.
    EXPECT_EQ(P.Log.Lines, Want);
    CheckWithTools(Dir + "/ST.R32", 2);
}
