// The resource stream's helpers that later kinds build on (padding, wide
// text, appended files, form-file headers) and the lookup of files named in
// a database written on Windows.
#include <gtest/gtest.h>

#include "ResTestUtil.h"
#include "ResPaths.h"
#include "ResStream.h"

using namespace restest;

TEST(ResStream, PaddingAndWideText) {
    TResStream S("/x/unused", TResStream::smCreate);
    S.WriteByte(1);
    EXPECT_EQ(S.PadToDWord(), 3);
    EXPECT_EQ(S.PadToDWord(), 0);
    S.WriteWord(7);
    EXPECT_EQ(S.PadWordToDWord(), 2);
    EXPECT_EQ(S.PadWordToDWord(), 0);
    EXPECT_EQ(S.WriteWide("A\xE9\x80"), 6);
    EXPECT_EQ(W16(S.Bytes(), 8), 0x41);
    EXPECT_EQ(W16(S.Bytes(), 10), 0xE9);
    EXPECT_EQ(W16(S.Bytes(), 12), 0x20AC);
    EXPECT_EQ(S.WriteWide(std::string(300, 'x')), 510);
}

TEST(ResStream, ReadsAreBounded) {
    TResStream S(std::vector<uint8_t>{5, 0, 0, 0, 'a', 'b'});
    EXPECT_THROW(S.ReadString(), EResFormat);
    TResStream T(std::vector<uint8_t>{2, 0, 0, 0, 'a', 'b', 1});
    EXPECT_EQ(T.ReadString(), "ab");
    EXPECT_EQ(T.ReadByte(), 1);
    EXPECT_THROW(T.ReadByte(), EResFormat);
    EXPECT_THROW(T.ReadShortString(1), EResFormat);
    EXPECT_THROW(T.SetPosition(8), EResFormat);
}

TEST(ResStream, AppendFileCopiesInChunksAndSkipsFormHeaders) {
    std::string Dir = WorkDir("append");
    std::vector<uint8_t> Big(40000);
    for (size_t I = 0; I < Big.size(); ++I) Big[I] = uint8_t(I * 7);
    WriteBytes(Dir + "/big.bin", Big);
    TResStream S(Dir + "/out", TResStream::smCreate);
    EXPECT_EQ(S.AppendFile(Dir + "/big.bin", 10), 40000);
    EXPECT_EQ(S.Bytes(), Big);
    EXPECT_EQ(S.AppendFile(Dir + "/missing.bin", 10), 0);
    EXPECT_EQ(S.Size(), 40000);

    // A 16-bit form file named FORM1: 0xFF, type, "FORM1\0", flags, size.
    std::vector<uint8_t> Form = {0xFF, 0x0A, 0x00, 'F', 'O', 'R', 'M', '1', 0,  0x30,
                                 0x10, 4,    0,    0,   0,   'T', 'P', 'F', '0'};
    WriteBytes(Dir + "/form.dfm", Form);
    TResStream F(Dir + "/out2", TResStream::smCreate);
    EXPECT_EQ(F.AppendFile(Dir + "/form.dfm", 258), 4);
    EXPECT_EQ(F.Bytes(), (std::vector<uint8_t>{'T', 'P', 'F', '0'}));
    // A form file cut inside its header adds nothing.
    WriteBytes(Dir + "/cut.dfm", {0xFF, 0x0A, 0x00, 'F', 'O'});
    EXPECT_EQ(F.AppendFile(Dir + "/cut.dfm", 258), 0);
}

// Stored paths against a fixture: the database in App/, a Shared/ folder
// beside it, and files that merely share a name elsewhere.
TEST(ResPaths, StoredPathsAreLookedUpWithoutDroppingFolders) {
    std::string Dir = WorkDir("paths");
    std::filesystem::create_directories(Dir + "/App/Images");
    std::filesystem::create_directories(Dir + "/App/Work/App/Images");
    std::filesystem::create_directories(Dir + "/Shared");
    WriteBytes(Dir + "/App/Images/Logo.bmp", {'B', 'M'});
    WriteBytes(Dir + "/App/Work/App/Images/Logo.bmp", {'B', 'M'});
    WriteBytes(Dir + "/App/plain.ico", {0});
    WriteBytes(Dir + "/Shared/Common.cur", {0});
    std::string App = Dir + "/App";
    std::string Drc = App + "/APP.DRC";
    struct Case {
        std::string Stored, Found;
    } Cases[] = {
        // As written.
        {App + "/plain.ico", App + "/plain.ico"},
        // Linux absolute, missing: missing, though a file of its name lies
        // beside the database.
        {"/nonexistent/zzz/plain.ico", ""},
        {Dir + "/Other/plain.ico", ""},
        {Dir + "/app/plain.ico", ""},
        // Linux relative, below the database's folder, any case.
        {"images/logo.bmp", App + "/Images/Logo.bmp"},
        {"PLAIN.ICO", App + "/plain.ico"},
        {"../shared/COMMON.CUR", Dir + "/Shared/Common.cur"},
        {"Other/plain.ico", ""},
        // Windows relative.
        {"IMAGES\\LOGO.BMP", App + "/Images/Logo.bmp"},
        {"..\\Shared\\common.cur", Dir + "/Shared/Common.cur"},
        {"Other\\plain.ico", ""},
        // Windows absolute: every folder after the drive, below the
        // database's folder; none is dropped.
        {"C:\\Work\\App\\Images\\Logo.BMP", App + "/Work/App/Images/Logo.bmp"},
        {"c:\\images\\logo.bmp", App + "/Images/Logo.bmp"},
        {"\\Images\\Logo.bmp", App + "/Images/Logo.bmp"},
        {"C:\\Work\\PLAIN.ICO", ""},
        {"D:\\Other\\Images\\Logo.bmp", ""},
        {"C:plain.ico", App + "/plain.ico"},
        {"", ""},
    };
    // The same file, whatever ".." the path found keeps.
    auto Same = [](const std::string& P) { return P.empty() ? P : std::filesystem::weakly_canonical(P).string(); };
    for (const auto& C : Cases) EXPECT_EQ(Same(ResolveStoredPath(C.Stored, Drc)), Same(C.Found)) << C.Stored;
}

TEST(ResPaths, BareFileNames) {
    for (std::string Ok : {"RES__IDS.PAS", "my ids.pas", "a.b.c"}) EXPECT_TRUE(IsBareFileName(Ok)) << Ok;
    for (std::string Bad : {"", ".", "..", "../x.pas", "/abs.pas", "dir\\x.pas", "C:x.pas", "a\nb"})
        EXPECT_FALSE(IsBareFileName(Bad)) << Bad;
}
