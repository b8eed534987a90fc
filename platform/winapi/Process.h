// Child processes: started from an argument list, never through a shell, so
// a program path or an argument with blanks or quotes stays one word.
//
// Each started child is reaped by a small thread of its own that blocks in
// waitpid, so nothing polls, and the child is reaped even when its
// TChildProcess goes away first. The end of the child is also signalled on a
// file descriptor, which an event loop can watch (QSocketNotifier) to wait
// while its events keep flowing.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

class TChildProcess {
  public:
    TChildProcess();
    // A child still running is left to run; its reaper thread stays behind
    // to collect it.
    ~TChildProcess();
    TChildProcess(const TChildProcess&) = delete;
    TChildProcess& operator=(const TChildProcess&) = delete;

    // Starts argv[0] with the arguments argv (argv[0] is searched in PATH
    // when it holds no slash). The child gets standard input, output and
    // error, the environment and the current folder; no other descriptor.
    // False, with Error() telling why, when nothing was started (also for
    // an empty list or an empty program name, or when a child is running).
    bool Start(const std::vector<std::string>& argv);

    bool Started() const;
    // True once the started child has ended and was reaped; never blocks.
    bool Done() const;
    // Blocks until the child ends; returns ExitCode(). -1 when not started.
    int Wait();
    // The exit code of an ended child, or 128 + the signal that ended it.
    int ExitCode() const;
    // Readable (end of file) once the child has ended; -1 when not started.
    int DoneFd() const;
    pid_t Pid() const;
    const std::string& Error() const { return error_; }

  private:
    struct State;
    static void Reap(pid_t pid, int writeFd, std::shared_ptr<State> state);
    void Release();

    std::shared_ptr<State> state_;
    std::thread reaper_;
    int doneFd_ = -1;
    pid_t pid_ = -1;
    std::string error_;
};
