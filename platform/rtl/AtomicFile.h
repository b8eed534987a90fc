// Replacing a user's file without ever leaving it half-written: the new
// content goes to a temporary file in the target's folder, which is flushed,
// synced and renamed over the old one only when all of it is written.
//
// The target is the file a chain of symbolic links finally names, so a link
// stays a link and the file it points to gets the new content. A target
// with more than one hard link keeps its links: the complete, synced new
// content is copied into it instead of renamed over it. Where the file
// system allows, the temporary file is anonymous (O_TMPFILE) and gets a name
// only just before the rename, so a save killed at any other moment leaves
// nothing behind; elsewhere it is a hidden ".NAME.<hex>.tmp".
#pragma once

#include "rtl/Classes.h"

#include <functional>
#include <string>

// A file stream on a fresh temporary for `path`. Commit() syncs it and puts
// it in place (keeping the old file's permissions); destroying it without
// Commit() removes the temporary and leaves `path` untouched.
// EFCreateError "Cannot create file <path>" when the target may not be
// written or the temporary cannot be made (nothing is written then),
// EWriteError "Stream write error" when sync, copy or rename fails.
class TAtomicFileStream : public TFileStream {
  public:
    explicit TAtomicFileStream(const std::string& path);
    ~TAtomicFileStream() override;
    void Commit();
    const std::string& TargetName() const { return target_; }

  private:
    std::string target_;    // the file finally written, links followed
    std::string tempName_;  // empty while the temporary is anonymous
    bool done_ = false;
};

// Runs `writer` on a TAtomicFileStream for `path` and commits it; if the
// writer throws, the old file stays as it was, no temporary is left behind,
// and the exception propagates.
void AtomicWriteFile(const std::string& path, const std::function<void(TStream&)>& writer);

// Whether anonymous temporaries are tried (on by default); tests turn them
// off to exercise the named temporary that other file systems get.
void SetAtomicAnonymousTemporaries(bool On);
