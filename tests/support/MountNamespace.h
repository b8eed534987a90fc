// A mount namespace of the calling process's own, so that a test can mount a
// small tmpfs (a full file system) without touching the machine's mounts.
// Call it in a child process: a user namespace needs a single thread.
#pragma once

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace qvtest {

// Directly when privileged, else inside a user namespace where this user is
// root. False where neither can be made.
inline bool PrivateMounts() {
    if (::unshare(CLONE_NEWNS) != 0) {
        const uid_t uid = ::geteuid();
        const gid_t gid = ::getegid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
        std::ofstream("/proc/self/setgroups") << "deny";
        std::ofstream("/proc/self/uid_map") << "0 " + std::to_string(uid) + " 1";
        std::ofstream("/proc/self/gid_map") << "0 " + std::to_string(gid) + " 1";
    }
    return ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

}  // namespace qvtest
