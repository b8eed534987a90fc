/* The C interface of libsievex.so, the search engine: file grep, the
 * single-line matcher and the line reader, eighteen exports, and a
 * nineteenth, SetStopPoll, by which a caller that must stay responsive
 * (the grep window) can end a long scan. All state lives in the library;
 * it is not re-entrant and is called from one thread at a time. */
#ifndef SIEVEX_H
#define SIEVEX_H

#ifdef __cplusplus
extern "C" {
#endif

#if defined(SIEVEX_BUILDING)
#define SIEVEX_API __attribute__((visibility("default")))
#else
#define SIEVEX_API
#endif

/* Called once for each matching line, and for nothing else: the 0-based
 * byte offset of the line's start, its 1-based number, and its text (NULL
 * unless WantLine is on). The result is ignored. */
typedef int (*GrepLineCallback)(int offset, int lineNumber, const char* text);

/* Registered apart from the callback with SetStopPoll (NULL: none, the
 * default). During FileGrep or QuickGrep it is called at least every 50 ms,
 * wherever the scan spends its time; the caller may handle its events
 * then. A non-zero result ends the scan: no line is reported after it,
 * the scan's result is the number of lines reported before it, and the
 * line count keeps its previous value. */
typedef int (*GrepStopPoll)(void);

/* The result of GrepLine: 1-based column (-1 for no match) and length. */
typedef struct GrepMatch {
    int column;
    int length;
} GrepMatch;

SIEVEX_API void SetCase(int flag);
SIEVEX_API void SetBoyerMoore(GrepLineCallback callback);
SIEVEX_API void SetStopPoll(GrepStopPoll poll);
SIEVEX_API void FileIsUnix(int flag);
SIEVEX_API void WantLine(int flag);
SIEVEX_API int CompileRegEx(const char* pattern);
SIEVEX_API int FileGrep(const char* pattern, const char* fileName);
SIEVEX_API int QuickGrep(const char* fileName);
SIEVEX_API int GetLineCount(void);
SIEVEX_API const char* GetLastGrepError(void);

SIEVEX_API int InitGrep(const char* pattern);
SIEVEX_API int GrepLine(const char* line, GrepMatch* match);
SIEVEX_API int GetError(char* buffer);

SIEVEX_API int OpenGrepFile(const char* fileName);
SIEVEX_API char* ReadGrepLine(void);
SIEVEX_API int EofGrepFile(void);
SIEVEX_API int CloseGrepFile(void);
SIEVEX_API int GetLastPos(void);
SIEVEX_API char* SetGrepBuffer(char* buffer);

#ifdef __cplusplus
}
#endif

#endif
