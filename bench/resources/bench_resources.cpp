// Benchmark of the resource project's files: a project with many strings,
// history entries and full version information is saved, opened and
// compiled to a 32-bit resource file; in the same run windres compiles the
// resource script the project writes for the same content. Prints each time
// and the ratio of our open + compile to windres.
//
// Then two crafted databases whose records come out of id order: the
// strings 1..65535 followed by 100,000 more records of id 65535, and 65,535
// ids in alternating order (low, high, low, ...). Each is opened beside a
// plain database of the same size (ids ascending, names padded to the same
// bytes), and the ratio of the two opens is printed: a reader that walks its
// list for every record shows there as a ratio in the hundreds.
//
// Last, in a child process of its own, five data entries naming one file of
// data-MB megabytes are compiled and written as a script; the child's peak
// memory is printed beside the sizes of the outputs, whose sum an output
// built whole in memory would add to it.
//
// Usage: bench_resources [strings [history [data-MB]]]   (default 4000 200
// 8; the figure of record is 65535 1000 8)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <algorithm>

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

// A database of the current layout holding one string section with the
// given ids; each record's name is padded by Pad[i] bytes.
void WriteStringsDb(const std::string& Path, const std::vector<uint16_t>& Ids, const std::vector<size_t>& Pad) {
    std::string B = "@#(20)";
    auto U32 = [&](uint32_t V) {
        for (int I = 0; I < 4; ++I) B += char(V >> (8 * I));
    };
    auto U16 = [&](uint16_t V) {
        B += char(V);
        B += char(V >> 8);
    };
    auto Counted = [&](const std::string& T) {
        U32(uint32_t(T.size()));
        B += T;
    };
    double When = 35300.5;
    char D[8];
    std::memcpy(D, &When, 8);
    B.append(D, 8);
    B.append(16, '\0');
    U32(0xF150);
    U32(uint32_t(Ids.size()));
    for (size_t I = 0; I < Ids.size(); ++I) {
        U16(Ids[I]);
        Counted("STR_" + std::to_string(Ids[I]) + std::string(Pad[I], '_'));
        Counted("Text " + std::to_string(Ids[I]));
    }
    U32(0xF1FF);
    U32(0xFFFF0000u);
    U32(0xFFFFFFFFu);
    std::ofstream(Path, std::ios::binary) << B;
}

size_t RecordBytes(uint16_t Id) { return 2 + 4 + 4 + std::to_string(Id).size() + 4 + 5 + std::to_string(Id).size(); }

// Opens the crafted database and a plain one of the same size; prints both
// and their ratio.
void CraftedCase(const char* Name, const std::filesystem::path& Dir, const std::vector<uint16_t>& Ids,
                 const TResEditorSettings& Settings, Prompt& P) {
    std::string Crafted = (Dir / "CRAFTED.DRC").string(), Plain = (Dir / "PLAIN.DRC").string();
    WriteStringsDb(Crafted, Ids, std::vector<size_t>(Ids.size(), 0));
    // The plain file: the distinct ids ascending, the bytes of the crafted
    // file's other records spread over their names.
    std::vector<uint16_t> Sorted(Ids);
    std::sort(Sorted.begin(), Sorted.end());
    Sorted.erase(std::unique(Sorted.begin(), Sorted.end()), Sorted.end());
    size_t Want = 0, Have = 0;
    for (uint16_t Id : Ids) Want += RecordBytes(Id);
    for (uint16_t Id : Sorted) Have += RecordBytes(Id);
    std::vector<size_t> Pad(Sorted.size(), (Want - Have) / Sorted.size());
    Pad.back() += (Want - Have) % Sorted.size();
    WriteStringsDb(Plain, Sorted, Pad);
    TResEditorSettings S = Settings;
    int32_t Count = 0;
    auto OpenOf = [&](const std::string& Path) {
        return Best(3, [&] {
            TResources R("US English", 1033, S, nullptr, P);
            R.SetFileNames(Path);
            if (!R.Open()) std::exit(1);
            Count = R.Strings.Count;
        });
    };
    double C = OpenOf(Crafted);
    int32_t CraftedCount = Count;
    double Q = OpenOf(Plain);
    std::printf("%s: %zu records, %jd bytes, %d strings kept\n", Name, Ids.size(),
                intmax_t(std::filesystem::file_size(Crafted)), CraftedCount);
    std::printf("  open crafted  %9.2f ms\n", C * 1e3);
    std::printf("  open plain    %9.2f ms  (%jd bytes, %d strings)\n", Q * 1e3,
                intmax_t(std::filesystem::file_size(Plain)), Count);
    std::printf("  ratio crafted / plain = %.2f\n", C / Q);
}

// Five data entries naming one file of Mb megabytes, compiled to the 32-bit
// form and written as a script in a child process; prints its peak memory.
void OutputsCase(const std::filesystem::path& Dir, int Mb, const TResEditorSettings& Settings, Prompt& P) {
    std::string Data = (Dir / "data.bin").string();
    {
        std::ofstream F(Data, std::ios::binary);
        std::string Block(1 << 20, '\0');
        for (size_t I = 0; I < Block.size(); ++I) Block[I] = char(I * 131 >> 3);
        for (int I = 0; I < Mb; ++I) F << Block;
    }
    std::fflush(stdout);
    pid_t Child = fork();
    if (Child == 0) {
        TResEditorSettings S = Settings;
        TResources R("US English", 1033, S, nullptr, P);
        R.SetFileNames((Dir / "DATA.DRC").string());
        R.NoVersion = true;
        for (uint16_t I = 1; I <= 5; ++I) R.RcData->Add(I, "DATA_" + std::to_string(I), 10, 0x0019, Data);
        auto T = std::chrono::steady_clock::now();
        R.Compile();
        R.WriteRcFile();
        double Took = Seconds(T);
        rusage U{};
        getrusage(RUSAGE_SELF, &U);
        std::printf("outputs: 5 data entries of a %d MB file: R32 %ju bytes, script %ju bytes, %.2f s\n", Mb,
                    uintmax_t(std::filesystem::file_size(R.R32FileName)),
                    uintmax_t(std::filesystem::file_size(R.RcFileName)), Took);
        std::printf("  peak memory of compile + script: %.1f MB\n", double(U.ru_maxrss) / 1024);
        std::fflush(stdout);
        _exit(0);
    }
    int Status = 0;
    waitpid(Child, &Status, 0);
}

}  // namespace

int main(int argc, char** argv) {
    int Strings = argc > 1 ? std::atoi(argv[1]) : 4000;
    int History = argc > 2 ? std::atoi(argv[2]) : 200;
    int DataMb = argc > 3 ? std::atoi(argv[3]) : 8;
    if (Strings < 1 || Strings > 65535 || History < 0 || DataMb < 1) {
        std::fprintf(stderr, "usage: bench_resources [strings 1-65535 [history [data-MB]]]\n");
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

    std::vector<uint16_t> Ids;
    for (unsigned I = 1; I <= 65535; ++I) Ids.push_back(uint16_t(I));
    Ids.insert(Ids.end(), 100000, 65535);
    CraftedCase("65,535 strings + 100,000 duplicates of id 65535", Dir, Ids, Settings, P);
    Ids.clear();
    for (unsigned I = 0; Ids.size() < 65535; ++I) {
        Ids.push_back(uint16_t(I));
        if (Ids.size() < 65535) Ids.push_back(uint16_t(65535 - I));
    }
    CraftedCase("65,535 unique ids in alternating order", Dir, Ids, Settings, P);
    OutputsCase(Dir, DataMb, Settings, P);
    std::filesystem::remove_all(Dir);
    return 0;
}
