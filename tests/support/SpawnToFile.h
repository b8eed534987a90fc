// Runs a peer tool (GNU grep, python3) from an argument list, no shell,
// with its standard output to a file and a fixed C locale and PATH, so that
// its output does not depend on the caller's environment. Shared by the
// differential tests and the benchmarks that compare with the same tools.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace qvtest {

// Returns the exit status, or -1 when the tool did not start or did not exit.
inline int SpawnToFile(const std::vector<std::string>& argv, const std::string& outPath) {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::string lc = "LC_ALL=C", path = "PATH=/usr/bin:/bin";
    char* env[] = {lc.data(), path.data(), nullptr};
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), env);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace qvtest
