// The grep window's file list: mask matching and the folder walk.
#include "GrepFiles.h"

#include "GrepStrm.h"
#include "StrUtils.h"
#include "rtl/Classes.h"

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace grep {

bool MatchMask(const char* name, const char* mask) {
    auto fold = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; };
    const char *starMask = nullptr, *starName = nullptr;
    while (*name) {
        if (*mask == '*') {
            starMask = ++mask;
            starName = name;
        } else if (*mask == '?' || (*mask && fold(*mask) == fold(*name))) {
            ++mask;
            ++name;
        } else if (starMask) {
            mask = starMask;
            name = ++starName;
        } else {
            return false;
        }
    }
    while (*mask == '*') ++mask;
    return *mask == 0;
}

bool MaskMatches(const std::string& name, const std::string& mask) {
    if (mask == "*.*" || mask == "*") return true;
    return MatchMask(name.c_str(), mask.c_str());
}

TFileCollector::TFileCollector(std::vector<std::string>& files, TCallbacks callbacks)
    : FFiles(files), FCallbacks(std::move(callbacks)) {}

bool TFileCollector::Pump() {
    if (!FCallbacks.pump()) FGone = true;
    return !FGone;
}

std::vector<TFileCollector::TFolderEntry> TFileCollector::ListFolder(const std::string& folder) {
    std::vector<TFolderEntry> entries;
    // A folder deeper than the system's path limit is still listed.
    const int fd = OpenAnyLength(folder, O_RDONLY | O_DIRECTORY);
    if (fd < 0) return entries;
    // One buffer serves every listing: opendir's own is a large allocation
    // per folder, which costs more than the listing of a small folder.
    static std::vector<char> buffer(32768);
    for (;;) {
        const ssize_t n = ::getdents64(fd, buffer.data(), buffer.size());
        if (n <= 0) break;
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const dirent64*>(buffer.data() + at);
            if (e->d_reclen == 0 || at + e->d_reclen > n) break;
            at += e->d_reclen;
            if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
            entries.push_back({e->d_name, e->d_type});
        }
    }
    ::close(fd);
    std::sort(entries.begin(), entries.end());
    return entries;
}

std::vector<TFileCollector::TFolderEntry> TFileCollector::TakeListing(const std::string& folder) {
    if (FListedFolder != folder) return ListFolder(folder);
    FListedFolder.clear();
    return std::move(FListing);
}

int TFileCollector::CollectFiles(const std::string& folder) {
    int added = 0;
    std::vector<TFolderEntry> entries = TakeListing(folder);
    TStringList pieces;
    SplitToStrings(FCallbacks.fileSpec(), ";", pieces);
    for (int p = 0; p < pieces.Count() && !FGone; ++p) {
        const std::string mask = TrimText(pieces[p]);
        for (const TFolderEntry& entry : entries) {
            if (FCallbacks.stopped()) break;
            const std::string& name = entry.name;
            if (name[0] == '.' || !MaskMatches(name, mask)) continue;  // hidden files stay out
            if (entry.type == DT_DIR) continue;
            std::string full = folder + name;
            if (entry.type != DT_REG) {
                // A link to a file counts as the file.
                struct stat st {};
                if (StatAnyLength(full, st, true) != 0 || !S_ISREG(st.st_mode)) continue;
            }
            FFiles.push_back(std::move(full));
            ++added;
            if (!Pump()) break;
        }
    }
    // CollectSubFolders of the same folder follows: the listing moves on to
    // it rather than being copied or read again.
    if (!FGone) {
        FListedFolder = folder;
        FListing = std::move(entries);
    }
    return added;
}

int TFileCollector::CollectSubFolders(const std::string& folder) {
    int added = 0, entries = 0;
    for (const TFolderEntry& entry : TakeListing(folder)) {
        if (FCallbacks.stopped()) break;
        const std::string& name = entry.name;
        if (++entries % 15 == 0) {
            if (!Pump()) return added;
        }
        if (name[0] == '.') continue;
        // A link to a folder is not followed, so no tree loops.
        const std::string full = folder + name;
        if (entry.type != DT_DIR) {
            struct stat st {};
            if (entry.type != DT_UNKNOWN || StatAnyLength(full, st, false) != 0 || !S_ISDIR(st.st_mode)) continue;
        }
        const std::string sub = full + '/';
        added += CollectFiles(sub);
        if (FGone) return added;
        added += CollectSubFolders(sub);
        if (FGone) return added;
    }
    return added;
}

}  // namespace grep
