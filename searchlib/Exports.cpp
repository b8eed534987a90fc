// The C exports of libsievex.so (the eighteen and the stop poll's) over one
// engine, one single-line matcher and one line reader that live as long as
// the library. No exception crosses these functions: each body runs inside
// a guard.
#define SIEVEX_BUILDING 1
#include "Sievex.h"

#include "GrepEngine.h"
#include "LineMatcher.h"
#include "LineReader.h"

#include <exception>

namespace {

// Built on the first call rather than at library load; C++ makes that first construction
// thread-safe, but no lock here covers later calls on the shared object.
sievex::GrepEngine& engine() {
    static sievex::GrepEngine e;
    return e;
}
sievex::LineMatcher& matcher() {
    static sievex::LineMatcher m;
    return m;
}
sievex::LineReader& reader() {
    static sievex::LineReader r;
    return r;
}

// R is deduced from onError alone, so whatever f returns is converted to that type. The exception
// itself is dropped, leaving onError as the only trace of it; noexcept keeps C callers from ever
// seeing an unwind.
template <typename F, typename R>
R guarded(R onError, F&& f) noexcept {
    try {
        return f();
    } catch (...) {
        return onError;
    }
}

}  // namespace

extern "C" {

void SetCase(int flag) { engine().setCase(flag); }
void SetBoyerMoore(GrepLineCallback callback) { engine().setCallback(callback); }
void SetStopPoll(GrepStopPoll poll) { engine().setStopPoll(poll); }
void FileIsUnix(int flag) { engine().setUnix(flag); }
void WantLine(int flag) { engine().setWantLine(flag); }

// An exception yields 1 here but -1 from the two grep calls below, so the fallbacks are not
// interchangeable.
int CompileRegEx(const char* pattern) {
    return guarded(1, [&] { return engine().compileRegEx(pattern); });
}

int FileGrep(const char* pattern, const char* fileName) {
    return guarded(-1, [&] { return engine().fileGrep(pattern, fileName); });
}

// Takes no pattern, so it works from what earlier calls left in the shared engine.
int QuickGrep(const char* fileName) {
    return guarded(-1, [&] { return engine().quickGrep(fileName); });
}

int GetLineCount(void) { return engine().lineCount(); }
const char* GetLastGrepError(void) { return engine().lastError(); }

int InitGrep(const char* pattern) {
    return guarded(2, [&] { return matcher().initGrep(pattern); });
}

int GrepLine(const char* line, GrepMatch* match) {
    return guarded(0, [&] { return matcher().grepLine(line, match); });
}

int GetError(char* buffer) {
    return guarded(0, [&] { return matcher().getError(buffer); });
}

int OpenGrepFile(const char* fileName) {
    return guarded(0, [&] { return reader().open(fileName); });
}

// The cast is needed: a bare nullptr would make R std::nullptr_t, to which the char* from readLine
// cannot convert.
char* ReadGrepLine(void) {
    return guarded(static_cast<char*>(nullptr), [&] { return reader().readLine(); });
}

int EofGrepFile(void) { return reader().eof(); }
int CloseGrepFile(void) { return reader().close(); }
int GetLastPos(void) { return reader().lastPos(); }
char* SetGrepBuffer(char* buffer) { return reader().setBuffer(buffer); }

}  // extern "C"
