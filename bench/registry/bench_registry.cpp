// Benchmark of the settings store under contention. Two, then four processes
// share one fresh store file; each repeats what a window does when it saves
// a setting: open the store on the add-in's key, read one value, write one
// value, close. Every such write is timed. Prints, per number of writers,
// the worst single write, the 99th percentile, the median, and the writes
// that failed (a failed write loses its value).
//
// Usage: bench_registry [writes-per-process]   (default 300)
#include "registry/Registry.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

struct Figures {
    double Worst = 0, P99 = 0, Median = 0;
    long Failed = 0, Writes = 0;
};

// One writer: its times in milliseconds go to `out`, failures counted last.
void Writer(int Id, int Count, int Out) {
    std::vector<double> Ms;
    long Failed = 0;
    for (int I = 0; I < Count; ++I) {
        const auto T = std::chrono::steady_clock::now();
        try {
            TRegIniFile Ini("\\Software\\Zorv\\Quorvane");
            // Appended, not joined to a literal in front: that made GCC 12 at
            // -O3 warn of an overlapping copy.
            std::string Name = "W";
            Name += std::to_string(Id);
            (void)Ini.ReadString("Bench", Name, "");
            Ini.WriteString("Bench", Name, std::to_string(I));
        } catch (const ERegistryError& E) {
            ++Failed;
            std::fprintf(stderr, "writer %d: %s\n", Id, E.what());
        }
        Ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - T).count());
    }
    Ms.push_back(double(Failed));
    const char* P = reinterpret_cast<const char*>(Ms.data());
    size_t Left = Ms.size() * sizeof(double);
    while (Left > 0) {
        ssize_t W = ::write(Out, P, Left);
        if (W <= 0) break;
        P += W;
        Left -= size_t(W);
    }
}

Figures Run(int Writers, int Count, const std::string& Store) {
    std::filesystem::remove(Store);
    std::filesystem::remove(Store + "-wal");
    std::filesystem::remove(Store + "-shm");
    std::filesystem::remove(Store + "-journal");
    ::setenv("QV_REGISTRY_FILE", Store.c_str(), 1);
    TRegIniFile("\\Software\\Zorv\\Quorvane").WriteString("Bench", "Start", "1");
    std::vector<int> Pipes;
    std::vector<pid_t> Pids;
    for (int W = 0; W < Writers; ++W) {
        int Fd[2];
        if (::pipe(Fd) != 0) std::exit(2);
        pid_t Pid = ::fork();
        if (Pid == 0) {
            ::close(Fd[0]);
            Writer(W, Count, Fd[1]);
            ::_exit(0);
        }
        ::close(Fd[1]);
        Pipes.push_back(Fd[0]);
        Pids.push_back(Pid);
    }
    std::vector<double> All;
    Figures F;
    for (int Fd : Pipes) {
        std::vector<double> Ms(size_t(Count) + 1);
        char* P = reinterpret_cast<char*>(Ms.data());
        size_t Left = Ms.size() * sizeof(double);
        while (Left > 0) {
            ssize_t R = ::read(Fd, P, Left);
            if (R <= 0) break;
            P += R;
            Left -= size_t(R);
        }
        ::close(Fd);
        F.Failed += long(Ms.back());
        All.insert(All.end(), Ms.begin(), Ms.end() - 1);
    }
    for (pid_t Pid : Pids) ::waitpid(Pid, nullptr, 0);
    std::sort(All.begin(), All.end());
    F.Writes = long(All.size());
    if (!All.empty()) {
        F.Worst = All.back();
        F.P99 = All[All.size() * 99 / 100];
        F.Median = All[All.size() / 2];
    }
    return F;
}

}  // namespace

int main(int Argc, char** Argv) {
    const int Count = Argc > 1 ? std::max(1, std::atoi(Argv[1])) : 300;
    const std::string Dir = std::filesystem::temp_directory_path() / ("bench_registry." + std::to_string(::getpid()));
    std::filesystem::create_directories(Dir);
    std::printf("%d writes per process\n", Count);
    std::printf("writers  worst ms    p99 ms  median ms  failed/writes\n");
    for (int Writers : {2, 4}) {
        Figures F = Run(Writers, Count, Dir + "/registry.db");
        std::printf("%7d %9.1f %9.1f %10.2f  %ld/%ld\n", Writers, F.Worst, F.P99, F.Median, F.Failed, F.Writes);
    }
    std::filesystem::remove_all(Dir);
    return 0;
}
