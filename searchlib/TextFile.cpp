// Text-mode file reading and the two byte scans it shares with the grep
// loop (find one of two bytes, count line ends), vectorised where the
// machine allows.
#include "TextFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace sievex {

#if defined(__x86_64__)
bool haveAvx2() {
    static const bool yes = __builtin_cpu_supports("avx2");
    return yes;
}

__attribute__((target("avx2"))) static const unsigned char*
findEitherAvx2(const unsigned char* p, const unsigned char* end, unsigned char a, unsigned char b) {
    const __m256i va = _mm256_set1_epi8(static_cast<char>(a));
    const __m256i vb = _mm256_set1_epi8(static_cast<char>(b));
    while (end - p >= 32) {
        __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        unsigned m = static_cast<unsigned>(
            _mm256_movemask_epi8(_mm256_or_si256(_mm256_cmpeq_epi8(x, va), _mm256_cmpeq_epi8(x, vb))));
        if (m) return p + __builtin_ctz(m);
        p += 32;
    }
    for (; p < end; ++p)
        if (*p == a || *p == b) return p;
    return end;
}

__attribute__((target("avx2"))) static size_t countLfAvx2(const unsigned char* p, const unsigned char* end) {
    size_t n = 0;
    const __m256i lf = _mm256_set1_epi8('\n');
    const __m256i zero = _mm256_setzero_si256();
    while (end - p >= 32) {
        __m256i acc = zero;
        size_t blocks = std::min<size_t>(static_cast<size_t>(end - p) / 32, 255);
        for (size_t k = 0; k < blocks; ++k, p += 32)
            acc = _mm256_sub_epi8(acc, _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), lf));
        __m256i sums = _mm256_sad_epu8(acc, zero);
        n += static_cast<size_t>(_mm256_extract_epi64(sums, 0) + _mm256_extract_epi64(sums, 1) +
                                 _mm256_extract_epi64(sums, 2) + _mm256_extract_epi64(sums, 3));
    }
    for (; p < end; ++p) n += *p == '\n';
    return n;
}
// For each mask of 8 bits, the shuffle that keeps the unmarked bytes of 8,
// in order, at the front.
struct DropShuffles {
    alignas(16) unsigned char s[256][16];
    DropShuffles() {
        for (int m = 0; m < 256; ++m) {
            int n = 0;
            for (int i = 0; i < 8; ++i)
                if (!(m >> i & 1)) s[m][n++] = static_cast<unsigned char>(i);
            while (n < 16) s[m][n++] = 0x80;
        }
    }
};

// Drops each CR that stands before an LF, 32 bytes at a time, from src on,
// writing at w (w <= src), and notes each such line end's text position
// (base + its place in the output). Stops with fewer than 33 bytes left, as
// a CR's next byte is read with it; returns the new w and moves src.
__attribute__((target("avx2,popcnt"))) static unsigned char* dropCrLfAvx2(unsigned char*& src, const unsigned char* end,
                                                                          unsigned char* w, int64_t base,
                                                                          std::vector<int64_t>& crLf) {
    static const DropShuffles shuffles;
    const __m256i cr = _mm256_set1_epi8('\r');
    const __m256i lf = _mm256_set1_epi8('\n');
    unsigned char* p = src;
    while (end - p >= 33) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
        const unsigned m = static_cast<unsigned>(
            _mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(a, cr), _mm256_cmpeq_epi8(b, lf))));
        // The whole block is in registers before anything is written, and w
        // never passes p, so no store reaches a byte not yet read.
        if (m == 0) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(w), a);
            w += 32;
            p += 32;
            continue;
        }
        for (unsigned left = m; left; left &= left - 1) {
            const int i = __builtin_ctz(left);
            const uint64_t upTo = (uint64_t{2} << i) - 1;
            crLf.push_back(base + (w - src) + i + 1 - __builtin_popcountll(m & upTo));
        }
        alignas(32) unsigned char block[32];
        _mm256_store_si256(reinterpret_cast<__m256i*>(block), a);
        for (int c = 0; c < 4; ++c) {
            const unsigned mc = (m >> (8 * c)) & 0xff;
            __m128i x = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(block + 8 * c));
            if (mc) x = _mm_shuffle_epi8(x, _mm_load_si128(reinterpret_cast<const __m128i*>(shuffles.s[mc])));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(w), x);
            w += 8 - __builtin_popcount(mc);
        }
        p += 32;
    }
    src = p;
    return w;
}
#else
bool haveAvx2() { return false; }
#endif

const unsigned char* findEither(const unsigned char* p, const unsigned char* end, unsigned char a, unsigned char b) {
#if defined(__x86_64__)
    if (haveAvx2()) return findEitherAvx2(p, end, a, b);
#endif
#if defined(__SSE2__)
    const __m128i va = _mm_set1_epi8(static_cast<char>(a));
    const __m128i vb = _mm_set1_epi8(static_cast<char>(b));
    while (end - p >= 16) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        int m = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(x, va), _mm_cmpeq_epi8(x, vb)));
        if (m) return p + __builtin_ctz(static_cast<unsigned>(m));
        p += 16;
    }
#endif
    for (; p < end; ++p)
        if (*p == a || *p == b) return p;
    return end;
}

size_t countLf(const unsigned char* p, const unsigned char* end) {
#if defined(__x86_64__)
    if (haveAvx2()) return countLfAvx2(p, end);
#endif
    size_t n = 0;
#if defined(__SSE2__)
    // Compare results (0 or -1 per byte) are subtracted into byte counters
    // for up to 255 blocks, then summed with one SAD.
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i zero = _mm_setzero_si128();
    while (end - p >= 16) {
        __m128i acc = zero;
        size_t blocks = std::min<size_t>(static_cast<size_t>(end - p) / 16, 255);
        for (size_t k = 0; k < blocks; ++k, p += 16)
            acc = _mm_sub_epi8(acc, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), lf));
        __m128i sums = _mm_sad_epu8(acc, zero);
        n += static_cast<size_t>(_mm_cvtsi128_si32(sums)) + static_cast<size_t>(_mm_extract_epi16(sums, 4));
    }
#endif
    for (; p < end; ++p) n += *p == '\n';
    return n;
}

namespace {

// The list of removed CRs outlives its file: a search of many small files
// would otherwise grow a new one, allocation by allocation, for each file.
thread_local std::vector<int64_t> tSpareCrLf;

}  // namespace

TextFile::~TextFile() {
    close();
    if (crLf_.capacity() > tSpareCrLf.capacity() && crLf_.capacity() <= (size_t(1) << 16)) {
        crLf_.clear();
        tSpareCrLf.swap(crLf_);
    }
}

int TextFile::open(const char* name) {
    close();
    if (crLf_.capacity() == 0) crLf_.swap(tSpareCrLf);
    int fd;
    // A FIFO or a device put where a file was would block the open or
    // never end the scan: the open does not wait, and only regular files
    // are read.
    do fd = ::open(name, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return errno;
    struct stat st;
    if (fstat(fd, &st) != 0) {
        int e = errno;
        ::close(fd);
        return e;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return S_ISDIR(st.st_mode) ? EISDIR : ENXIO;
    }
    fd_ = fd;
    size_ = static_cast<int64_t>(st.st_size);
    textPos_ = 0;
    pendingCr_ = false;
    eof_ = false;
    keepCr_ = false;
    rawRead_ = 0;
    crLf_.clear();
    head_ = 0;
    crBefore_ = 0;
    return 0;
}

void TextFile::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

long TextFile::read(unsigned char* dst, size_t n) {
    for (;;) {
        if (eof_ || fd_ < 0) return 0;
        size_t prefix = 0;
        if (pendingCr_) {
            dst[0] = '\r';
            prefix = 1;
            pendingCr_ = false;
        }
        ssize_t r;
        do r = ::read(fd_, dst + prefix, n - prefix);
        while (r < 0 && errno == EINTR);
        if (r < 0) return -1;
        if (r == 0) {
            eof_ = true;
            textPos_ += static_cast<int64_t>(prefix);  // a lone CR at the very end
            return static_cast<long>(prefix);
        }
        rawRead_ += r;
        // A search of many small files would otherwise spend a second read
        // on each only to hear of its end.
        if (static_cast<size_t>(r) < n - prefix && rawRead_ == size_) eof_ = true;
        unsigned char *src = dst, *end = dst + prefix + r, *w = dst;
        // Byte 26 ends the text. It is looked for once per read, and the CRs
        // one by one: in text of CR LF lines a CR ends every line, where one
        // search for either byte cost more than the lines' scan.
        if (auto* z = static_cast<unsigned char*>(std::memchr(src, 26, static_cast<size_t>(end - src)))) {
            end = z;
            eof_ = true;
        }
        if (keepCr_) {
            const long out = static_cast<long>(end - dst);
            textPos_ += out;
            if (out > 0 || eof_) return out;
            continue;
        }
#if defined(__x86_64__)
        // Most lines of such text end in CR LF: past the first CR the bytes
        // are moved a block at a time rather than a line at a time.
        if (haveAvx2()) {
            if (auto* first = static_cast<unsigned char*>(std::memchr(src, '\r', static_cast<size_t>(end - src)))) {
                w = src = first;
                w = dropCrLfAvx2(src, end, w, textPos_ + (w - dst), crLf_);
            }
        }
#endif
        for (;;) {
            auto* hit = static_cast<unsigned char*>(std::memchr(src, '\r', static_cast<size_t>(end - src)));
            size_t run = static_cast<size_t>((hit ? hit : end) - src);
            if (w != src) std::memmove(w, src, run);
            w += run;
            src += run;
            if (src == end) break;
            // a CR; before the end of the read it waits for the next byte,
            // before a byte 26 it stays
            if (src + 1 == end) {
                if (eof_) {
                    *w++ = '\r';
                    break;
                }
                pendingCr_ = true;
                break;
            }
            if (src[1] == '\n') {
                crLf_.push_back(textPos_ + (w - dst));
                *w++ = '\n';
                src += 2;
            } else {
                *w++ = '\r';
                ++src;
            }
        }
        long out = static_cast<long>(w - dst);
        textPos_ += out;
        if (out > 0 || eof_) return out;
        // Only a held-back CR so far: read on.
    }
}

int64_t TextFile::fileOffset(int64_t t) const {
    auto first = crLf_.begin() + static_cast<std::ptrdiff_t>(head_);
    auto it = std::lower_bound(first, crLf_.end(), t);
    return t + crBefore_ + (it - first);
}

void TextFile::forget(int64_t t) {
    const auto first = crLf_.begin() + static_cast<std::ptrdiff_t>(head_);
    const size_t gone = static_cast<size_t>(std::lower_bound(first, crLf_.end(), t) - first);
    head_ += gone;
    crBefore_ += static_cast<int64_t>(gone);
    if (head_ > 4096 && head_ * 2 > crLf_.size()) {
        crLf_.erase(crLf_.begin(), crLf_.begin() + static_cast<std::ptrdiff_t>(head_));
        head_ = 0;
    }
}

}  // namespace sievex
