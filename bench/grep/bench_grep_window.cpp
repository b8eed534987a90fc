// Times one search of a folder tree through the grep window (collection,
// engine scans, hit records and the results tree) and LC_ALL=C grep -rnE
// over the same tree, and prints the ratio. A zero-interval timer records
// how long the event loop went without being served during the search,
// the end of the search included (the hit list of the first file), and the
// process's peak memory.
//
//   bench_grep_window [--files N] [--tree DIR] [--pattern RE] [--rounds N]
//                     [--many N]
// Without --tree it generates N files (default 2000) in a scratch folder;
// --many N searches one file of N "needle" lines instead, the case of a
// file whose hits the list must show all at once.
#include "Grep.h"
#include "ToolEntries.h"
#include "rtl/Ansi.h"
#include "vcl/Dialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>

namespace fs = std::filesystem;

namespace {

class SilentBoxes : public TMessageService {
  public:
    TModalResult Show(const TMessageRequest&) override { return mrOk; }
};

void Generate(const fs::path& root, int files) {
    if (fs::exists(root / ".complete") && std::ifstream(root / ".complete").good()) {
        std::ifstream in(root / ".complete");
        int n = 0;
        in >> n;
        if (n == files) return;
    }
    fs::remove_all(root);
    for (int i = 0; i < files; ++i) {
        // Names appended, not joined to a literal in front: that made GCC 12
        // at -O3 warn of an overlapping copy.
        std::string d = "d", sub = "s";
        d += std::to_string(i / 100);
        sub += std::to_string(i / 10 % 10);
        fs::path dir = root / d / sub;
        fs::create_directories(dir);
        std::ofstream out(dir / ("unit" + std::to_string(i) + ".pas"));
        out << "unit Unit" << i << ";\r\n\r\ninterface\r\n\r\nuses SysUtils, Classes;\r\n\r\n";
        for (int p = 0; p < 12; ++p) {
            out << "procedure Routine" << p << "(const Value: Integer);\r\n";
            out << "var\r\n  Index: Integer;\r\nbegin\r\n  for Index := 0 to Value do\r\n";
            out << "    WriteLn('line ', Index, ' of ', " << p << ");\r\nend;\r\n\r\n";
        }
        out << "end.\r\n";
    }
    std::ofstream(root / ".complete") << files;
}

void GenerateMany(const fs::path& root, int lines) {
    const fs::path file = root / "needles.txt";
    if (fs::exists(file) && fs::file_size(file) == static_cast<uintmax_t>(lines) * 7) return;
    fs::remove_all(root);
    fs::create_directories(root);
    std::ofstream out(file, std::ios::binary);
    for (int i = 0; i < lines; ++i) out << "needle\n";
}

// Processor time (user and system) of the process itself or of its
// waited-for children, in seconds: on a busy machine it varies less than the
// time passed.
double CpuSeconds(int who) {
    rusage u{};
    ::getrusage(who, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

long PeakRssMb() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int files = 2000;
    int many = 0;
    int rounds = 5;  // each side's best round counts: other work on the machine only adds
    std::string tree, pattern = "procedure Routine1[0-9]?";
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        if (a == "--files")
            files = std::atoi(argv[i + 1]);
        else if (a == "--tree")
            tree = argv[i + 1];
        else if (a == "--pattern")
            pattern = argv[i + 1];
        else if (a == "--many")
            many = std::atoi(argv[i + 1]);
        else if (a == "--rounds")
            rounds = std::max(1, std::atoi(argv[i + 1]));
    }
    // A private settings store, so that the run leaves the user's alone.
    const fs::path scratch = fs::temp_directory_path() / "qv_bench_grep";
    fs::create_directories(scratch);
    qputenv("QV_REGISTRY_FILE", QByteArray::fromStdString((scratch / "registry.db").string()));
    QApplication app(argc, argv);
    if (many > 0) {
        tree = (scratch / "many").string();
        GenerateMany(tree, many);
        if (pattern == "procedure Routine1[0-9]?") pattern = "needle";
    } else if (tree.empty()) {
        tree = (scratch / "tree").string();
        Generate(tree, files);
    }
    SilentBoxes boxes;
    SetMessageService(&boxes);

    struct Host : IdeServices {
        bool CloseProject() override { return true; }
        bool OpenProject(const std::string&) override { return true; }
        bool CloseFile(const std::string&) override { return true; }
        bool OpenFile(const std::string&) override { return true; }
        bool CreateModule(const std::string&, void*, void*, TCreateModuleFlags) override { return true; }
        HWND GetParentHandle() override { return nullptr; }
        std::string GetProjectName() override { return {}; }
        int32_t GetUnitCount() override { return 0; }
        std::string GetUnitName(int32_t) override { return {}; }
        std::string GetCurrentFile() override { return {}; }
        bool IsFileOpen(const std::string&) override { return false; }
        IdeModule* GetModule(const std::string&) override { return nullptr; }
        IdeMainMenu* GetMainMenu() override { return nullptr; }
        void ReportException(const std::string&) override {}
    } host;
    ShowGrepWindow(&host);
    TDelphiGrepWin* w = GrepWindow();
    w->lPathname->setEditText(FileNameToQString(tree));
    w->EToken->setEditText(QString::fromStdString(pattern));
    w->EFileSpec->setEditText("*.*");
    w->SubDirs->setChecked(true);
    w->CaseSens->setChecked(true);

    auto runGrep = [&](qint64& bytes) {
        QProcess grep;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("LC_ALL", "C");
        grep.setProcessEnvironment(env);
        // Output goes to a pipe that is drained: GNU grep stops at the first
        // match of each file when its output is /dev/null.
        QElapsedTimer clock;
        clock.start();
        grep.start("grep", {"-rnE", "-e", QString::fromStdString(pattern), QString::fromStdString(tree)});
        bytes = 0;
        while (grep.state() != QProcess::NotRunning || grep.bytesAvailable() > 0) {
            grep.waitForReadyRead(100);
            bytes += grep.readAllStandardOutput().size();
        }
        grep.waitForFinished(-1);
        return static_cast<double>(clock.nsecsElapsed()) / 1e9;
    };
    // The longest stretch without the event loop being served.
    QElapsedTimer gapClock;
    qint64 longestGap = 0;
    QTimer ticker;
    ticker.setInterval(0);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (gapClock.isValid()) longestGap = std::max(longestGap, gapClock.elapsed());
        gapClock.start();
    });
    auto runWindow = [&] {
        gapClock.invalidate();
        ticker.start();
        QElapsedTimer clock;
        clock.start();
        w->SearchButtonClick();
        const double t = static_cast<double>(clock.nsecsElapsed()) / 1e9;
        ticker.stop();
        if (gapClock.isValid()) longestGap = std::max(longestGap, gapClock.elapsed());
        return t;
    };

    // One untimed pass of each fills the file cache; then the best of the rounds.
    qint64 grepBytes = 0;
    runGrep(grepBytes);
    runWindow();
    longestGap = 0;
    double ours = 1e9, theirs = 1e9, oursCpu = 1e9, theirsCpu = 1e9;
    for (int i = 0; i < rounds; ++i) {
        double cpu = CpuSeconds(RUSAGE_SELF);
        ours = std::min(ours, runWindow());
        oursCpu = std::min(oursCpu, CpuSeconds(RUSAGE_SELF) - cpu);
        cpu = CpuSeconds(RUSAGE_CHILDREN);
        theirs = std::min(theirs, runGrep(grepBytes));
        theirsCpu = std::min(theirsCpu, CpuSeconds(RUSAGE_CHILDREN) - cpu);
    }

    std::printf("tree:            %s\n", tree.c_str());
    std::printf("files with hits: %zu\n", w->FileNames().size());
    std::printf("hits:            %zu\n", w->HitList().size());
    std::printf("window search:   %.3f s (tree included; best of %d)\n", ours, rounds);
    std::printf("grep -rnE:       %.3f s (%lld bytes of output; best of %d)\n", theirs,
                static_cast<long long>(grepBytes), rounds);
    std::printf("ratio:           %.2f (target <= 1.00)\n", theirs > 0 ? ours / theirs : 0.0);
    std::printf("processor time:  %.3f s against grep's %.3f s, ratio %.2f (the search's own work, whatever else "
                "runs)\n",
                oursCpu, theirsCpu, theirsCpu > 0 ? oursCpu / theirsCpu : 0.0);
    std::printf("longest pause:   %lld ms in the timed searches (target <= 100)\n", static_cast<long long>(longestGap));
    std::printf("peak memory:     %ld MB (resident, whole process)\n", PeakRssMb());
    // Opening the first file node builds its hit nodes, one per hit.
    if (QTreeWidgetItem* node = w->Tv->topLevelItem(0)) {
        QElapsedTimer clock;
        clock.start();
        w->Tv->expandItem(node);
        QApplication::processEvents();
        std::printf("open first node: %lld ms for %d hit nodes; peak memory then %ld MB\n",
                    static_cast<long long>(clock.elapsed()), node->childCount(), PeakRssMb());
    }
    SetMessageService(nullptr);
    delete w;
    return 0;
}
