// Data files and popup help texts: the option letters and what they become
// in every output, named entries of both binary forms, form files, the
// script's word dump, the older database forms, and the type-256 popup data.
#include <gtest/gtest.h>

#include "ResKindTestUtil.h"
#include "ResData.h"
#include "rtl/DateTime.h"
#include "ResOptions.h"
#include "ResPopup.h"
#include "ResStream.h"

using namespace restest;

namespace {

class Data : public ResFixture {};

// A form file of the host IDE: its own 16-bit header, then the form data.
std::vector<uint8_t> FormFile(const std::string& Name, const std::string& Body) {
    // Builds 0xFF, the type 10 as a word, the name with its zero, the flags 0x1030 and a 32-bit
    // size, low bytes first. For the name "F1" the header is 3 + 3 + 2 + 4 = 12 bytes long.
    std::vector<uint8_t> B = {0xFF, 10, 0};
    B.insert(B.end(), Name.begin(), Name.end());
    B.push_back(0);
    B.insert(B.end(), {0x30, 0x10});
    uint32_t N = uint32_t(Body.size());
    B.insert(B.end(), {uint8_t(N), uint8_t(N >> 8), uint8_t(N >> 16), uint8_t(N >> 24)});
    B.insert(B.end(), Body.begin(), Body.end());
    return B;
}

// Takes the script text from the stream's own bytes, so the lines can be compared without reading
// a file back.
std::string ScriptOf(const TResKind& K, const std::string& Dir) {
    TResStream S(Dir + "/x", TResStream::smCreate);
    K.WriteRcLines(S);
    return std::string(S.Bytes().begin(), S.Bytes().end());
}

}  // namespace

// The cases show the bits: 0x01 is in every value, P adds 0x02, M adds 0x08 and D adds 0x10. So
// PMD is 0x1B. In the memory flags, P adds 0x40, M adds 0x10 and D adds 0x1000 to a base of 0x20,
// which gives 0x1070.
TEST_F(Data, OptionLettersThroughEveryForm) {
    struct {
        std::string Letters;
        uint16_t Flags, Memory;
        std::string Words;
    } Cases[] = {
        {"PMD", 0x001B, 0x1070, "RCDATA PRELOAD DISCARDABLE "},
        {"PM", 0x000B, 0x0070, "RCDATA PRELOAD "},
        {"PFD", 0x0013, 0x1060, "RCDATA PRELOAD FIXED DISCARDABLE "},
        {"PF", 0x0003, 0x0060, "RCDATA PRELOAD FIXED "},
        {"OMD", 0x0019, 0x1030, "RCDATA LOADONCALL DISCARDABLE "},
        {"OM", 0x0009, 0x0030, "RCDATA LOADONCALL "},
        {"OFD", 0x0011, 0x1020, "RCDATA LOADONCALL FIXED DISCARDABLE "},
        {"OF", 0x0001, 0x0020, "RCDATA LOADONCALL FIXED "},
    };
    Project P(Dir + "/O.DRC");
    uint16_t Id = 1;
    for (const auto& C : Cases) {
        uint16_t F = TRcDataResource::LettersToFlags(C.Letters);
        EXPECT_EQ(F, C.Flags) << C.Letters;
        EXPECT_EQ(TRcDataResource::FlagsToMemoryFlags(F), C.Memory) << C.Letters;
        EXPECT_EQ(TRcDataResource::RcOptionWords("RCDATA", F), C.Words) << C.Letters;
        EXPECT_EQ(TRcDataResource::FlagsToLetters(F), C.Letters);
        EXPECT_EQ(TImageResource::FlagsToLetters(TImageResource::LettersToFlags(C.Letters)), C.Letters);
        // Each case goes into both lists under the ids 1 to 8, in table order. Bitmaps with an
        // even id are marked ByName, so that this field is seen to survive the database as well.
        P.R->RcData->Add(Id, "D" + C.Letters, 0, F, "f");
        P.R->Bitmaps->Add(Id, "B" + C.Letters, Id % 2 == 0, F, "f");
        ++Id;
    }
    // The third letter is not looked at; blanks around do not count.
    EXPECT_EQ(LettersToFlags("PMX"), 0x001B);
    // A blank third letter means not discardable, whereas the X above counts as a D.
    EXPECT_EQ(LettersToFlags("OM "), 0x0009);
    // No letters at all give the same value as "OF".
    EXPECT_EQ(LettersToFlags(""), 0x0001);

    // Through the database and back, unchanged.
    P.R->Save();
    // A second project on the same path knows only what Save wrote.
    Project Q(Dir + "/O.DRC");
    ASSERT_TRUE(Q.R->Open());
    size_t I = 0;
    TImageNode* B = Q.R->Bitmaps->First;
    for (TRcDataNode* D = Q.R->RcData->First; D && B; D = D->Next, B = B->Next, ++I) {
        EXPECT_EQ(TRcDataResource::FlagsToLetters(D->Flags), Cases[I].Letters);
        EXPECT_EQ(TImageResource::FlagsToLetters(B->Flags), Cases[I].Letters);
        EXPECT_EQ(B->ByName, I % 2 == 1);
    }
    // The loop ends with the shorter of the two lists; reaching all eight cases shows that neither
    // lost an entry.
    EXPECT_EQ(I, std::size(Cases));
}

// The header is 12 bytes of sizes and type, the name with its zero in 16-bit characters padded to
// four bytes, and 16 closing bytes. "AB" takes 6 bytes padded to 8, so 12 + 8 + 16 = 36; "A" takes
// 4 and needs no padding, so 32.
TEST_F(Data, NamedHeadersOfOddAndEvenNames) {
    struct {
        std::string Name;
        uint32_t HeaderSize;
    } Cases[] = {{"A", 32}, {"AB", 36}, {"FORM1", 40}, {"MAINFORM", 48}, {std::string(300, 'N'), 2 * 255 + 30}};
    for (const auto& C : Cases) {
        TResStream S(Dir + "/x", TResStream::smCreate);
        // H goes from the Begin call to the matching End call, which fills in the data size. End
        // must run before PadToDWord, or the size would be 4 instead of the 3 bytes written.
        int64_t H = BeginNamedRes32(S, 10, C.Name, 0x1030, 1033);
        S.Write("xyz", 3);
        EndRes32Data(S, H);
        S.PadToDWord();
        const std::vector<uint8_t>& B = S.Bytes();
        EXPECT_EQ(D32(B, 4), C.HeaderSize) << C.Name.size();
        EXPECT_EQ(D32(B, 0), 3u);
        size_t L = std::min<size_t>(C.Name.size(), 255);
        // Name, its zero, and two zero bytes only for an even length.
        EXPECT_EQ(W16(B, 12 + 2 * L), 0);
        // Flags and language are found from the end of the header, as their distance from its
        // start depends on the name.
        EXPECT_EQ(W16(B, C.HeaderSize - 12), 0x1030);
        EXPECT_EQ(W16(B, C.HeaderSize - 10), 1033);
        auto E = ParseRes32N(B);
        ASSERT_EQ(E.size(), 1u);
        // A name of 300 characters is cut to 255, and the header size in the table is based on the
        // cut name.
        EXPECT_EQ(E[0].NameText, C.Name.substr(0, 255));
    }
    TResStream S(Dir + "/x", TResStream::smCreate);
    int64_t H = BeginNamedRes16(S, 10, "MAINFORM", 0x1030);
    S.Write("abcde", 5);
    EndNamedRes16(S, H);
    // The 16-bit form has the type and name in single bytes, then flags, a 32-bit size of 5 and
    // the data, with no padding anywhere.
    EXPECT_EQ(S.Bytes(), (std::vector<uint8_t>{0xFF, 10,   0, 'M', 'A', 'I', 'N', 'F', 'O', 'R', 'M', 0,
                                               0x30, 0x10, 5, 0,   0,   0,   'a', 'b', 'c', 'd', 'e'}));
}

// Of six entries only three reach the output: the plain file 1, the form 3 and the big file 5. A
// missing file and the two kinds of broken form are left out without stopping the compile.
TEST_F(Data, BinaryEntriesOfFilesAndForms) {
    Project P(Dir + "/D.DRC");
    P.R->NoVersion = true;
    WriteBytes(Dir + "/five.bin", {1, 2, 3, 4, 5});
    WriteBytes(Dir + "/Main.dfm", FormFile("MAINFORM", "TPF0 body of the form"));
    WriteBytes(Dir + "/notform.dfm", {'T', 'P', 'F', '0'});
    std::vector<uint8_t> Big(40000);
    for (size_t I = 0; I < Big.size(); ++I) Big[I] = uint8_t(I * 7);
    WriteBytes(Dir + "/big.bin", Big);
    TRcDataResource& D = *P.R->RcData;
    D.Add(1, "DATA_FIVE", 0, 0x001B, Dir + "/five.bin");
    D.Add(2, "DATA_MISSING", 1, 0x0019, Dir + "/none.bin");
    D.Add(3, "DATA_FORM", 258, 0x0019, Dir + "/Main.dfm");
    D.Add(4, "DATA_NOTFORM", 258, 0x0019, Dir + "/notform.dfm");
    D.Add(5, "DATA_BIG", 10, 0x0001, Dir + "/big.bin");
    // A form header cut short after the name: no form, written nowhere.
    WriteBytes(Dir + "/cut.dfm", {0xFF, 10, 0, 'C', 'U', 'T', 0, 0x30, 0x10});
    D.Add(6, "DATA_CUT", 258, 0x0019, Dir + "/cut.dfm");
    EXPECT_EQ(D.KindName(258), "DFM File");
    EXPECT_EQ(D.KindName(10), "Unknown");
    std::string Form;
    EXPECT_TRUE(D.ReadFormName(D.FindById(3), Form));
    EXPECT_EQ(Form, "MAINFORM");
    EXPECT_FALSE(D.ReadFormName(D.FindById(4), Form));
    EXPECT_FALSE(D.ReadFormName(D.FindById(2), Form));
    // An entry of kind 0 gives true although its file has no form header. The entries that gave
    // false, 2 and 4, are among those the compile leaves out.
    EXPECT_TRUE(D.ReadFormName(D.FindById(1), Form));
    P.R->Compile();
    auto E = CheckedR32(Dir + "/D.R32");
    // The empty entry and the three that are written, in the order of their ids.
    ASSERT_EQ(E.size(), 4u);
    // Data sizes are the files' own: padding aligns the next entry only.
    EXPECT_EQ(E[1].Type, 10);
    EXPECT_EQ(E[1].Name, 1);
    EXPECT_EQ(E[1].MemoryFlags, 0x1070);
    EXPECT_EQ(E[1].Data, (std::vector<uint8_t>{1, 2, 3, 4, 5}));
    // A form goes out under the name in its own header, not under its id 3 or the name DATA_FORM.
    EXPECT_TRUE(E[2].Named);
    EXPECT_EQ(E[2].NameText, "MAINFORM");
    EXPECT_EQ(E[2].HeaderSize, 48u);
    // The form file's 16-bit header is stripped; only the data after it is copied.
    EXPECT_EQ(E[2].Data, Bytes("TPF0 body of the form"));
    EXPECT_EQ(E[3].Name, 5);
    EXPECT_EQ(E[3].MemoryFlags, 0x0020);
    EXPECT_EQ(E[3].Data, Big);

    P.R->Is32Bit = false;
    P.R->Compile();
    auto E16 = ParseRes16(ReadBytes(Dir + "/D.R16"));
    ASSERT_EQ(E16.size(), 3u);
    EXPECT_EQ(E16[0].Data, (std::vector<uint8_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(E16[0].Flags, 0x1070);
    EXPECT_TRUE(E16[1].NameIsName);
    EXPECT_EQ(E16[1].NameText, "MAINFORM");
    EXPECT_EQ(E16[1].Data, Bytes("TPF0 body of the form"));
    EXPECT_EQ(E16[2].Data, Big);
}

// Outputs larger than the stream keeps in memory go on through the file:
// sizes patched into headers already written, and a form's name read back
// from one, must land right.
TEST_F(Data, OutputsBeyondMemoryStreamThroughTheFile) {
    Project P(Dir + "/L.DRC");
    P.R->NoVersion = true;
    // Shifting by 3 changes the byte only every few positions in a long cycle, and Seed sets the
    // two files apart, so misplaced or exchanged blocks are noticed.
    auto Pattern = [](size_t N, unsigned Seed) {
        std::vector<uint8_t> B(N);
        for (size_t I = 0; I < N; ++I) B[I] = uint8_t((I * 131 + Seed) >> 3);
        return B;
    };
    // A and the form together already exceed SpillSize, so the limit is crossed while the form is
    // being written, and B alone is larger than the limit. The additional 3 and 1 bytes make both
    // lengths odd when Half is even.
    const size_t Half = TResStream::SpillSize / 2;
    const std::vector<uint8_t> A = Pattern(Half + 3, 1), B = Pattern(3 * Half + 1, 2);
    const std::string Body(Half, 'f');
    WriteBytes(Dir + "/a.bin", A);
    WriteBytes(Dir + "/b.bin", B);
    WriteBytes(Dir + "/Big.dfm", FormFile("BIGFORM", Body));
    TRcDataResource& D = *P.R->RcData;
    D.Add(1, "DATA_A", 10, 0x0019, Dir + "/a.bin");
    D.Add(2, "DATA_FORM", 258, 0x0019, Dir + "/Big.dfm");
    D.Add(3, "DATA_B", 10, 0x0019, Dir + "/b.bin");

    P.R->Compile();
    auto E = CheckedR32(Dir + "/L.R32");
    // The empty entry, then the three files in id order.
    ASSERT_EQ(E.size(), 4u);
    EXPECT_EQ(E[1].Data, A);
    EXPECT_EQ(E[2].NameText, "BIGFORM");
    EXPECT_EQ(E[2].Data, Bytes(Body));
    EXPECT_EQ(E[3].Data, B);

    P.R->Is32Bit = false;
    P.R->Compile();
    auto E16 = ParseRes16(ReadBytes(Dir + "/L.R16"));
    ASSERT_EQ(E16.size(), 3u);
    EXPECT_EQ(E16[0].Data, A);
    EXPECT_EQ(E16[1].NameText, "BIGFORM");
    EXPECT_EQ(E16[1].Data, Bytes(Body));
    EXPECT_EQ(E16[2].Data, B);

    // The script's word dumps give the files back, an odd last byte padded.
    P.R->SetRcFileName(Dir + "/L.RC");
    P.R->WriteRcFile();
    std::vector<std::vector<uint8_t>> Dumps;
    bool In = false;
    // Collects one dump per BEGIN block. A word such as "0x0201," is four digits after the prefix,
    // stored low byte first, and gives back 01 02. Lines in a block that do not start with 0x are
    // passed over.
    for (const std::string& L : SplitLines(ReadText(Dir + "/L.RC"))) {
        if (L == "BEGIN") {
            In = true;
            Dumps.emplace_back();
        } else if (L == "END") {
            In = false;
        } else if (In && L.rfind("0x", 0) == 0) {
            unsigned V = unsigned(std::stoul(L.substr(2, 4), nullptr, 16));
            Dumps.back().insert(Dumps.back().end(), {uint8_t(V), uint8_t(V >> 8)});
        }
    }
    ASSERT_EQ(Dumps.size(), 3u);
    // The script can only hold whole words, so the last byte of an odd file comes back with a zero
    // behind it.
    std::vector<uint8_t> APadded = A, BPadded = B;
    APadded.push_back(0);
    BPadded.push_back(0);
    EXPECT_EQ(Dumps[0], APadded);
    EXPECT_EQ(Dumps[2], BPadded);
}

TEST_F(Data, FormNamesOnlyFromWholeFormHeaders) {
    auto Name = [](size_t N) { return std::string(N, 'F'); };
    // Keeps the first N bytes. The header for "F1" has 12 bytes, so 3 + 3 + 5 loses the last byte
    // of the size, and 3 + 3 + 1 stops in the middle of the flags.
    auto Cut = [](std::vector<uint8_t> B, size_t N) {
        B.resize(N);
        return B;
    };
    // The name ends within the first 129 bytes, and flags and size follow it.
    const struct {
        const char* Why;
        std::vector<uint8_t> File;
        bool Form;
        std::string Name;
    } Cases[] = {
        {"form", FormFile("MAINFORM", "TPF0"), true, "MAINFORM"},
        {"header without data", FormFile("F1", ""), true, "F1"},
        {"longest name", FormFile(Name(125), ""), true, Name(125)},
        {"name past byte 129", FormFile(Name(126), "TPF0 and more than enough"), false, ""},
        {"size cut off", Cut(FormFile("F1", "TPF0"), 3 + 3 + 5), false, ""},
        {"flags cut off", Cut(FormFile("F1", ""), 3 + 3 + 1), false, ""},
        {"no zero after the name", {0xFF, 10, 0, 'F'}, false, ""},
        {"type 11", {0xFF, 11, 0, 'F', 0, 0x30, 0x10, 0, 0, 0, 0}, false, ""},
        {"text form", Bytes("object Form1: TForm1"), false, ""},
    };
    // Three bytes before the name and one zero after it leave 129 - 4 = 125 characters for the
    // longest name. A header with a size of zero and no data still counts as whole.
    TRcDataResource D;
    D.Add(1, "FORM", 258, 0x0019, Dir + "/f.dfm");
    for (const auto& C : Cases) {
        // The same path is rewritten for every case, so ReadFormName has to look at the file on
        // each call and may not remember an earlier answer.
        WriteBytes(Dir + "/f.dfm", C.File);
        // The "?" shows that a refusal really clears the name: the expected text is empty, not the
        // value from before.
        std::string Got = "?";
        EXPECT_EQ(D.ReadFormName(D.First, Got), C.Form) << C.Why;
        EXPECT_EQ(Got, C.Name) << C.Why;
    }
}

TEST_F(Data, ScriptLinesDumpWords) {
    Project P(Dir + "/S.DRC");
    // Words are dumped low byte first: 01 02 becomes 0x0201, and the single last byte AB becomes
    // 0x00AB.
    WriteBytes(Dir + "/five.bin", {0x01, 0x02, 0x03, 0x04, 0xAB});
    std::vector<uint8_t> Sixteen(16);
    for (int I = 0; I < 16; ++I) Sixteen[size_t(I)] = uint8_t(I);
    WriteBytes(Dir + "/sixteen.bin", Sixteen);
    WriteBytes(Dir + "/empty.bin", {});
    TRcDataResource& D = *P.R->RcData;
    const std::string Long(40, 'L');
    D.Add(1, "FIVE", 0, 0x0013, Dir + "/five.bin");
    // A missing file still gets its define, but no block among the data files.
    D.Add(2, "MISSING", 0, 0x0019, Dir + "/none.bin");
    D.Add(3, Long, 0, 0x0019, Dir + "/sixteen.bin");
    // The empty file gives BEGIN directly followed by END, without the line of two blanks. The id
    // above 32767 must be printed as a positive number.
    D.Add(40000, "EMPTY", 0, 0x0009, Dir + "/empty.bin");
    // Names are padded to 32 columns before the next word: 4 + 28 for "FIVE". The name of 40
    // letters is longer than the column and is written whole.
    const std::string Pad4(28, ' ');
    std::vector<std::string> Want = {"// Data Defines",
                                     "",
                                     "#define FIVE" + Pad4 + " 1",
                                     "#define MISSING" + std::string(25, ' ') + " 2",
                                     "#define " + Long + " 3",
                                     "#define EMPTY" + std::string(27, ' ') + " 40000",
                                     "",
                                     "// Data Files",
                                     "",
                                     "FIVE" + Pad4 + " RCDATA PRELOAD FIXED DISCARDABLE ",
                                     "BEGIN",
                                     "  ",
                                     "0x0201,",
                                     "0x0403,",
                                     "0x00AB",
                                     "END",
                                     "",
                                     Long + " RCDATA LOADONCALL DISCARDABLE ",
                                     "BEGIN",
                                     "  "};
    for (int I = 0; I < 8; ++I) Want.push_back(Format(I == 7 ? "0x%.4x" : "0x%.4x,", {(2 * I + 1) * 256 + 2 * I}));
    for (std::string L :
         std::initializer_list<std::string>{"END", "", "EMPTY" + std::string(27, ' ') + " RCDATA LOADONCALL ", "BEGIN",
                                            "END", "", "", "// Data Files End", ""})
        Want.push_back(L);
    EXPECT_EQ(SplitLines(ScriptOf(D, Dir)), Want);

    // Without entries nothing is written, not even the headings.
    TRcDataResource Empty;
    EXPECT_EQ(ScriptOf(Empty, Dir), "");
}

TEST_F(Data, OldestSectionFormAndItsFaults) {
    // One record is a length byte, the field number, the mark 0xF6 and a zero, then the payload.
    // For texts the length matches the payload; the id field carries 4 here although two bytes
    // follow.
    auto Rec = [](std::vector<uint8_t>& B, uint8_t Len, uint8_t Field, const std::string& Payload) {
        B.insert(B.end(), {Len, Field, 0xF6, 0});
        B.insert(B.end(), Payload.begin(), Payload.end());
    };
    std::vector<uint8_t> B;
    // Fields 1 to 4 are id, name, file name and option letters. The letters complete an entry, so
    // the second round, which brings only an id and letters, makes an entry of its own.
    Rec(B, 4, 1, std::string("\x05\x00", 2));
    Rec(B, 4, 2, "NAME");
    Rec(B, 5, 3, "a.bin");
    Rec(B, 3, 4, "PMD");
    Rec(B, 4, 1, std::string("\x02\x00", 2));  // out of order: lands in order
    Rec(B, 2, 4, "OF");
    B.insert(B.end(), {0xFF, 0xF6, 0, 0});
    TRcDataResource D;
    TResStream S(B);
    // The section mark is handed over separately, as the stream begins right behind it. Reading
    // must use up everything, including the end mark.
    D.ReadSection(0xF600, S);
    EXPECT_EQ(S.Remaining(), 0);
    ASSERT_EQ(D.Count, 2);
    EXPECT_EQ(D.First->Id, 2);
    EXPECT_EQ(D.First->Name, "NAME");  // fields a round lacks keep the value before
    EXPECT_EQ(D.First->Flags, 0x0001);
    // This form has no field for the kind, and the entries get 10.
    EXPECT_EQ(D.Last->Kind, 10);
    EXPECT_EQ(D.Last->Flags, 0x001B);
    EXPECT_EQ(D.Last->FileName, "a.bin");

    // An unknown field, or the end of the bytes, stops with a format error.
    std::vector<uint8_t> Bad;
    Rec(Bad, 4, 9, "zzzz");
    Bad.insert(Bad.end(), {0xFF, 0xF6, 0, 0});
    TRcDataResource D2;
    TResStream S2(Bad);
    EXPECT_THROW(D2.ReadSection(0xF600, S2), EResFormat);
    // Ten bytes are the whole id record of 6 bytes and the 4 leading bytes of the name record, so
    // the reader runs out where "NAME" should begin.
    std::vector<uint8_t> Cut(B.begin(), B.begin() + 10);
    TResStream S3(Cut);
    EXPECT_THROW(D2.ReadSection(0xF600, S3), EResFormat);
}

// The data is the width as four decimal digits, then the text and a zero. Width 7 becomes "0007",
// and an empty text still has its zero, which makes 5 bytes. Four digits are also why 9999 is the
// widest value.
TEST_F(Data, PopupDataInBothForms) {
    Project P(Dir + "/P.DRC");
    P.R->NoVersion = true;
    TPopUpResource& U = *P.R->PopUp;
    U.Add(40, 300, "Hello");
    U.Add(41, 7, "");
    U.Add(42, 12000, "wide");  // stored as the widest that fits
    EXPECT_EQ(U.Last->Width, 9999);
    P.R->Compile();
    auto E = CheckedR32(Dir + "/P.R32");
    ASSERT_EQ(E.size(), 4u);
    // The lengths are given so that the closing zero becomes part of the expected data.
    const std::string Want[] = {std::string("0300Hello\0", 10), std::string("0007\0", 5), std::string("9999wide\0", 9)};
    for (size_t I = 0; I < 3; ++I) {
        EXPECT_EQ(E[I + 1].Type, 256);
        EXPECT_EQ(E[I + 1].Name, 40 + I);
        EXPECT_EQ(E[I + 1].MemoryFlags, 0x0030);
        EXPECT_EQ(E[I + 1].Language, 0);
        EXPECT_EQ(E[I + 1].Data, Bytes(Want[I]));
    }
    // Two zero bytes after the first entry's ten. The header's size counts the
    // data only: the padding belongs to no resource, as the format's own
    // readers take it (a size of 12 would give the popup two bytes more).
    EXPECT_EQ(E[1].DataSize, 10u);
    // The next entry starts 32 bytes of header, 10 of data and 2 of padding further on.
    EXPECT_EQ(E[2].Offset, E[1].Offset + 32 + 12);
    std::string Out;
    ASSERT_EQ(RunTool({"llvm-readobj-14", Dir + "/P.R32"}, &Out), 0) << Out;
    // The dump spells out 0300Hello and the zero, so an independent reader also sees ten bytes
    // without padding.
    EXPECT_NE(Out.find("Data size: 10\nData:: (30 33 30 30 48 65 6C 6C 6F 00)\n"), std::string::npos) << Out;

    P.R->Is32Bit = false;
    P.R->Compile();
    auto E16 = ParseRes16(ReadBytes(Dir + "/P.R16"));
    ASSERT_EQ(E16.size(), 3u);
    for (size_t I = 0; I < 3; ++I) {
        EXPECT_EQ(E16[I].Type, 256);
        EXPECT_EQ(E16[I].Name, 40 + I);
        EXPECT_EQ(E16[I].Flags, 0x3010);
        EXPECT_EQ(E16[I].Data, Bytes(Want[I]));
    }
}

TEST_F(Data, PopupListAndOlderForm) {
    TPopUpResource U;
    U.Add(10, 100, "a");
    U.Add(20, 200, "b");
    // True whenever the old id exists, even when the move is refused.
    EXPECT_TRUE(U.Update(10, 20, 1, "x"));
    EXPECT_EQ(U.First->Text, "a");
    EXPECT_TRUE(U.Update(10, 10, 150, "c"));
    EXPECT_EQ(U.First->Width, 150);
    // The new id 30 is free. The entry also moves behind 20, because the list stays sorted by id.
    EXPECT_TRUE(U.Update(10, 30, 150, "c"));
    EXPECT_EQ(U.Last->Id, 30);
    EXPECT_FALSE(U.Update(99, 98, 0, ""));

    // The older section: 32-bit ids and widths.
    std::vector<uint8_t> B = {2, 0, 0, 0};
    // Both large values lose their upper half: id 0x10007 is read as 7 and width 0x10010 as 16. Id
    // 3 comes second in the bytes but first in the list.
    for (auto [Id, W, T] : {std::tuple<uint32_t, uint32_t, std::string>{0x10007, 250, "seven"}, {3, 0x10010, ""}}) {
        for (uint32_t V : {Id, W, uint32_t(T.size())})
            B.insert(B.end(), {uint8_t(V), uint8_t(V >> 8), uint8_t(V >> 16), uint8_t(V >> 24)});
        B.insert(B.end(), T.begin(), T.end());
    }
    B.insert(B.end(), {0xFF, 0xF8, 0, 0});
    Project P(Dir + "/O.DRC");
    TResStream S(B);
    P.R->PopUp->ReadSection(0xF800, S);
    ASSERT_EQ(P.R->PopUp->Count, 2);
    EXPECT_EQ(P.R->PopUp->First->Id, 3);
    EXPECT_EQ(P.R->PopUp->First->Width, 16);
    EXPECT_EQ(P.R->PopUp->Last->Id, 7);
    EXPECT_EQ(P.R->PopUp->Last->Text, "seven");
    // Saved in the current form, and read back the same.
    P.R->Save();
    std::vector<uint8_t> Saved = ReadBytes(Dir + "/O.DRC");
    bool Current = false;
    // The mark can stand at any offset because texts of any length come before it, so every
    // position is tried and not just multiples of four.
    for (size_t I = 0; I + 4 <= Saved.size(); ++I) Current |= D32(Saved, I) == 0xF850;
    EXPECT_TRUE(Current);
    Project Q(Dir + "/O.DRC");
    ASSERT_TRUE(Q.R->Open());
    // The reopened project has both popups with the values as reduced by the first reading.
    ASSERT_EQ(Q.R->PopUp->Count, 2);
    EXPECT_EQ(Q.R->PopUp->Last->Width, 250);
    EXPECT_EQ(Q.R->PopUp->Last->Text, "seven");
}
