// Times how fast the debug window logs what qvdbgsend processes send it:
// one sender with all lines on its standard input, then many senders at
// once sharing the same number of lines. Each message stays one stamped
// line and each sender still waits until its line is logged; the count of
// lines in the log is checked, so a lost line cannot pass for speed.
//
//   bench_debugwin [--lines N] [--senders N] [--rounds N]
// There is no peer program for this channel: the figure is compared with
// the target of 5,000 lines per second from one sender. The window's own
// handler, fed in a loop, shows what the channel adds. Last, one line sent
// while four other debug windows are stopped (SIGSTOP), against the target
// of 2 seconds for the whole send.
#include "DbWin.h"
#include "vcl/LogEditor.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

QByteArray Lines(int sender, int count) {
    QByteArray input;
    for (int i = 0; i < count; ++i)
        input += "sender " + QByteArray::number(sender) + " line " + QByteArray::number(i) + " of the benchmark\n";
    return input;
}

// Runs Senders qvdbgsend processes that share Total lines; returns the
// seconds until all have exited, or a negative value when one failed.
double Run(TDbWinScrn* w, int senders, int total) {
    const int before = w->DbgText->LineCount();
    std::vector<std::unique_ptr<QProcess>> procs;
    std::vector<QByteArray> inputs;
    for (int s = 0; s < senders; ++s) inputs.push_back(Lines(s, total / senders + (s < total % senders ? 1 : 0)));
    // The event loop waits as the window's would, so that the time is the
    // window's and the senders', not a polling loop's.
    QEventLoop loop;
    int finished = 0;
    QElapsedTimer clock;
    clock.start();
    for (int s = 0; s < senders; ++s) {
        procs.push_back(std::make_unique<QProcess>());
        QObject::connect(procs.back().get(), &QProcess::finished, [&] {
            if (++finished == senders) loop.quit();
        });
        procs.back()->start(QVDBGSEND, QStringList());
        procs.back()->write(inputs[s]);
        procs.back()->closeWriteChannel();
    }
    bool failed = false;
    if (finished < senders) loop.exec();
    const double t = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    for (auto& p : procs)
        if (p->exitStatus() != QProcess::NormalExit || p->exitCode() != 0) failed = true;
    const int logged = w->DbgText->LineCount() - (before > 1 ? before : 0);
    if (failed || logged < total) {
        std::printf("  (%d of %d lines logged%s)\n", logged, total, failed ? ", a sender failed" : "");
        return -1;
    }
    return t;
}

// Another debug window in a process of its own (this program again, with
// QV_BENCH_OTHER_WINDOW set), stopped once it is on screen.
pid_t StartStoppedWindow() {
    int ready[2];
    if (::pipe(ready) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(ready[1], 1);
        ::setenv("QV_BENCH_OTHER_WINDOW", "1", 1);
        ::execl("/proc/self/exe", "bench_debugwin", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(ready[1]);
    char c = 0;
    const bool up = ::read(ready[0], &c, 1) == 1;
    ::close(ready[0]);
    int status = 0;
    if (!up || ::kill(pid, SIGSTOP) != 0 || ::waitpid(pid, &status, WUNTRACED) != pid) return -1;
    return pid;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsSet("QV_BENCH_OTHER_WINDOW")) {
        QApplication app(argc, argv);
        auto* other = new TDbWinScrn(nullptr);
        other->show();
        QApplication::processEvents();
        (void)!::write(1, "r", 1);
        return app.exec();
    }
    int lines = 10000, senders = 64, rounds = 3;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--lines")
            lines = std::max(1, std::atoi(argv[i + 1]));
        else if (a == "--senders")
            senders = std::max(1, std::atoi(argv[i + 1]));
        else if (a == "--rounds")
            rounds = std::max(1, std::atoi(argv[i + 1]));
    }
    // A private run-time folder, so that no other debug window takes the lines.
    const fs::path scratch = fs::temp_directory_path() / ("qv_bench_debugwin." + std::to_string(::getpid()));
    fs::create_directories(scratch);
    fs::permissions(scratch, fs::perms::owner_all);
    qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(scratch.string()));
    QApplication app(argc, argv);
    auto* w = new TDbWinScrn(nullptr);
    w->show();

    auto best = [&](int n) {
        double t = 1e9;
        for (int r = 0; r < rounds; ++r) {
            w->ClearClick();
            const double one = Run(w, n, lines);
            if (one < 0) return -1.0;
            t = std::min(t, one);
        }
        return t;
    };
    // The window alone: the handler fed in a loop, without the channel.
    double direct = 1e9;
    for (int r = 0; r < rounds; ++r) {
        w->ClearClick();
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < lines; ++i) w->CopyDataReceived("sender 0 line 1 of the benchmark");
        direct = std::min(direct, static_cast<double>(clock.nsecsElapsed()) / 1e9);
    }
    const double one = best(1);
    const double many = best(senders);
    auto rate = [&](double t) { return t > 0 ? lines / t : 0.0; };
    std::printf("lines per run:      %d (best of %d)\n", lines, rounds);
    std::printf("window alone:       %.3f s, %.0f lines/s (no channel)\n", direct, rate(direct));
    std::printf("1 sender:           %.3f s, %.0f lines/s\n", one, rate(one));
    std::printf("%-3d senders:        %.3f s, %.0f lines/s\n", senders, many, rate(many));
    std::printf("ratio to target:    %.2f (1 sender / 5,000 lines/s; target >= 1.00)\n", rate(one) / 5000.0);

    std::vector<pid_t> stopped;
    for (int i = 0; i < 4; ++i) stopped.push_back(StartStoppedWindow());
    double beside = 1e9;
    for (int r = 0; r < rounds; ++r) {
        const double t = Run(w, 1, 1);
        if (t > 0) beside = std::min(beside, t);
    }
    const bool allStopped = std::find(stopped.begin(), stopped.end(), -1) == stopped.end();
    std::printf("beside 4 stopped:   %.3f s for one line%s\n", beside, allStopped ? "" : " (a window did not start)");
    std::printf("ratio to target:    %.1f (2 s / that time; target >= 1.0)\n", 2.0 / beside);
    for (pid_t pid : stopped) {
        if (pid < 0) continue;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    delete w;
    fs::remove_all(scratch);
    return one < 0 || many < 0 || beside >= 1e9 ? 1 : 0;
}
