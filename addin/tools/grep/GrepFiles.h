// The grep window's file list: which names a file mask takes, and the walk
// that gathers the files of a folder (and of its subfolders) for a search.
// No widgets: the window hands in how to read its masks, its stop button and
// its event pump.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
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
    // A folder's entries in byte order, with "." and ".." left out; the type
    // comes from the listing when the file system gives it. The names stand
    // one after another in one buffer, each ended by a 0: a string per entry
    // cost an allocation for every name of the tree.
    struct TFolderEntry {
        size_t at;      // the name's start in the listing's names
        uint32_t size;  // its length
        unsigned char type;
    };
    struct TListing {
        std::string folder;  // the folder listed, empty once its listing was taken
        std::vector<TFolderEntry> entries;
        std::vector<char> names;
        const char* Name(const TFolderEntry& e) const { return names.data() + e.at; }
    };

    static void ListFolder(const std::string& folder, TListing& into);
    // The listing CollectFiles left for this folder at this depth, or a new one.
    TListing& TakeListing(const std::string& folder);
    // The listing of the walk's current depth; each depth keeps its buffers
    // from folder to folder.
    TListing& Level();
    // The masks, split again only when the text they come from changes.
    const std::vector<std::string>& Masks();
    bool Pump();

    std::vector<std::string>& FFiles;
    TCallbacks FCallbacks;
    bool FGone = false;
    // One listing per depth of the walk: CollectSubFolders walks a folder's
    // listing while its sub-folders are listed one level deeper, and lists
    // each folder right after CollectFiles did, so the listing is read once.
    std::vector<std::unique_ptr<TListing>> FLevels;
    size_t FDepth = 0;
    std::string FSpec;
    std::vector<std::string> FMasks;
    bool FSpecRead = false;
};

}  // namespace grep
