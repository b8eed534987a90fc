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

void TFileCollector::ListFolder(const std::string& folder, TListing& into) {
    into.entries.clear();
    into.names.clear();
    // A folder deeper than the system's path limit is still listed.
    const int fd = OpenAnyLength(folder, O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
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
            const char* name = e->d_name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
            const size_t size = std::strlen(name);
            into.entries.push_back({into.names.size(), static_cast<uint32_t>(size), e->d_type});
            into.names.insert(into.names.end(), name, name + size + 1);
        }
    }
    ::close(fd);
    const char* names = into.names.data();
    std::sort(into.entries.begin(), into.entries.end(), [names](const TFolderEntry& a, const TFolderEntry& b) {
        return std::strcmp(names + a.at, names + b.at) < 0;
    });
}

TFileCollector::TListing& TFileCollector::Level() {
    while (FLevels.size() <= FDepth) FLevels.push_back(std::make_unique<TListing>());
    return *FLevels[FDepth];
}

TFileCollector::TListing& TFileCollector::TakeListing(const std::string& folder) {
    TListing& listing = Level();
    if (listing.folder != folder) ListFolder(folder, listing);
    listing.folder.clear();
    return listing;
}

const std::vector<std::string>& TFileCollector::Masks() {
    std::string spec = FCallbacks.fileSpec();
    if (!FSpecRead || spec != FSpec) {
        TStringList pieces;
        SplitToStrings(spec, ";", pieces);
        FMasks.clear();
        for (int p = 0; p < pieces.Count(); ++p) FMasks.push_back(TrimText(pieces[p]));
        FSpec = std::move(spec);
        FSpecRead = true;
    }
    return FMasks;
}

int TFileCollector::CollectFiles(const std::string& folder) {
    int added = 0;
    TListing& listing = TakeListing(folder);
    for (const std::string& mask : Masks()) {
        if (FGone) break;
        const bool all = mask == "*.*" || mask == "*";
        for (const TFolderEntry& entry : listing.entries) {
            if (FCallbacks.stopped()) break;
            const char* name = listing.Name(entry);
            if (name[0] == '.' || (!all && !MatchMask(name, mask.c_str()))) continue;  // hidden files stay out
            if (entry.type == DT_DIR) continue;
            // Built at its final size: the list keeps it.
            std::string full;
            full.reserve(folder.size() + entry.size);
            full.append(folder).append(name, entry.size);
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
    // CollectSubFolders of the same folder follows and walks this listing
    // rather than reading the folder again.
    if (!FGone) listing.folder = folder;
    return added;
}

int TFileCollector::CollectSubFolders(const std::string& folder) {
    int added = 0, entries = 0;
    const TListing& listing = TakeListing(folder);
    // The sub-folders are listed one level deeper, so this listing stays
    // whole while they are walked.
    struct Deeper {
        size_t& depth;
        explicit Deeper(size_t& d) : depth(d) { ++depth; }
        ~Deeper() { --depth; }
    };
    for (const TFolderEntry& entry : listing.entries) {
        if (FCallbacks.stopped()) break;
        const char* name = listing.Name(entry);
        if (++entries % 15 == 0) {
            if (!Pump()) return added;
        }
        if (name[0] == '.') continue;
        // A link to a folder is not followed, so no tree loops.
        std::string sub;
        sub.reserve(folder.size() + entry.size + 1);
        sub.append(folder).append(name, entry.size);
        if (entry.type != DT_DIR) {
            struct stat st {};
            if (entry.type != DT_UNKNOWN || StatAnyLength(sub, st, false) != 0 || !S_ISDIR(st.st_mode)) continue;
        }
        sub += '/';
        Deeper deeper(FDepth);
        added += CollectFiles(sub);
        if (FGone) return added;
        added += CollectSubFolders(sub);
        if (FGone) return added;
    }
    return added;
}

}  // namespace grep
