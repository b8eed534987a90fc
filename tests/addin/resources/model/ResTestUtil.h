// Shared pieces of the resource-model tests: a fake prompt and status sink,
// a project and a test fixture with a scratch folder, file helpers, a runner for the independent checkers,
// and small readers of the binary resource formats written from their
// published layouts (not from the code under test).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "RunTool.h"
#include "ResHost.h"
#include "Resources.h"
#include "rtl/DateTime.h"
#include "rtl/SysUtils.h"

namespace restest {

struct FakePrompt : TResPrompt {
    std::vector<std::string> Errors;
    std::vector<std::string> Questions;
    TPromptAnswer Answer = TPromptAnswer::Yes;
    void ShowError(const std::string& T) override { Errors.push_back(T); }
    TPromptAnswer ConfirmYesNoCancel(const std::string& T) override {
        Questions.push_back(T);
        return Answer;
    }
};

struct StatusLog {
    std::vector<std::pair<std::string, bool>> Lines;
    TShowStatus Sink() {
        return [this](const std::string& T, bool R) { Lines.emplace_back(T, R); };
    }
};

inline std::string WorkDir(const std::string& Sub) {
    const char* W = std::getenv("QV_TEST_WORK_DIR");
    std::filesystem::path P = std::filesystem::path(W ? W : "/tmp") / Sub;
    std::filesystem::remove_all(P);
    std::filesystem::create_directories(P);
    return P.string();
}

// A project with the fakes above; Drc names its database.
struct Project {
    TResEditorSettings Settings;
    FakePrompt Prompt;
    StatusLog Log;
    std::unique_ptr<TResources> R;
    explicit Project(const std::string& Drc = "", uint16_t Language = 1033) {
        Settings.Language = Language;
        R = std::make_unique<TResources>("US English", Language, Settings, Log.Sink(), Prompt);
        R->SetFileNames(Drc);
    }
};

// A test with a scratch folder of its own (Dir), the clock stopped at
// ClockTime (default 23 August 1996, noon) and English formats; the clock
// runs again afterwards.
class ResFixture : public ::testing::Test {
  protected:
    explicit ResFixture(TDateTime ClockTime = 35300.5) : ClockTime(ClockTime) {}
    void SetUp() override {
        SetClock([T = ClockTime] { return T; });
        FormatSettings() = TFormatSettings::English();
        Dir = WorkDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    void TearDown() override { SetClock(nullptr); }
    TDateTime ClockTime;
    std::string Dir;
};

inline std::vector<uint8_t> ReadBytes(const std::string& Path) {
    std::ifstream F(Path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(F)), std::istreambuf_iterator<char>());
}

inline std::string ReadText(const std::string& Path) {
    std::ifstream F(Path, std::ios::binary);
    std::stringstream S;
    S << F.rdbuf();
    return S.str();
}

inline void WriteBytes(const std::string& Path, const std::vector<uint8_t>& B) {
    std::ofstream F(Path, std::ios::binary | std::ios::trunc);
    F.write(reinterpret_cast<const char*>(B.data()), std::streamsize(B.size()));
}

inline bool Exists(const std::string& Path) { return std::filesystem::exists(Path); }

// Compiles Dir/t.pas (which uses the identifier unit Unit, written in
// Dir) with fpc and runs it; Out gets what it printed. A failing compile or
// run fails the test, fatally.
inline void RunPascal(const std::string& Dir, const std::string& Unit, std::string& Out) {
    std::filesystem::create_directories(Dir + "/out");
    ASSERT_EQ(RunTool({"fpc", "-Mdelphi", "-FE" + Dir + "/out", "-FU" + Dir + "/out", Dir + "/t.pas"}, &Out, Dir), 0)
        << Out << Unit;
    ASSERT_EQ(RunTool({Dir + "/out/t"}, &Out), 0);
}

// Links the .R32 into a PE with binutils; returns the DLL's path.
inline std::string LinkDll(const std::string& R32) {
    std::string Obj = R32 + ".o", Dll = R32 + ".dll", Out;
    EXPECT_EQ(RunTool({"x86_64-w64-mingw32-windres", "-J", "res", "-O", "coff", R32, Obj}, &Out), 0) << Out;
    EXPECT_EQ(RunTool({"x86_64-w64-mingw32-ld", "--dll", "-e", "0", "-o", Dll, Obj}, &Out), 0) << Out;
    return Dll;
}

inline uint16_t W16(const std::vector<uint8_t>& B, size_t I) { return uint16_t(B.at(I) | (B.at(I + 1) << 8)); }
inline uint32_t D32(const std::vector<uint8_t>& B, size_t I) {
    return uint32_t(W16(B, I)) | (uint32_t(W16(B, I + 2)) << 16);
}

// One entry of a 32-bit resource file (ordinal type and name only).
struct Res32Entry {
    size_t Offset;
    uint32_t DataSize, HeaderSize;
    uint16_t Type, Name, MemoryFlags, Language;
    std::vector<uint8_t> Data;
};

// Parses a 32-bit .res file: entries start on DWORD boundaries.
inline std::vector<Res32Entry> ParseRes32(const std::vector<uint8_t>& B) {
    std::vector<Res32Entry> R;
    size_t P = 0;
    while (P + 32 <= B.size()) {
        Res32Entry E{};
        E.Offset = P;
        E.DataSize = D32(B, P);
        E.HeaderSize = D32(B, P + 4);
        EXPECT_EQ(W16(B, P + 8), 0xFFFF);
        E.Type = W16(B, P + 10);
        EXPECT_EQ(W16(B, P + 12), 0xFFFF);
        E.Name = W16(B, P + 14);
        E.MemoryFlags = W16(B, P + 20);
        E.Language = W16(B, P + 22);
        E.Data.assign(B.begin() + long(P + E.HeaderSize), B.begin() + long(P + E.HeaderSize + E.DataSize));
        R.push_back(E);
        P += E.HeaderSize + E.DataSize;
        P = (P + 3) & ~size_t(3);
    }
    EXPECT_EQ(P, B.size());
    return R;
}

// One entry of a 16-bit resource file, read from the published layout:
// type and name each either 0xFF + ordinal word or a NUL-terminated text,
// then the flags word and the 32-bit size; no padding between entries.
struct Res16Entry {
    bool TypeIsName = false, NameIsName = false;
    uint16_t Type = 0, Name = 0;
    std::string TypeText, NameText;
    uint16_t Flags = 0;
    std::vector<uint8_t> Data;
};

inline std::vector<Res16Entry> ParseRes16(const std::vector<uint8_t>& B) {
    std::vector<Res16Entry> R;
    size_t P = 0;
    auto Id = [&](bool& IsName, uint16_t& Ord, std::string& Text) {
        if (B.at(P) == 0xFF) {
            Ord = W16(B, P + 1);
            P += 3;
        } else {
            IsName = true;
            while (B.at(P) != 0) Text += char(B[P++]);
            ++P;
        }
    };
    while (P < B.size()) {
        Res16Entry E;
        Id(E.TypeIsName, E.Type, E.TypeText);
        Id(E.NameIsName, E.Name, E.NameText);
        E.Flags = W16(B, P);
        uint32_t Size = D32(B, P + 2);
        P += 6;
        if (P + Size > B.size()) {
            ADD_FAILURE() << "16-bit entry runs past the end";
            break;
        }
        E.Data.assign(B.begin() + long(P), B.begin() + long(P + Size));
        P += Size;
        R.push_back(E);
    }
    return R;
}

// The sixteen strings of a 16-bit string block (length byte, bytes).
inline std::vector<std::string> StringBlock16(const std::vector<uint8_t>& D) {
    std::vector<std::string> R;
    size_t P = 0;
    for (int I = 0; I < 16; ++I) {
        uint8_t L = D.at(P++);
        R.emplace_back(reinterpret_cast<const char*>(D.data() + P), L);
        P += L;
    }
    EXPECT_EQ(P, D.size());
    return R;
}

// The sixteen strings of a 32-bit string block as UTF-16 units.
inline std::vector<std::u16string> StringBlock32(const std::vector<uint8_t>& D) {
    std::vector<std::u16string> R;
    size_t P = 0;
    for (int I = 0; I < 16; ++I) {
        uint16_t L = W16(D, P);
        P += 2;
        std::u16string S;
        for (uint16_t K = 0; K < L; ++K, P += 2) S += char16_t(W16(D, P));
        R.push_back(S);
    }
    return R;
}

// A version block of the 16-bit form: cbBlock, cbValue, key, value, children.
struct Ver16Node {
    uint16_t Length = 0, ValueLength = 0;
    std::string Key;
    std::vector<uint8_t> Value;
    std::vector<Ver16Node> Children;
};

inline Ver16Node ParseVer16(const std::vector<uint8_t>& B, size_t Start, bool StringValue) {
    Ver16Node N;
    N.Length = W16(B, Start);
    N.ValueLength = W16(B, Start + 2);
    size_t P = Start + 4;
    while (B.at(P) != 0) N.Key += char(B[P++]);
    ++P;
    P = Start + ((P - Start + 3) & ~size_t(3));
    N.Value.assign(B.begin() + long(P), B.begin() + long(P + N.ValueLength));
    P += N.ValueLength;
    P = Start + ((P - Start + 3) & ~size_t(3));
    size_t End = Start + N.Length;
    bool ChildStrings = N.Key == "StringFileInfo" || (StringValue && N.Key.size() == 8);
    while (P < End) {
        Ver16Node C = ParseVer16(B, P, ChildStrings);
        P += (C.Length + 3u) & ~3u;
        N.Children.push_back(C);
    }
    return N;
}

inline std::string DataDir() { return QV_TEST_DATA_DIR; }

}  // namespace restest
