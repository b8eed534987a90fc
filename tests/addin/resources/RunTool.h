// Runs a program from an argument list, without a shell, and collects what
// it prints; shared by the resource tests (for the independent checkers)
// and the resource benchmark (for windres), so it needs no test framework.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace restest {

// Runs a program from an argument list (no shell); returns its exit status
// and collects stdout and stderr together.
inline int RunTool(const std::vector<std::string>& Args, std::string* Out = nullptr, const std::string& Cwd = "") {
    int Pipe[2];
    if (pipe(Pipe) != 0) return -1;
    pid_t Pid = fork();
    if (Pid == 0) {
        dup2(Pipe[1], 1);
        dup2(Pipe[1], 2);
        close(Pipe[0]);
        close(Pipe[1]);
        if (!Cwd.empty() && chdir(Cwd.c_str()) != 0) _exit(126);
        std::vector<char*> Argv;
        for (const auto& A : Args) Argv.push_back(const_cast<char*>(A.c_str()));
        Argv.push_back(nullptr);
        execvp(Argv[0], Argv.data());
        _exit(127);
    }
    close(Pipe[1]);
    std::string Buf;
    char Tmp[4096];
    ssize_t N;
    while ((N = read(Pipe[0], Tmp, sizeof Tmp)) > 0) Buf.append(Tmp, size_t(N));
    close(Pipe[0]);
    int St = 0;
    waitpid(Pid, &St, 0);
    if (Out) *Out = Buf;
    return WIFEXITED(St) ? WEXITSTATUS(St) : -1;
}

}  // namespace restest
