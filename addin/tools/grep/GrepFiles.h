// The grep window's file list: which names a file mask takes, and the walk
// that gathers the files of a folder (and of its subfolders) for a search.
// No widgets: the window hands in how to read its masks, its stop button and
// its event pump.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace grep {

// A file mask with "*" and "?", letters compared without regard to case;
// "*.*" takes every name.
bool MatchMask(const char* name, const char* mask);
bool MaskMatches(const std::string& name, const std::string& mask);

class TFileCollector {
  public:
    struct TCallbacks {
        std::function<std::string()> fileSpec;  // the masks, separated by ";", read for each folder
        std::function<bool()> stopped;          // the user asked to stop
        std::function<bool()> pump;             // handles events; false once the window is gone
    };

    TFileCollector(std::vector<std::string>& files, TCallbacks callbacks);

    // Each adds the files it finds to the list and returns how many; names
    // starting with "." stay out. Both end early on a stop, and at once when
    // the window is gone (after which the list is not touched again).
    int CollectFiles(const std::string& folder);
    int CollectSubFolders(const std::string& folder);
    bool Gone() const { return FGone; }

  private:
    // The entries of a folder in byte order, with "." and ".." left out; the
    // type comes from the listing when the file system gives it.
    struct TFolderEntry {
        std::string name;
        unsigned char type;
        bool operator<(const TFolderEntry& o) const { return name < o.name; }
    };

    static std::vector<TFolderEntry> ListFolder(const std::string& folder);
    // The listing CollectFiles left for this folder, or a new one.
    std::vector<TFolderEntry> TakeListing(const std::string& folder);
    bool Pump();

    std::vector<std::string>& FFiles;
    TCallbacks FCallbacks;
    bool FGone = false;
    // The last folder listed: CollectSubFolders lists each folder right after
    // CollectFiles did, so the listing is read once.
    std::string FListedFolder;
    std::vector<TFolderEntry> FListing;
};

}  // namespace grep
