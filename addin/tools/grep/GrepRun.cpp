// The grep search run: the file list, the scans and the records.
#include "GrepRun.h"

#include "GrepExpr.h"
#include "GrepFiles.h"
#include "GrepStrm.h"
#include "Sievex.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <unistd.h>

namespace grep {

namespace {

// The run that scans now: the engine's and the byte scanner's callbacks
// carry no user argument, so they find it here.
TSearchRun* GCurrentRun = nullptr;

}  // namespace

TSearchRun::TSearchRun(std::shared_ptr<TGrepResults> results, TSearchSink& sink, TSearchOptions options)
    : FResults(std::move(results)), FSink(sink), FOptions(std::move(options)) {
    FTokenLength = static_cast<int32_t>(std::min<size_t>(FOptions.Token.size(), INT32_MAX));
}

TSearchRun::~TSearchRun() {
    if (GCurrentRun == this) GCurrentRun = nullptr;
}

std::string TSearchRun::Prepare(const std::string& token, bool ignoreCase, bool binary) {
    SetCase(ignoreCase ? 1 : 0);
    if (binary) return {};
    std::string error = NonAsciiExpressionError(token);
    if (error.empty() && CompileRegEx(token.c_str()) != 0) error = GetLastGrepError();
    return error;
}

bool TSearchRun::Go() {
    if (!FSink.Poll()) FStopped = true;
    return !FStopped;
}

bool TSearchRun::Stopping() {
    if (!FStopped && FSink.StopAsked()) FStopped = true;
    return FStopped;
}

int TSearchRun::Collect() {
    TFileCollector collector(FFiles, {FOptions.FileSpec, [this] { return Stopping(); }, [this] { return Go(); }});
    int count = collector.CollectFiles(FOptions.Folder);
    if (FOptions.SubFolders && !collector.Gone()) count += collector.CollectSubFolders(FOptions.Folder);
    return count;
}

void TSearchRun::Scan() {
    FFilesDone = 0;
    FFilesLeft = 0;
    GCurrentRun = this;
    SetBoyerMoore(LineFound);
    SetStopPoll(StopPoll);
    struct Done {
        TSearchRun* run;
        ~Done() {
            run->FScanning = nullptr;
            if (GCurrentRun == run) GCurrentRun = nullptr;
            SetStopPoll(nullptr);
        }
    } done{this};
    const size_t n = FFiles.size();
    for (size_t i = 0; i < n; ++i) {
        ScanFile(FFiles[i]);
        if (Stopping()) break;
        FFilesLeft = static_cast<int64_t>(n - i);
    }
}

void TSearchRun::ScanFile(const std::string& path) {
    ++FFilesDone;
    const int64_t first = FResults->HitCount();
    FScanning = &path;
    int32_t hits = 0;
    int32_t lineCount = 0;
    if (FOptions.Binary) {
        {
            TBinScan scan(path);
            scan.SetOnFound(OffsetFound);
            scan.SetOnChunk(ChunkDone);
            if (FOptions.IgnoreCase) {
                scan.SetToken(UpperAscii(FOptions.Token));
                scan.FFoldCase = true;
            } else {
                scan.SetToken(FOptions.Token);
            }
            hits = static_cast<int32_t>(std::min<int64_t>(scan.ScanForToken(), INT32_MAX));
        }
        Go();
    } else {
        const char* token = FOptions.Token.c_str();
        if (path.size() < PATH_MAX) {
            hits = FileGrep(token, path.c_str());
        } else {
            // The engine opens by name: a path past the limit reaches it as
            // the descriptor's name under /proc.
            const int fd = OpenAnyLength(path, O_RDONLY | O_NONBLOCK);
            hits = fd < 0 ? -errno : FileGrep(token, ("/proc/self/fd/" + std::to_string(fd)).c_str());
            if (fd >= 0) ::close(fd);
        }
        // -1 is the engine's own failure (a file too large for its offsets,
        // a read error); other negative results are files it cannot open,
        // which count as no hit.
        if (hits == -1) FNotSearched.push_back(GetLastGrepError());
        Go();
        lineCount = GetLineCount();
        FTotalLines += lineCount;
    }
    hits = FResults->FileHits(first, hits);
    const int64_t index = hits > 0 ? FResults->AddFile(path, FOptions.Binary ? 0 : lineCount, first, hits) : -1;
    if (!FSink.FileDone(index)) FStopped = true;
}

int TSearchRun::LineFound(int offset, int lineNumber, const char*) {
    TSearchRun* run = GCurrentRun;
    if (!run) return 0;
    // Nothing may unwind through the engine: a failure (out of memory) ends
    // the run after this file instead.
    try {
        run->FResults->AddLineHit(offset, lineNumber);
        if (!run->FSink.Hit()) run->FStopped = true;
    } catch (...) {
        run->FStopped = true;
    }
    return 0;
}

int TSearchRun::StopPoll() {
    TSearchRun* run = GCurrentRun;
    if (!run) return 1;
    try {
        return run->Stopping() || !run->Go() ? 1 : 0;
    } catch (...) {
        run->FStopped = true;
        return 1;
    }
}

void TSearchRun::OffsetFound(int64_t offset) {
    if (TSearchRun* run = GCurrentRun) {
        run->FResults->AddOffsetHit(offset, run->FTokenLength);
        if (!run->FSink.Hit()) run->FStopped = true;
    }
}

bool TSearchRun::ChunkDone() { return GCurrentRun && GCurrentRun->Go(); }

}  // namespace grep
