// Replacing a user's file without ever leaving it half-written: the new
// content goes to a private temporary file in the target's folder, which is
// flushed, synced, given the old file's owner, group, extended attributes
// (its ACL among them) and mode, and put in the old one's place only when
// all of it is written.
//
// The target is the file a chain of symbolic links finally names, so a link
// stays a link and the file it points to gets the new content. A target
// with more than one hard link is replaced like any other: its other names
// keep the old content. Where the file system allows, the temporary file is
// anonymous (O_TMPFILE) and gets a name only just before it takes the
// target's place; elsewhere it is a hidden ".NAME.<hex>.tmp", readable by
// its owner only until its content is complete. Each temporary is locked
// (flock) while in use, so that a later save of the same target can tell
// one that a killed save left behind and remove it, whoever owns it.
//
// A file whose owner, group or extended attributes the saver cannot give
// the new one (the saver is neither root nor its owner, or not in its
// group) is written in place instead, from the complete temporary, and
// synced: it keeps its owner, group, mode, ACL, hard links and extended
// attributes. The room the new content needs is taken first, so that a
// full file system fails the save with the old bytes whole; a save killed
// half-way leaves it partly new. A set-uid or set-gid bit is kept only
// where the owner and group are kept.
//
// Only a regular file is ever replaced, and only the one looked at when the
// save began: the last step exchanges the two files in one move and puts
// back anything else found there since (a device, FIFO or folder), or
// creates the file only while the name is still free. File systems without
// that move get a plain rename after a last look. An existing character
// device is written in place instead (a save to /dev/null must not destroy
// it); a FIFO, socket, block device or folder is refused. A link, in any
// part of the path, is followed only where the kernel's rule for shared
// folders would follow it, whether or not the machine has that rule on: not
// in a sticky folder that all may write (such as /tmp), unless it belongs
// to this user or the folder's owner. The save then works inside the
// target's folder as it found it, whatever is renamed on the way there.
#pragma once

#include "rtl/Classes.h"

#include <cstdint>
#include <functional>
#include <string>
#include <sys/stat.h>

// The identity of a file as last seen: which file (device, inode) and when
// it last changed (change time, size). Two stamps differ when the name now
// names another file or the file was written in between.
struct TFileStamp {
    bool Exists = false;
    uint64_t Device = 0, Inode = 0;
    int64_t ChangeSec = 0, ChangeNsec = 0, Size = 0;
    bool operator==(const TFileStamp&) const = default;
};
// The stamp of the file `path` names now (links followed); Exists is false
// when there is none.
TFileStamp FileStampOf(const std::string& path);
// The stamp of an open file.
TFileStamp FileStampOf(int fd);

// A file stream on a fresh temporary for `path`. Commit() syncs it, puts it
// in place (keeping the old file's permissions) and returns the stamp of the
// file now in place; destroying it without Commit() removes the temporary
// and leaves `path` untouched.
// EFCreateError "Cannot create file <path>" when the target may not be
// written, is not a file to replace, or the temporary cannot be made
// (nothing is written then), or when the file at the target at the last
// step is not the one looked at (it stays),
// EWriteError "Stream write error" when sync, copy or rename fails.
class TAtomicFileStream : public TFileStream {
  public:
    explicit TAtomicFileStream(const std::string& path);
    ~TAtomicFileStream() override;
    TFileStamp Commit();
    const std::string& TargetName() const { return target_; }

  private:
    std::string path_;      // as given, for messages
    std::string target_;    // the file finally written, links followed
    std::string tempName_;  // empty while the temporary is anonymous
    struct stat seen_ {};   // the target when the save began (if exists_)
    bool exists_ = false;
    bool done_ = false;
    bool inPlace_ = false;        // a device, written directly
    bool stagedInPlace_ = false;  // a file copied into from the temporary
    int dir_ = -1;                // the target's folder, as the path led to it
    std::string base_;            // the target's name in it

    void Open();
};

// Runs `writer` on a TAtomicFileStream for `path` and commits it, returning
// the stamp of the new file; if the writer throws, the old file stays as it
// was, no temporary is left behind, and the exception propagates.
TFileStamp AtomicWriteFile(const std::string& path, const std::function<void(TStream&)>& writer);

// The file a save of `path` writes: each symbolic link, in every part of
// the path, followed where the kernel's rule for shared folders would
// follow it; the result names no link in any part. False for a loop, an
// unreadable link, a link another user planted in a shared sticky folder,
// or a path naming a folder ("/" or "." or ".." at its end). A folder part
// that is missing or closed to this user is left for the open to fail on.
bool SaveTarget(const std::string& path, std::string& target);
// The same, with what is wrong with a refused path in words that follow its
// quoted name: "is reached through a symbolic link that may not be
// followed", "is reached through a loop of symbolic links", "ends in "/",
// which names a folder", etc. Empty when it is not refused.
bool SaveTarget(const std::string& path, std::string& target, std::string& why);

// Whether anonymous temporaries are tried (on by default); tests turn them
// off to exercise the named temporary that other file systems get.
void SetAtomicAnonymousTemporaries(bool On);
