// Every kind of this project checked by independent tools: icons and
// cursors made by icotool come back out of a linked PE through wrestool
// equal to their input; popup texts and data files come back byte for byte;
// the whole resource script compiles with windres to the same resources as
// our .R32; the identifier unit compiles with fpc whatever the names hold.
#include <gtest/gtest.h>

#include <map>

#include "ResKindTestUtil.h"
#include "ResStream.h"
#include "rtl/DateTime.h"

using namespace restest;

namespace {

class Tools : public ResFixture {
  protected:
    Tools() : ResFixture(EncodeDate(1996, 8, 23) + EncodeTime(16, 49, 5, 0)) {}
};

// PNG images (RGBA) of the given sizes; Colours distinct opaque colours
// (icotool then picks the smallest depth that holds them), 0 for many
// colours with varying alpha.
void MakePngs(const std::string& Dir, const std::vector<std::tuple<std::string, int, int>>& Images) {
    std::ofstream(Dir + "/png.py") << R"(import sys, zlib, struct
def png(path, w, h, colours):
    raw = b''
    for y in range(h):
        raw += b'\x00'
        for x in range(w):
            if colours:
                k = (x // 2 + y // 3) % colours
                raw += bytes(((k*37)&255, (k*91)&255, (k*53)&255, 255))
            else:
                raw += bytes(((x*7+y*13)&255, (x*3)&255, (y*5)&255, 255 if (x+y)%3 else 100))
    def chunk(t, d): return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t+d) & 0xffffffff)
    open(path, 'wb').write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0))
                           + chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b''))
for a in sys.argv[1:]:
    n, s, c = a.split(':')
    png(n, int(s), int(s), int(c))
)";
    std::vector<std::string> Cmd = {"/usr/bin/python3", Dir + "/png.py"};
    for (const auto& [Name, Size, Colours] : Images)
        Cmd.push_back(Dir + "/" + Name + ":" + std::to_string(Size) + ":" + std::to_string(Colours));
    std::string Out;
    ASSERT_EQ(RunTool(Cmd, &Out), 0) << Out;
}

std::vector<uint8_t> Extract(const std::string& Dll, const std::string& Type, const std::string& Name, bool Raw,
                             const std::string& Out) {
    std::string Log;
    std::vector<std::string> Cmd = {"wrestool", "-x", "--type=" + Type, "--name=" + Name, "-o", Out, Dll};
    if (Raw) Cmd.insert(Cmd.begin() + 2, "--raw");
    EXPECT_EQ(RunTool(Cmd, &Log), 0) << Log;
    return ReadBytes(Out);
}

}  // namespace

TEST_F(Tools, IcotoolIconsAndCursorsComeBackOutOfAPe) {
    MakePngs(Dir, {{"a16.png", 16, 0},
                   {"b32.png", 32, 200},
                   {"c48.png", 48, 16},
                   {"d32.png", 32, 2},
                   {"e24.png", 24, 0},
                   {"f64.png", 64, 0}});
    std::string Out;
    // Four depths in one icon (32-bit, 256 colours, 16 colours, mono), one
    // icon holding a PNG image as it is, and cursors of one and two images.
    ASSERT_EQ(RunTool({"icotool", "-c", "-o", Dir + "/multi.ico", "-b", "32", Dir + "/a16.png", "-b", "8",
                       Dir + "/b32.png", "-b", "4", Dir + "/c48.png", "-b", "1", Dir + "/d32.png"},
                      &Out),
              0)
        << Out;
    ASSERT_EQ(
        RunTool({"icotool", "-c", "-o", Dir + "/raw.ico", "-b", "32", Dir + "/e24.png", "-r", Dir + "/f64.png"}, &Out),
        0)
        << Out;
    ASSERT_EQ(RunTool({"icotool", "-c", "--cursor", "-X", "5", "-Y", "10", "-o", Dir + "/one.cur", "-b", "1",
                       Dir + "/d32.png"},
                      &Out),
              0)
        << Out;
    ASSERT_EQ(RunTool({"icotool", "-c", "--cursor", "-X", "3", "-Y", "7", "-o", Dir + "/two.cur", "-b", "32",
                       Dir + "/b32.png", "-b", "4", Dir + "/c48.png"},
                      &Out),
              0)
        << Out;
    ASSERT_EQ(RunTool({"icotool", "-l", Dir + "/multi.ico"}, &Out), 0);
    ASSERT_NE(Out.find("--bit-depth=8 --palette-size=256"), std::string::npos) << Out;

    Project P(Dir + "/IMG.DRC");
    P.R->NoVersion = true;
    P.R->Icons->Add(1, "ICO_MULTI", false, 0x0019, Dir + "/multi.ico");
    P.R->Icons->Add(2, "ICORAW", true, 0x0019, Dir + "/raw.ico");
    P.R->Cursors->Add(1, "CUR_ONE", false, 0x0019, Dir + "/one.cur");
    P.R->Cursors->Add(2, "CURTWO", true, 0x0019, Dir + "/two.cur");
    P.R->Compile();
    ASSERT_TRUE(P.Prompt.Errors.empty()) << P.Prompt.Errors[0];
    std::string Dll = LinkDll(Dir + "/IMG.R32");

    // The same files compiled by windres, for comparison.
    std::ofstream(Dir + "/w.rc") << "1 ICON \"multi.ico\"\nICORAW ICON \"raw.ico\"\n1 CURSOR \"one.cur\"\n"
                                    "CURTWO CURSOR \"two.cur\"\n";
    ASSERT_EQ(RunTool({"x86_64-w64-mingw32-windres", "--preprocessor=cpp", "--preprocessor-arg=-xc", "-J", "rc", "-O",
                       "res", "w.rc", "w.res"},
                      &Out, Dir),
              0)
        << Out;
    std::string WDll = LinkDll(Dir + "/w.res");
    // Groups as windres makes them: same directory entries; windres gives
    // its own image ids, so those are left out of the comparison.
    auto Groups = [](const std::vector<uint8_t>& Res) {
        std::map<std::string, std::vector<uint8_t>> G;
        for (Res32N& E : ParseRes32N(Res))
            if (E.Type == 12 || E.Type == 14) {
                for (size_t P = 6 + 12; P + 2 <= E.Data.size(); P += 14) E.Data[P] = E.Data[P + 1] = 0;
                G[std::to_string(E.Type) + "/" + (E.Named ? E.NameText : std::to_string(E.Name))] = E.Data;
            }
        return G;
    };
    auto Ours = Groups(ReadBytes(Dir + "/IMG.R32"));
    EXPECT_EQ(Ours.size(), 4u);
    EXPECT_EQ(Ours, Groups(ReadBytes(Dir + "/w.res")));

    struct {
        std::string Type, Name, Input;
    } Cases[] = {
        {"14", "1", "multi.ico"}, {"14", "ICORAW", "raw.ico"}, {"12", "1", "one.cur"}, {"12", "CURTWO", "two.cur"}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Input);
        std::vector<uint8_t> In = ReadBytes(Dir + "/" + C.Input);
        std::vector<uint8_t> Back = Extract(Dll, C.Type, C.Name, false, Dir + "/out_" + C.Input);
        std::vector<uint8_t> Theirs = Extract(WDll, C.Type, C.Name, false, Dir + "/w_" + C.Input);
        // wrestool adds bytes of its own after the last image (windres's
        // resources give them too); up to there the files are compared.
        ASSERT_GE(Back.size(), In.size());
        Back.resize(In.size());
        Theirs.resize(In.size());
        EXPECT_EQ(Back, Theirs);
        if (C.Type == "14") {
            EXPECT_EQ(Back, In);
            continue;
        }
        // A cursor file rebuilt from its group has no colour count and counts the
        // hot spot in each size; sizes, hot spots and image bytes are the input's.
        ASSERT_EQ(W16(Back, 4), W16(In, 4));
        for (size_t I = 0; I < W16(In, 4); ++I) {
            size_t E = 6 + 16 * I;
            EXPECT_EQ(Back[E], In[E]);
            EXPECT_EQ(Back[E + 1], In[E + 1]);
            EXPECT_EQ(D32(Back, E + 4), D32(In, E + 4));  // hot spot
            EXPECT_EQ(D32(Back, E + 12), D32(In, E + 12));
            size_t Off = D32(In, E + 12), Len = D32(In, E + 8);
            EXPECT_TRUE(std::equal(In.begin() + long(Off), In.begin() + long(Off + Len), Back.begin() + long(Off)));
        }
    }
}

TEST_F(Tools, PopupTextsAndDataFilesComeBackByteForByte) {
    Project P(Dir + "/PD.DRC");
    P.R->NoVersion = true;
    std::vector<uint8_t> Five = {1, 2, 3, 4, 5}, Big(20000);
    for (size_t I = 0; I < Big.size(); ++I) Big[I] = uint8_t(I * 31 + 7);
    WriteBytes(Dir + "/five.bin", Five);
    WriteBytes(Dir + "/big.bin", Big);
    P.R->RcData->Add(1, "D_FIVE", 0, 0x0019, Dir + "/five.bin");
    P.R->RcData->Add(2, "D_BIG", 1, 0x0019, Dir + "/big.bin");
    P.R->PopUp->Add(40, 300, "Hello");
    P.R->PopUp->Add(41, 7, "");
    P.R->PopUp->Add(42, 9999, "Caf\xE9 \x80");
    P.R->Compile();
    std::string Dll = LinkDll(Dir + "/PD.R32");
    EXPECT_EQ(Extract(Dll, "10", "1", true, Dir + "/1.bin"), Five);
    EXPECT_EQ(Extract(Dll, "10", "2", true, Dir + "/2.bin"), Big);
    EXPECT_EQ(Extract(Dll, "256", "40", true, Dir + "/40.bin"), Bytes(std::string("0300Hello\0", 10)));
    EXPECT_EQ(Extract(Dll, "256", "41", true, Dir + "/41.bin"), Bytes(std::string("0007\0", 5)));
    EXPECT_EQ(Extract(Dll, "256", "42", true, Dir + "/42.bin"), Bytes(std::string("9999Caf\xE9 \x80\0", 11)));
}

TEST_F(Tools, WholeScriptCompilesToTheSameResources) {
    Project P(Dir + "/ALL.DRC");
    TVersionResource& V = P.R->Version;
    V.Language = 1033;
    V.CharSet = 1252;
    V.FileOs = "VOS__WINDOWS32";
    V.FileType = "VFT_APP";
    V.SetFileVersionPart(1, 2);
    V.CompanyName = "Zorv";
    P.R->Strings.Insert(1, "STR_ONE", "one \"quoted\"");
    P.R->Strings.Insert(300, "STR_MORE", "more\\ttab");
    std::vector<uint8_t> Even(40), Odd = {9, 8, 7};
    for (size_t I = 0; I < Even.size(); ++I) Even[I] = uint8_t(200 - I);
    WriteBytes(Dir + "/even.bin", Even);
    WriteBytes(Dir + "/odd.bin", Odd);
    std::vector<uint8_t> Form = {0xFF, 10, 0, 'F', 'O', 'R', 'M', '1', 0, 0x30, 0x10, 4, 0, 0, 0, 'T', 'P', 'F', '0'};
    WriteBytes(Dir + "/form.dfm", Form);
    // Every combination of options, each with the same file.
    const uint16_t Flags[] = {0x0001, 0x0003, 0x0009, 0x000B, 0x0011, 0x0013, 0x0019, 0x001B};
    for (uint16_t I = 0; I < 8; ++I)
        P.R->RcData->Add(uint16_t(10 + I), "DATA_" + std::to_string(I), 0, Flags[I], Dir + "/even.bin");
    P.R->RcData->Add(20, "DATA_ODD", 0, 0x0019, Dir + "/odd.bin");
    P.R->RcData->Add(21, "DATA_FORM", 258, 0x0019, Dir + "/form.dfm");
    P.R->RcData->Add(22, "DATA_GONE", 0, 0x0019, Dir + "/gone.bin");
    // Kinds the script does not hold.
    P.R->MsgTables->Add(1, 0, 0, "MSG",
                        "\x01"
                        "0409"
                        "\x01"
                        "m"
                        "\x01"
                        "0409"
                        "\x01");
    P.R->PopUp->Add(5, 100, "pop");
    P.R->WriteRcFile();
    P.R->Compile();

    std::string Out;
    ASSERT_EQ(RunTool({"x86_64-w64-mingw32-windres", "--preprocessor=cpp", "--preprocessor-arg=-xc", "-c", "1252",
                       "-DVOS__WINDOWS32=4", "-DVFT_APP=1", "-DSTR_ONE=1", "-DSTR_MORE=300", "-J", "rc", "-O", "res",
                       Dir + "/ALL.RC", Dir + "/FROMRC.res"},
                      &Out),
              0)
        << Out << ReadText(Dir + "/ALL.RC");
    auto Key = [](const Res32N& E) { return std::to_string(E.Type) + "/" + std::to_string(E.Name); };
    std::map<std::string, Res32N> Ours, Theirs;
    for (const Res32N& E : CheckedR32(Dir + "/ALL.R32")) Ours[E.Named ? E.NameText : Key(E)] = E;
    for (const Res32N& E : ParseRes32N(ReadBytes(Dir + "/FROMRC.res")))
        if (E.Type != 0) Theirs[Key(E)] = E;
    // The script holds version information, strings and data files only.
    for (const auto& [K, E] : Theirs) EXPECT_TRUE(E.Type == 16 || E.Type == 6 || E.Type == 10) << K;
    EXPECT_EQ(Theirs.size(), 1u + 2u + 10u);
    for (const auto& [K, E] : Theirs) {
        SCOPED_TRACE(K);
        if (E.Type == 16) continue;  // compared by value below
        if (K == "10/21") {
            // A form file goes into the script whole under the entry's id; the
            // binary file has it under the form's name without its own header.
            std::vector<uint8_t> Whole = Form;
            Whole.push_back(0);  // odd length: the script's words fill the last byte
            EXPECT_EQ(E.Data, Whole);
            ASSERT_TRUE(Ours.count("FORM1"));
            EXPECT_EQ(Ours["FORM1"].Data, std::vector<uint8_t>(Form.begin() + 15, Form.end()));
            continue;
        }
        ASSERT_TRUE(Ours.count(K));
        const Res32N& O = Ours[K];
        std::vector<uint8_t> Want = O.Data;
        if (K == "10/20") Want.push_back(0);  // the script's words fill the odd byte
        EXPECT_EQ(E.Data, Want);
        if (E.Type == 10) {
            // The script gives data files no LANGUAGE statement, so the compiler
            // uses its own default where the binary file has 0; and no script word
            // makes a resource not discardable.
            EXPECT_EQ(E.Language, 1033);
            EXPECT_EQ(O.Language, 0);
            EXPECT_EQ(E.MemoryFlags, O.MemoryFlags | 0x1000);
        } else {
            EXPECT_EQ(E.Language, O.Language);
            EXPECT_EQ(E.MemoryFlags, O.MemoryFlags);
        }
    }
    // Both decompile, with the same version values.
    std::string A, B;
    ASSERT_EQ(RunTool({"x86_64-w64-mingw32-windres", "-J", "res", "-O", "rc", Dir + "/ALL.R32"}, &A), 0) << A;
    ASSERT_EQ(RunTool({"x86_64-w64-mingw32-windres", "-J", "res", "-O", "rc", Dir + "/FROMRC.res"}, &B), 0) << B;
    auto Values = [](const std::string& T) {
        std::vector<std::string> R;
        for (size_t P = T.find("VALUE"); P != std::string::npos; P = T.find("VALUE", P + 1)) {
            std::string L = T.substr(P, T.find('\n', P) - P);
            for (std::string Z : {"\\0", "\\000"})
                for (size_t Q; (Q = L.find(Z + "\"")) != std::string::npos;) L.erase(Q, Z.size());
            R.push_back(L);
        }
        return R;
    };
    // Every value the script gives a text is ours too (the binary form leaves
    // empty values out).
    std::vector<std::string> Ours_ = Values(A);
    size_t Given = 0;
    for (const std::string& L : Values(B))
        if (L.find("\"\"") == std::string::npos) {
            ++Given;
            EXPECT_NE(std::find(Ours_.begin(), Ours_.end(), L), Ours_.end()) << L << "\n" << A;
        }
    EXPECT_EQ(Given, 3u) << B;
}

TEST_F(Tools, IdentifierUnitCompilesWhateverTheNamesHold) {
    Project P(Dir + "/U.DRC");
    auto& S = P.R->Strings;
    S.Insert(1, "STR.ONE", "text } closing {early} (* star *)");
    S.Insert(2, "end", "line\r\nbreak");
    S.Insert(3, "1st", "");
    S.Insert(4, "", "no name");
    S.Insert(5, "a b", "x");
    S.Insert(6, "a_b", "y");
    S.Insert(7,
             "\xDC"
             "ber",
             "1252 letter");
    auto& M = *P.R->MsgTables;
    M.SeverityNames.emplace_back("Very Bad!", 3);
    M.FacilityNames = {{"Fac.Name", 1}, {"Fac Name", 2}, {"", 3}};
    M.LanguageNames.emplace_back("Deutsch (\xD6sterreich)", 3079);
    M.Add(1, 3, 0, "MSG-1",
          "\x01"
          "0409"
          "\x01"
          "close } early\r\n{ open \x1A ends a source"
          "\x01"
          "0409"
          "\x01");
    M.Add(2, 0, 1, "begin", "");
    P.R->RcData->Add(1, "DATA:1", 0, 0x0019, "d.bin");
    P.R->RcData->Add(2, "type", 0, 0x0019, "t.bin");
    P.R->RcData->Add(3, "otherwise", 0, 0x0019, "o.bin");  // reserved by fpc alone
    P.R->RcData->Add(4, "BitPacked", 0, 0x0019, "p.bin");
    P.R->Bitmaps->Add(1, "SAME", true, 0x0019, "b.bmp");
    P.R->Icons->Add(1, "SAME", false, 0x0019, "i.ico");
    P.R->Cursors->Add(9, "CUR#3", true, 0x0019, "c.cur");
    P.R->WriteConsts();
    std::string Unit = ReadText(Dir + "/RES__IDS.PAS");

    std::ofstream(Dir + "/t.pas")
        << "program t; uses Res__Ids; begin\n"
           "writeln(STR_ONE, ' ', _end, ' ', _1st, ' ', _, ' ', a_b, ' ', a_b_2, ' ', _ber);\n"
           "writeln(MSG_1, ' ', _begin, ' ', Sev_Very_Bad_, ' ', Fac_Fac_Name, ' ', "
           "Fac_Fac_Name_2, ' ', Fac_, ' ', Lan_Deutsch___sterreich_);\n"
           "writeln(DATA_1, ' ', _type, ' ', _otherwise, ' ', _BitPacked, ' ', SAME, ' ', SAME_2, ' ', CUR_3);\n"
           "end.\n";
    std::string Out;
    ASSERT_NO_FATAL_FAILURE(RunPascal(Dir, Unit, Out));
    EXPECT_EQ(Out, "1 2 3 4 5 6 7\n3221225473 65538 3 1 2 3 3079\n1 2 3 4 1 1 9\n") << Unit;
}

TEST_F(Tools, UnitFileNameFromASettingStaysBesideTheDatabase) {
    const std::pair<std::string, std::string> Cases[] = {{"MYIDS.PAS", "MYIDS.PAS"},
                                                         {"../evil.pas", "RES__IDS.PAS"},
                                                         {"/tmp/abs.pas", "RES__IDS.PAS"},
                                                         {"C:\\x.pas", "RES__IDS.PAS"},
                                                         {"sub\\x.pas", "RES__IDS.PAS"},
                                                         {"", "RES__IDS.PAS"},
                                                         {"a\x01"
                                                          "b.pas",
                                                          "RES__IDS.PAS"},
                                                         {"..", "RES__IDS.PAS"}};
    for (const auto& [Setting, File] : Cases) {
        Project P(Dir + "/U.DRC");
        P.R->SetConstsFromSetting(Setting);
        EXPECT_EQ(P.R->ConstsFileName, Dir + "/" + File) << Setting;
        bool Told = false;
        for (const auto& [T, R] : P.Log.Lines) Told |= T.find("RES__IDS.PAS") != std::string::npos;
        EXPECT_EQ(Told, File != Setting) << Setting;
    }
    // A database that names a path: the status says which file is written.
    Project P(Dir + "/D.DRC");
    P.R->DefaultsInDrc = true;
    P.Settings.ConstFileName = "../../etc/x.pas";
    P.R->Save();
    Project Q(Dir + "/D.DRC");
    ASSERT_TRUE(Q.R->Open());
    EXPECT_EQ(Q.R->ConstsFileName, Dir + "/RES__IDS.PAS");
    EXPECT_NE(std::find(Q.Log.Lines.begin(), Q.Log.Lines.end(),
                        std::make_pair(std::string(" Unit file name refused, writing RES__IDS.PAS"), false)),
              Q.Log.Lines.end());
}
