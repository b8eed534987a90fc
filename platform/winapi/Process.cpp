// Child processes (see Process.h): posix_spawn plus one reaper thread each.
#include "winapi/Process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>

extern char** environ;

// What the parent and the reaper thread share; the thread's own share
// keeps it alive after the TChildProcess is gone.
struct TChildProcess::State {
    std::atomic<bool> done{false};
    int status = 0;  // written by the reaper before `done` is set
};

namespace {

class SpawnSetup {
  public:
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attr);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
    }
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
};

}  // namespace

void TChildProcess::Reap(pid_t pid, int writeFd, std::shared_ptr<State> state) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    state->status = status;
    state->done.store(true, std::memory_order_release);
    close(writeFd);  // wakes whoever watches the read end
}

TChildProcess::TChildProcess() = default;

TChildProcess::~TChildProcess() { Release(); }

void TChildProcess::Release() {
    if (doneFd_ >= 0) close(doneFd_);
    doneFd_ = -1;
    if (reaper_.joinable()) {
        // A running child keeps its reaper, which holds its own share of
        // the state.
        if (Done())
            reaper_.join();
        else
            reaper_.detach();
    }
    state_.reset();
    pid_ = -1;
}

bool TChildProcess::Start(const std::vector<std::string>& argv) {
    error_.clear();
    if (state_ && !Done()) {
        error_ = "a child is still running";
        return false;
    }
    Release();
    if (argv.empty() || argv[0].empty()) {
        error_ = "no program given";
        return false;
    }
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        error_ = std::strerror(errno);
        return false;
    }

    SpawnSetup setup;
    // Only standard input, output and error pass to the child.
    posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);
    // A clean signal state: nothing blocked, SIGPIPE not ignored.
    sigset_t none, deflt;
    sigemptyset(&none);
    sigemptyset(&deflt);
    sigaddset(&deflt, SIGPIPE);
    posix_spawnattr_setsigmask(&setup.attr, &none);
    posix_spawnattr_setsigdefault(&setup.attr, &deflt);
    posix_spawnattr_setflags(&setup.attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    int rc = posix_spawnp(&pid, args[0], &setup.actions, &setup.attr, args.data(), environ);
    if (rc != 0) {
        error_ = argv[0] + ": " + std::strerror(rc);
        close(fds[0]);
        close(fds[1]);
        return false;
    }

    auto state = std::make_shared<State>();
    try {
        reaper_ = std::thread(Reap, pid, fds[1], state);
    } catch (const std::system_error& e) {
        // Without a reaper nobody would collect the child: stop it now.
        kill(pid, SIGKILL);
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        close(fds[0]);
        close(fds[1]);
        error_ = std::string("cannot watch the child: ") + e.what();
        return false;
    }
    state_ = std::move(state);
    doneFd_ = fds[0];
    pid_ = pid;
    return true;
}

bool TChildProcess::Started() const { return state_ != nullptr; }

bool TChildProcess::Done() const { return state_ && state_->done.load(std::memory_order_acquire); }

int TChildProcess::Wait() {
    if (!state_) return -1;
    if (reaper_.joinable()) reaper_.join();
    return ExitCode();
}

int TChildProcess::ExitCode() const {
    if (!Done()) return -1;
    int st = state_->status;
    if (WIFEXITED(st)) return WEXITSTATUS(st);
    if (WIFSIGNALED(st)) return 128 + WTERMSIG(st);
    return -1;
}

int TChildProcess::DoneFd() const { return doneFd_; }

pid_t TChildProcess::Pid() const { return pid_; }
