// Replacing a user's file without ever leaving it half-written: the new
// content goes to a temporary file in the same folder, which is flushed,
// synced and renamed over the old one only when all of it is written.
#pragma once

#include "rtl/Classes.h"

#include <functional>
#include <string>

// A file stream on a fresh temporary next to `path`. Commit() syncs it and
// renames it over `path` (keeping the old file's permissions); destroying
// it without Commit() removes the temporary and leaves `path` untouched.
// EFCreateError "Cannot create file <path>" when the temporary cannot be
// made, EWriteError "Stream write error" when sync or rename fails.
class TAtomicFileStream : public TFileStream {
public:
  explicit TAtomicFileStream(const std::string& path);
  ~TAtomicFileStream() override;
  void Commit();
  const std::string& TargetName() const { return target_; }

private:
  std::string target_;
  bool done_ = false;
};

// Runs `writer` on a TAtomicFileStream for `path` and commits it; if the
// writer throws, the old file stays as it was, no temporary is left behind,
// and the exception propagates.
void AtomicWriteFile(const std::string& path, const std::function<void(TStream&)>& writer);
