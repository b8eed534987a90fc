// Generates a resource script from N (default 16000, which gives about
// 13,000 resources; the first argument sets N, the second the number of
// rounds) with eight data blobs of 1 MiB, links it into a DLL with llvm-rc, llvm-cvtres and ld, then times
// opening the DLL into the explorer's model and listing every type and item
// with its size against `wrestool -l` on the same file, and prints the
// ratio (target: at most 0.3). It then runs one open-and-list in a process
// of its own (this program with --list FILE) and wrestool once more, and
// prints both processes' peak resident memory (target: ours at most
// wrestool's). Last it opens two resource files of empty entries, one at the
// entry limit and one of 1,000,000 entries, which is refused, and prints
// the time and peak memory of each against the file's size (target: a
// small multiple of it).
#include "ResInfo.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// Runs a program without a shell; its output goes to /dev/null, or its
// standard error to ErrFile when one is named.
int Run(const std::vector<std::string>& argv, const std::string& ErrFile = "") {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, ErrFile.empty() ? "/dev/null" : ErrFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid;
    const int e = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (e != 0) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The peak resident memory of one run of the command, in KiB, as GNU time
// reports it. A child started straight from this process would count this
// process's own memory as its peak; time, a small process, starts it.
long PeakKiB(std::vector<std::string> argv, const std::string& dir) {
    argv.insert(argv.begin(), {"/usr/bin/time", "-f", "%M"});
    const std::string err = dir + "/time.txt";
    if (Run(argv, err) != 0) return -1;
    std::ifstream f(err);
    std::string line, last;
    while (std::getline(f, line))
        if (!line.empty()) last = line;
    return last.empty() ? -1 : std::atol(last.c_str());
}

// Opens the file into the model and lists every type and item.
size_t OpenAndList(const std::string& file, std::string& listing, uint64_t& total, size_t& types) {
    lanterix::TExeImage img(file);
    const lanterix::TResourceList* list = img.ResourceList();
    listing.clear();
    size_t items = 0;
    total = 0;
    types = size_t(list->Count());
    for (int i = 0; i < list->Count(); ++i) {
        const lanterix::TResourceItem* first = list->Items(i);
        listing += list->TypeList[size_t(i)].Name;
        listing += '\n';
        auto add = [&](const lanterix::TResourceItem* it) {
            listing += "  " + it->Name + " " + std::to_string(it->Size) + "\n";
            total += it->Size;
            ++items;
        };
        add(first);
        for (const auto& c : first->Children) add(c.Item);
    }
    return items;
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// A 32-bit resource file of N empty RCDATA entries, 32 bytes each.
void WriteEmptyEntries(const std::string& path, size_t n) {
    std::string file;
    const auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) file.push_back(char(v >> (8 * i)));
    };
    const auto header = [&](uint32_t type) {
        u32(0), u32(32), u32(0xFFFFu | type << 16), u32(0x0001FFFFu), u32(0), u32(0x04090030u), u32(0), u32(0);
    };
    header(0);
    for (size_t i = 0; i < n; ++i) header(10);
    std::ofstream(path, std::ios::binary).write(file.data(), std::streamsize(file.size()));
}

// Opens a resource file into the model; a refusal is an answer too.
bool OpenRes(const std::string& file, std::string& answer) {
    try {
        lanterix::TExeImage img(file);
        size_t items = 0;
        for (int i = 0; i < img.ResourceList()->Count(); ++i)
            items += 1 + img.ResourceList()->Items(i)->Children.size();
        answer = std::to_string(items) + " resources";
        return true;
    } catch (const lanterix::EExeImage& e) {
        answer = std::string("refused: ") + e.what();
        return false;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--list") {
        std::string listing;
        uint64_t total = 0;
        size_t types = 0;
        const size_t items = OpenAndList(argv[2], listing, total, types);
        return items > 0 ? 0 : 1;
    }
    if (argc == 3 && std::string(argv[1]) == "--open") {
        std::string answer;
        OpenRes(argv[2], answer);
        return 0;
    }
    const int n = argc > 1 ? std::atoi(argv[1]) : 16000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 20;
    const std::string dir =
        std::filesystem::temp_directory_path().string() + "/bench_explorer." + std::to_string(getpid());
    std::filesystem::create_directories(dir);

    // A mix of kinds: numbered and named data, string blocks, custom types.
    {
        std::ofstream rc(dir + "/big.rc");
        rc << "STRINGTABLE {\n";
        for (int i = 0; i < n / 4; ++i) rc << "  " << i * 4 << " \"string number " << i << "\"\n";
        rc << "}\n";
        for (int i = 0; i < n / 4; ++i) rc << i + 1 << " RCDATA { \"data " << i << "\", " << i << " }\n";
        for (int i = 0; i < n / 4; ++i) rc << "NAMED_" << i << " RCDATA { \"named " << i << "\" }\n";
        for (int i = 0; i < n / 4; ++i) rc << i + 1 << " TYPE" << (i % 20) << " { \"custom\" }\n";
        // Large data behind the directory, as in a system library.
        for (int i = 0; i < 8; ++i) {
            std::ofstream blob(dir + "/blob" + std::to_string(i) + ".bin", std::ios::binary);
            std::string bytes(1 << 20, char('A' + i));
            blob.write(bytes.data(), std::streamsize(bytes.size()));
            rc << "BLOB" << i << " RCDATA \"" << dir << "/blob" << i << ".bin\"\n";
        }
    }
    const std::string dll = dir + "/big.dll";
    if (Run({"llvm-rc-14", "/fo", dir + "/big.res", "--", dir + "/big.rc"}) != 0 ||
        Run({"llvm-cvtres-14", "/machine:x86", "/out:" + dir + "/big.obj", dir + "/big.res"}) != 0 ||
        Run({"ld", "-m", "i386pe", "--dll", "--entry=0", "-o", dll, dir + "/big.obj"}) != 0) {
        std::fprintf(stderr, "could not build the test DLL (llvm-14 and binutils needed)\n");
        return 1;
    }

    size_t items = 0, types = 0;
    uint64_t total = 0;
    std::string listing;
    // Each side's best round counts, so that a busy machine disturbs the
    // ratio as little as it can; one untimed round warms the file cache.
    double ours = 1e9, theirs = 1e9;
    Run({"wrestool", "-l", dll});
    for (int r = 0; r <= rounds; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        items = OpenAndList(dll, listing, total, types);
        if (r > 0) ours = std::min(ours, Seconds(std::chrono::steady_clock::now() - t0));
    }
    for (int r = 0; r < rounds; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        if (Run({"wrestool", "-l", dll}) != 0) {
            std::fprintf(stderr, "wrestool failed\n");
            return 1;
        }
        theirs = std::min(theirs, Seconds(std::chrono::steady_clock::now() - t0));
    }

    std::printf("explorer open+list: %zu types, %zu resources, %llu bytes, file %llu bytes\n", types, items,
                static_cast<unsigned long long>(total),
                static_cast<unsigned long long>(std::filesystem::file_size(dll)));
    std::printf("ours     %8.3f ms (best of %d rounds)\n", ours * 1000, rounds);
    std::printf("wrestool %8.3f ms (best of %d rounds)\n", theirs * 1000, rounds);
    std::printf("ratio ours/wrestool: %.3f (target <= 0.3)\n", ours / theirs);
    if (!std::filesystem::exists("/usr/bin/time")) {
        std::printf("peak memory: not measured (GNU time is not installed)\n");
        std::filesystem::remove_all(dir);
        return 0;
    }
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const long ourPeak = PeakKiB({self, "--list", dll}, dir);
    const long theirPeak = PeakKiB({"wrestool", "-l", dll}, dir);
    if (ourPeak <= 0 || theirPeak <= 0) {
        std::fprintf(stderr, "the peak-memory runs failed\n");
        std::filesystem::remove_all(dir);
        return 1;
    }
    std::printf("peak memory: ours %ld KiB, wrestool %ld KiB, ratio %.3f (target <= 1)\n", ourPeak, theirPeak,
                double(ourPeak) / double(theirPeak));

    // Resource files of empty entries: the peak of a process that only
    // starts is its base, measured on a file of one entry.
    const std::string tiny = dir + "/tiny.res";
    WriteEmptyEntries(tiny, 1);
    const long base = PeakKiB({self, "--open", tiny}, dir);
    for (size_t n : {resdir::kMaxEntries, size_t(1000000)}) {
        const std::string res = dir + "/empty" + std::to_string(n) + ".res";
        WriteEmptyEntries(res, n);
        std::string answer;
        const auto t0 = std::chrono::steady_clock::now();
        OpenRes(res, answer);
        const double took = Seconds(std::chrono::steady_clock::now() - t0);
        const long peak = PeakKiB({self, "--open", res}, dir);
        const double fileKiB = double(std::filesystem::file_size(res)) / 1024;
        std::printf("resource file of %zu empty entries (%.0f KiB): %s in %.3f ms, peak %ld KiB over a base of %ld "
                    "KiB, %.2f times the file\n",
                    n, fileKiB, answer.c_str(), took * 1000, peak, base, double(peak - base) / fileKiB);
    }
    std::filesystem::remove_all(dir);
    return 0;
}
