// Benchmark of the resource project's files: a project with many strings,
// history entries and full version information is saved, opened and
// compiled to a 32-bit resource file; in the same run windres compiles the
// resource script the project writes for the same content. Prints each time
// and the ratio of our open + compile to windres.
//
// Usage: bench_resources [strings [history]]   (default 4000 200; the
// figure of record is 65535 1000)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "RunTool.h"
#include "rtl/DateTime.h"
#include "Resources.h"

namespace {

struct Prompt : TResPrompt {
    void ShowError(const std::string& T) override { std::fprintf(stderr, "error: %s\n", T.c_str()); }
    TPromptAnswer ConfirmYesNoCancel(const std::string&) override { return TPromptAnswer::Yes; }
};

double Seconds(std::chrono::steady_clock::time_point From) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - From).count();
}

template <class F>
double Best(int Runs, F Fn) {
    double B = 1e9;
    for (int I = 0; I < Runs; ++I) {
        auto T = std::chrono::steady_clock::now();
        Fn();
        B = std::min(B, Seconds(T));
    }
    return B;
}

void Fill(TResources& R, int Strings, int History) {
    for (int I = 1; I <= Strings; ++I) {
        std::string Text = "String number " + std::to_string(I);
        if (I % 7 == 0) Text += "\\twith a tab";
        if (I % 11 == 0) Text += " and \\\"quotes\\\"";
        if (I % 13 == 0) Text += " caf\xE9";
        R.Strings.Insert(uint16_t(I), "STR_" + std::to_string(I), Text);
    }
    TVersionResource& V = R.Version;
    V.Language = 1033;
    V.CharSet = 1252;
    V.FileOs = "VOS__WINDOWS32";
    V.FileType = "VFT_APP";
    for (int I = 1; I <= 4; ++I) {
        V.SetFileVersionPart(I, I);
        V.SetProductVersionPart(I, I + 4);
    }
    V.CompanyName = "Zorv";
    V.FileDescription = "Benchmark project";
    V.InternalName = "BENCH";
    V.LegalCopyright = "(c) 1996 Zorv";
    V.OriginalFilename = "BENCH.EXE";
    V.Comments = "Comments";
    V.LegalTrademarks = "Trademarks";
    V.ProductName = "Bench";
    V.SpecialBuild = "Special";
    V.PrivateBuild = "Private";
    V.SetDate(35300.7);
    for (int I = 0; I < History; ++I)
        R.History.Add(0x01000000u + uint32_t(I), 0x02000000u, 35000.0 + I, "Author " + std::to_string(I % 5),
                      "Entry " + std::to_string(I) + "\r\nsecond line");
}

}  // namespace

int main(int argc, char** argv) {
    int Strings = argc > 1 ? std::atoi(argv[1]) : 4000;
    int History = argc > 2 ? std::atoi(argv[2]) : 200;
    if (Strings < 1 || Strings > 65535 || History < 0) {
        std::fprintf(stderr, "usage: bench_resources [strings 1-65535 [history]]\n");
        return 2;
    }
    std::filesystem::path Dir =
        std::filesystem::temp_directory_path() / ("bench_resources." + std::to_string(getpid()));
    std::filesystem::create_directories(Dir);
    std::string Drc = (Dir / "BENCH.DRC").string();
    TResEditorSettings Settings;
    Prompt P;
    const int Runs = 3;

    TResources Src("US English", 1033, Settings, nullptr, P);
    Src.SetFileNames(Drc);
    Fill(Src, Strings, History);
    double Save = Best(Runs, [&] { Src.Save(); });

    double Open = Best(Runs, [&] {
        TResources R("US English", 1033, Settings, nullptr, P);
        R.SetFileNames(Drc);
        if (!R.Open()) std::exit(1);
    });
    TResources Loaded("US English", 1033, Settings, nullptr, P);
    Loaded.SetFileNames(Drc);
    Loaded.Open();
    double Compile = Best(Runs, [&] { Loaded.Compile(); });
    Loaded.WriteRcFile();

    // windres compiles the same content from the script we write; the names
    // of the strings come from a header beside it.
    {
        std::ofstream Ids(Dir / "ids.h");
        Ids << "#define VOS__WINDOWS32 4\n#define VFT_APP 1\n";
        for (int I = 1; I <= Strings; ++I) Ids << "#define STR_" << I << " " << I << "\n";
        std::ofstream Wrap(Dir / "wrap.rc");
        Wrap << "#include \"ids.h\"\n#include \"BENCH.RC\"\n";
    }
    std::string Out = (Dir / "WINDRES.res").string();
    double Windres = Best(Runs, [&] {
        std::string Said;
        int Rc =
            restest::RunTool({"x86_64-w64-mingw32-windres", "--preprocessor=cpp", "--preprocessor-arg=-xc", "-c",
                              "1252", "-I", Dir.string(), "-J", "rc", "-O", "res", (Dir / "wrap.rc").string(), Out},
                             &Said);
        if (Rc != 0) {
            std::fprintf(stderr, "%swindres failed (%d)\n", Said.c_str(), Rc);
            std::exit(1);
        }
    });

    std::printf("strings %d, history %d, database %ju bytes, R32 %ju bytes, windres res %ju bytes\n", Strings, History,
                uintmax_t(std::filesystem::file_size(Drc)), uintmax_t(std::filesystem::file_size(Loaded.R32FileName)),
                uintmax_t(std::filesystem::file_size(Out)));
    std::printf("save            %9.2f ms\n", Save * 1e3);
    std::printf("open            %9.2f ms\n", Open * 1e3);
    std::printf("compile         %9.2f ms\n", Compile * 1e3);
    std::printf("open + compile  %9.2f ms\n", (Open + Compile) * 1e3);
    std::printf("windres (rc)    %9.2f ms\n", Windres * 1e3);
    std::printf("ratio (open + compile) / windres = %.4f (target <= 0.1)\n", (Open + Compile) / Windres);
    std::filesystem::remove_all(Dir);
    return 0;
}
