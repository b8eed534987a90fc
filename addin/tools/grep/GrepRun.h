// A grep search run without widgets: it gathers the files of a folder (and
// of its sub-folders) that match the masks, scans each, a text search
// through the engine and a binary one with the byte scanner, and records
// every hit and every file with hits in a TGrepResults. Whoever runs it (the
// window, a test) hears of the run through a sink, which also answers
// whether the run goes on.
//
// The engine keeps its state in globals and calls back through a plain
// function without a user argument, so only one run scans at a time in the
// process; the records are shared, so a run may outlive whoever started it.
#pragma once

#include "GrepHits.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace grep {

class TSearchSink {
  public:
    virtual ~TSearchSink() = default;
    // Called while files are gathered, during a long file's scan and after
    // each file: handles what waits meanwhile (a window's events). False
    // ends the run; the file in progress keeps the hits found so far.
    virtual bool Poll() = 0;
    // A hit was recorded.
    virtual bool Hit() { return Poll(); }
    // Whether a stop came meanwhile, without handling anything: read often
    // (for each name while files are gathered), so it must be cheap.
    virtual bool StopAsked() { return false; }
    // A file's scan ended; `file` is its index in the records, or -1 when it
    // had no hit.
    virtual bool FileDone(int64_t file) = 0;
};

struct TSearchOptions {
    std::string Folder;                     // ends with "/"
    std::function<std::string()> FileSpec;  // masks separated by ";", read for each folder
    bool SubFolders = false;
    bool Binary = false;
    bool IgnoreCase = true;
    std::string Token;  // the expression, or the bytes of a binary search
};

class TSearchRun {
  public:
    TSearchRun(std::shared_ptr<TGrepResults> results, TSearchSink& sink, TSearchOptions options);
    ~TSearchRun();
    TSearchRun(const TSearchRun&) = delete;
    TSearchRun& operator=(const TSearchRun&) = delete;

    // Sets the engine's case mode and, for a text search, compiles the
    // expression: empty, or why it cannot be searched.
    static std::string Prepare(const std::string& token, bool ignoreCase, bool binary);

    // Gathers the files to scan; returns how many.
    int Collect();
    // Scans the files gathered, in order, until the sink answers no. A
    // binary scan that cannot open a file raises its error; the records
    // found so far stay.
    void Scan();

    const std::vector<std::string>& Files() const { return FFiles; }
    // The file being scanned, or nullptr.
    const std::string* Scanning() const { return FScanning; }
    int64_t FilesDone() const { return FFilesDone; }
    int64_t FilesLeft() const { return FFilesLeft; }
    int64_t TotalLines() const { return FTotalLines; }
    // The engine's error texts of the files it failed on.
    const std::vector<std::string>& NotSearched() const { return FNotSearched; }
    bool Stopped() const { return FStopped; }

  private:
    static int LineFound(int offset, int lineNumber, const char* text);
    // The engine's stop poll during a long file.
    static int StopPoll();
    static void OffsetFound(int64_t offset);
    static bool ChunkDone();
    bool Go();
    bool Stopping();
    void ScanFile(const std::string& path);

    std::shared_ptr<TGrepResults> FResults;
    TSearchSink& FSink;
    TSearchOptions FOptions;
    std::vector<std::string> FFiles;
    const std::string* FScanning = nullptr;
    int64_t FFilesDone = 0, FFilesLeft = 0, FTotalLines = 0;
    int32_t FTokenLength = 0;
    std::vector<std::string> FNotSearched;
    bool FStopped = false;
};

}  // namespace grep
