// Streams over POSIX descriptors and memory, and the string list.
#include "rtl/Classes.h"

#include "rtl/Ansi.h"
#include "rtl/AtomicFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// ---- TStream ---------------------------------------------------------------

int64_t TStream::Size() {
    // The end is found by moving there, so the position is noted first and put back afterwards. A
    // stream that can tell its length without moving overrides this.
    int64_t pos = Seek(0, soCurrent);
    int64_t end = Seek(0, soEnd);
    Seek(pos, soBeginning);
    return end;
}

// A count of 0 succeeds without calling Read, and a negative count raises. After a short read the
// bytes already taken stay consumed, because the position is not put back.
void TStream::ReadBuffer(void* buffer, int64_t count) {
    if (count < 0 || (count != 0 && Read(buffer, count) != count)) throw EReadError("Stream read error");
}

// Bytes accepted before a failure stay written. On a TFileStream success may mean no more than
// that the bytes were gathered; a later Flush reports whether they reached the file.
void TStream::WriteBuffer(const void* buffer, int64_t count) {
    if (count < 0 || (count != 0 && Write(buffer, count) != count)) throw EWriteError("Stream write error");
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
    // Zero stands for the whole source, so count becomes its size, which is also the value
    // returned. An empty source leaves it at 0 and the loop does not run.
    if (count == 0) {
        source.SetPosition(0);
        count = source.Size();
    }
    // The buffer holds at most 65537 bytes, so a copy of 100000 goes as 65537 and then 34463. A
    // full piece exceeds kFileBuffer, so TFileStream::Write hands it straight to the descriptor.
    std::vector<char> buf(static_cast<size_t>(std::min<int64_t>(count, 1 << 16)) + 1);
    int64_t left = count;
    while (left > 0) {
        int64_t n = std::min<int64_t>(left, static_cast<int64_t>(buf.size()));
        // ReadBuffer turns a source that ends early into EReadError instead of a short copy. The
        // pieces written up to then remain in this stream.
        source.ReadBuffer(buf.data(), n);
        WriteBuffer(buf.data(), n);
        left -= n;
    }
    return count;
}

// ---- TFileStream -----------------------------------------------------------
//
// Invariant: at most one of the read-ahead (rlen_ > 0) and the pending writes
// (wlen_ > 0) is in use; the logical position is
// osPos_ + wlen_ - (rlen_ - rpos_).

namespace {
// Serves both as the capacity of buf_ and as the size from which a read or write goes past it.
constexpr size_t kFileBuffer = 64 * 1024;
}

TFileStream::TFileStream(const std::string& fileName, uint16_t mode) : fileName_(fileName) {
    // The whole value has to be compared before the mask below is applied: the low two bits of
    // fmCreate are 3, which would otherwise select read-only access.
    if (mode == fmCreate) {
        fd_ = ::open(fileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd_ < 0) throw EFCreateError("Cannot create file " + fileName);
        canWrite_ = true;
    } else {
        // The share modes lie above the low two bits, so the mask leaves just the access mode. The
        // unassigned value 3 opens for reading.
        int access = mode & 3;
        int flags = access == fmOpenWrite ? O_WRONLY : access == fmOpenReadWrite ? O_RDWR : O_RDONLY;
        fd_ = ::open(fileName.c_str(), flags | O_CLOEXEC);
        if (fd_ < 0) throw EFOpenError("Cannot open file " + fileName);
        canWrite_ = flags != O_RDONLY;
    }
    struct stat st;
    // POSIX lets a directory be opened for reading, so it is refused here rather than at the first
    // Read. The destructor does not run when a constructor throws, hence the explicit close before
    // raising.
    if (::fstat(fd_, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd_);
        fd_ = -1;
        if (mode == fmCreate) throw EFCreateError("Cannot create file " + fileName);
        throw EFOpenError("Cannot open file " + fileName);
    }
}

// A negative descriptor makes a closed stream, on which Read and Write return 0 until Adopt
// supplies an open one.
TFileStream::TFileStream(int fd, std::string fileName) : fd_(fd), fileName_(std::move(fileName)), canWrite_(fd >= 0) {}

TFileStream::~TFileStream() {
    // Must come before CloseHandle, which sets wlen_ to 0 and so drops what is still gathered.
    // FlushWrite is used instead of Flush because a destructor must not raise.
    FlushWrite();
    CloseHandle();
}

// Harmless on a closed stream. osPos_ and writeError_ keep their values here; Adopt resets them
// for the next descriptor.
void TFileStream::CloseHandle() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    rpos_ = rlen_ = wlen_ = 0;
}

// Takes ownership of fd. Whatever the previous descriptor still had pending is discarded, and the
// error state is cleared so that the new file starts fresh.
void TFileStream::Adopt(int fd, std::string fileName) {
    CloseHandle();
    fd_ = fd;
    fileName_ = std::move(fileName);
    canWrite_ = true;
    writeError_ = false;
    // The offset is assumed, not asked for, so a descriptor standing elsewhere would make each
    // position computed from osPos_ wrong.
    osPos_ = 0;
}

// The caller has to close the returned descriptor. Setting fd_ to -1 keeps the destructor from
// closing it a second time.
int TFileStream::ReleaseHandle() {
    int fd = fd_;
    fd_ = -1;
    rpos_ = rlen_ = wlen_ = 0;
    return fd;
}

// Repeats read() until count bytes have arrived, since one call may deliver fewer. The end of the
// file and an error both end the loop, and the caller sees just the shorter count.
int64_t TFileStream::RawRead(char* p, int64_t count) {
    int64_t done = 0;
    while (done < count) {
        // Capping a single request at 1 GiB keeps the size within what one system call accepts;
        // the loop fetches the rest.
        size_t chunk = static_cast<size_t>(std::min<int64_t>(count - done, 1 << 30));
        ssize_t r = ::read(fd_, p + done, chunk);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        done += r;
    }
    // Counts partial progress too, so osPos_ still matches the descriptor after an error.
    osPos_ += done;
    return done;
}

// The counterpart of RawRead: a partial write continues from the first byte not yet accepted, and
// an interrupted call is repeated.
int64_t TFileStream::RawWrite(const char* p, int64_t count) {
    int64_t done = 0;
    while (done < count) {
        size_t chunk = static_cast<size_t>(std::min<int64_t>(count - done, 1 << 30));
        ssize_t r = ::write(fd_, p + done, chunk);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        done += r;
    }
    osPos_ += done;
    return done;
}

bool TFileStream::FlushWrite() {
    if (wlen_ > 0) {
        int64_t n = static_cast<int64_t>(wlen_);
        // Cleared before the write, so that bytes which failed are not sent again by the next
        // flush, possibly after part of them had already reached the file.
        wlen_ = 0;
        if (RawWrite(buf_.data(), n) != n) writeError_ = true;
    }
    // The error is sticky: once a flush has failed, each later one reports false as well, until
    // Adopt clears the flag.
    return !writeError_;
}

// The descriptor stands at the end of the read-ahead, ahead of the logical position by the unread
// bytes. With osPos_ 65536, rlen_ 65536 and rpos_ 10 it is moved back to 10. A fully consumed
// read-ahead needs no seek.
bool TFileStream::DropReadAhead() {
    if (rlen_ > rpos_) {
        int64_t logical = osPos_ - static_cast<int64_t>(rlen_ - rpos_);
        if (::lseek(fd_, static_cast<off_t>(logical), SEEK_SET) < 0) return false;
        osPos_ = logical;
    }
    rpos_ = rlen_ = 0;
    return true;
}

void TFileStream::Flush() {
    if (!FlushWrite()) throw EWriteError("Stream write error");
}

int TFileStream::Handle() {
    Flush();
    // The caller may use the descriptor directly, so its offset has to equal the logical position
    // first. A closed stream skips this step and returns -1.
    if (fd_ >= 0 && !DropReadAhead()) throw EStreamError("Stream seek error");
    return fd_;
}

int64_t TFileStream::Read(void* buffer, int64_t count) {
    // Pending writes share buf_ with the read-ahead and precede this read in the file, so they
    // have to go out first. If they cannot, nothing is read.
    if (fd_ < 0 || count <= 0 || !FlushWrite()) return 0;
    char* p = static_cast<char*>(buffer);
    int64_t done = 0;
    while (done < count) {
        if (rpos_ < rlen_) {
            size_t take = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(rlen_ - rpos_), count - done));
            std::memcpy(p + done, buf_.data() + rpos_, take);
            rpos_ += take;
            done += static_cast<int64_t>(take);
            continue;
        }
        // The read-ahead is used up here, so osPos_ equals the logical position and the file can
        // be read directly or buf_ refilled.
        rpos_ = rlen_ = 0;
        if (count - done >= static_cast<int64_t>(kFileBuffer)) {  // large reads bypass the buffer
            done += RawRead(p + done, count - done);
            break;
        }
        buf_.resize(kFileBuffer);
        int64_t r = RawRead(buf_.data(), static_cast<int64_t>(kFileBuffer));
        if (r <= 0) break;
        // Even a short refill is handed out by the next turn of the loop. If more is still wanted,
        // another RawRead finds the end and stops it.
        rlen_ = static_cast<size_t>(r);
    }
    return done;
}

int64_t TFileStream::Write(const void* buffer, int64_t count) {
    // Dropping the read-ahead comes last in the test, so a refused write leaves it alone. Without
    // it the bytes would land after the read-ahead instead of at the logical position.
    if (fd_ < 0 || count <= 0 || !canWrite_ || writeError_ || !DropReadAhead()) return 0;
    const char* p = static_cast<const char*>(buffer);
    // With 60000 bytes gathered, 10000 more would pass 65536, so the 60000 are written first and
    // the new ones start an empty buffer.
    if (wlen_ + static_cast<uint64_t>(count) > kFileBuffer && !FlushWrite()) return 0;
    // Nothing is pending at this point: any gathered bytes plus a count this large exceed the
    // buffer and were flushed above, so the order in the file holds.
    if (count >= static_cast<int64_t>(kFileBuffer)) return RawWrite(p, count);
    buf_.resize(kFileBuffer);
    std::memcpy(buf_.data() + wlen_, p, static_cast<size_t>(count));
    wlen_ += static_cast<size_t>(count);
    return count;
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
    if (fd_ < 0) throw EStreamError("Stream seek error");
    Flush();
    // After the flush wlen_ is 0, so the position depends just on osPos_ and the unread part of
    // the read-ahead.
    int64_t logical = osPos_ - static_cast<int64_t>(rlen_ - rpos_);
    int64_t target;
    if (origin == soBeginning) {
        target = offset;
    } else if (origin == soCurrent) {
        target = logical + offset;
    } else {
        struct stat st;
        if (::fstat(fd_, &st) != 0) throw EStreamError("Stream seek error");
        target = st.st_size + offset;
    }
    if (target < 0) throw EStreamError("Stream seek error");
    // With osPos_ 65536 and rlen_ 65536 the buffer covers offsets 0 to 65536, so a seek to 100
    // merely sets rpos_ to 100. The end counts as inside, leaving an empty remainder.
    int64_t bufStart = osPos_ - static_cast<int64_t>(rlen_);
    if (rlen_ > 0 && target >= bufStart && target <= osPos_) {  // inside the read-ahead
        rpos_ = static_cast<size_t>(target - bufStart);
        return target;
    }
    rpos_ = rlen_ = 0;
    if (target != osPos_) {
        if (::lseek(fd_, static_cast<off_t>(target), SEEK_SET) < 0) throw EStreamError("Stream seek error");
        osPos_ = target;
    }
    return target;
}

// Asks the file system instead of moving, so the position and the read-ahead survive. The flush
// makes gathered bytes count towards the size.
int64_t TFileStream::Size() {
    if (fd_ < 0) return 0;
    Flush();
    struct stat st;
    if (::fstat(fd_, &st) != 0) throw EStreamError("Stream seek error");
    return st.st_size;
}

void TFileStream::SetSize(int64_t size) {
    if (fd_ < 0 || size < 0) throw EWriteError("Stream write error");
    int64_t pos = Seek(0, soCurrent);
    // The read-ahead may hold bytes beyond the new end, which a later Read would otherwise still
    // deliver.
    Handle();  // flush and drop the read-ahead
    if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) throw EWriteError("Stream write error");
    // Shrinking pulls a position past the new end back to it; growing leaves the position where it
    // was.
    if (pos > size) Seek(size, soBeginning);
}

// ---- TMemoryStream ---------------------------------------------------------

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
    // Negative when an earlier Seek went beyond the end; the read then returns 0 like one at the
    // end.
    int64_t avail = static_cast<int64_t>(data_.size()) - pos_;
    int64_t n = std::min(count, avail);
    if (n <= 0) return 0;
    std::memcpy(buffer, data_.data() + pos_, static_cast<size_t>(n));
    pos_ += n;
    return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
    if (count <= 0) return 0;
    int64_t end = pos_ + count;
    // With 4 bytes held and the position at 10, writing 3 grows the data to 13 and leaves bytes 4
    // to 9 zero. Inside the data, bytes are overwritten.
    if (end > static_cast<int64_t>(data_.size())) data_.resize(static_cast<size_t>(end));
    std::memcpy(data_.data() + pos_, buffer, static_cast<size_t>(count));
    pos_ = end;
    return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
    int64_t base = origin == soBeginning ? 0 : origin == soCurrent ? pos_ : static_cast<int64_t>(data_.size());
    // Compared against -base so that a position below 0 is refused before pos_ changes: from
    // position 5, an offset of -5 is accepted and -6 raises.
    if (offset < -base) throw EStreamError("Stream seek error");
    pos_ = base + offset;  // beyond the end is allowed; a later Write fills the gap with zeros
    return pos_;
}

void TMemoryStream::SetSize(int64_t size) {
    if (size < 0) throw EWriteError("Stream write error");
    data_.resize(static_cast<size_t>(size));
    if (pos_ > size) pos_ = size;
}

void TMemoryStream::Clear() {
    data_.clear();
    pos_ = 0;
}

// Takes the whole source whatever its position. The bytes go into a separate vector first, so if
// reading raises, the old data and position are kept.
void TMemoryStream::LoadFromStream(TStream& source) {
    source.SetPosition(0);
    int64_t size = source.Size();
    std::vector<uint8_t> d(static_cast<size_t>(size));
    source.ReadBuffer(d.data(), size);
    data_.swap(d);
    pos_ = 0;
}

void TMemoryStream::LoadFromFile(const std::string& fileName) {
    TFileStream f(fileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(f);
}

void TMemoryStream::SaveToStream(TStream& dest) { dest.WriteBuffer(data_.data(), static_cast<int64_t>(data_.size())); }

void TMemoryStream::SaveToFile(const std::string& fileName) {
    AtomicWriteFile(fileName, [this](TStream& s) { SaveToStream(s); });
}

// ---- TStringList -----------------------------------------------------------

int TStringList::Compare(const std::string& a, const std::string& b) const {
    return caseSensitive_ ? AnsiCompareStr(a, b) : AnsiCompareText(a, b);
}

// allowEnd admits index == Count(), which is a valid place to insert but not an element.
void TStringList::CheckIndex(int index, bool allowEnd) const {
    if (index < 0 || index > Count() || (index == Count() && !allowEnd))
        throw EStringListError("List index out of bounds (" + std::to_string(index) + ")");
}

const std::string& TStringList::Strings(int index) const {
    CheckIndex(index);
    return items_[static_cast<size_t>(index)].s;
}

void TStringList::SetStrings(int index, const std::string& s) {
    // Replacing a text in place could break the order on which Find relies. SetObjects has no such
    // check because objects take no part in the order.
    if (sorted_) throw EStringListError("Operation not allowed on sorted string list");
    CheckIndex(index);
    items_[static_cast<size_t>(index)].s = s;
}

void* TStringList::Objects(int index) const {
    CheckIndex(index);
    return items_[static_cast<size_t>(index)].obj;
}

void TStringList::SetObjects(int index, void* obj) {
    CheckIndex(index);
    items_[static_cast<size_t>(index)].obj = obj;
}

int TStringList::Add(const std::string& s) { return AddObject(s, nullptr); }

int TStringList::AddObject(const std::string& s, void* obj) {
    // An unsorted list appends and ignores the duplicate rule. In a sorted one Find replaces index
    // with the first match or the insertion point.
    int index = Count();
    if (sorted_ && Find(s, index)) {
        // The existing entry keeps its own object; obj is not stored. With dupAccept the code
        // falls through and puts the new entry before its equals.
        if (duplicates_ == dupIgnore) return index;
        if (duplicates_ == dupError) throw EStringListError("String list does not allow duplicates");
    }
    items_.insert(items_.begin() + index, Item{s, obj});
    return index;
}

void TStringList::AddStrings(const TStringList& other) {
    for (const Item& it : other.items_) AddObject(it.s, it.obj);
}

void TStringList::Insert(int index, const std::string& s) { InsertObject(index, s, nullptr); }

void TStringList::InsertObject(int index, const std::string& s, void* obj) {
    if (sorted_) throw EStringListError("Operation not allowed on sorted string list");
    CheckIndex(index, true);
    items_.insert(items_.begin() + index, Item{s, obj});
}

void TStringList::Delete(int index) {
    CheckIndex(index);
    items_.erase(items_.begin() + index);
}

void TStringList::Exchange(int a, int b) {
    CheckIndex(a);
    CheckIndex(b);
    std::swap(items_[static_cast<size_t>(a)], items_[static_cast<size_t>(b)]);
}

int TStringList::IndexOf(const std::string& s) const {
    if (sorted_) {
        int i;
        return Find(s, i) ? i : -1;
    }
    for (int i = 0; i < Count(); ++i)
        if (Compare(items_[static_cast<size_t>(i)].s, s) == 0) return i;
    return -1;
}

int TStringList::IndexOfObject(const void* obj) const {
    for (int i = 0; i < Count(); ++i)
        if (items_[static_cast<size_t>(i)].obj == obj) return i;
    return -1;
}

// Finds the first entry not less than s, which relies on the list being in Compare order.
// Searching a, b, b, d for b narrows hi to 2, then 1, then raises lo to 1, giving the first b.
bool TStringList::Find(const std::string& s, int& index) const {
    int lo = 0, hi = Count();
    while (lo < hi) {
        int mid = lo + (hi - lo) / 2;
        if (Compare(items_[static_cast<size_t>(mid)].s, s) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    index = lo;
    return lo < Count() && Compare(items_[static_cast<size_t>(lo)].s, s) == 0;
}

// Entries that compare equal keep their relative order. The sorted flag is untouched, so later
// additions to an unsorted list still go to the end.
void TStringList::Sort() {
    std::stable_sort(items_.begin(), items_.end(),
                     [this](const Item& a, const Item& b) { return Compare(a.s, b.s) < 0; });
}

void TStringList::SetSorted(bool value) {
    // Sorting must precede binary search. Duplicates already present stay, and switching sorting
    // off keeps the current order.
    if (value && !sorted_) Sort();
    sorted_ = value;
}

void TStringList::SetCaseSensitive(bool value) {
    caseSensitive_ = value;
    // The order depends on the comparison, so a sorted list has to be rearranged before Find can
    // be used again.
    if (sorted_) Sort();
}

// The first '=' divides the entry: a=b=c has the name a and the value b=c. An entry without one
// gives an empty name and an empty value.
std::string TStringList::Names(int index) const {
    const std::string& s = Strings(index);
    size_t eq = s.find('=');
    return eq == std::string::npos ? std::string() : s.substr(0, eq);
}

std::string TStringList::ValueFromIndex(int index) const {
    const std::string& s = Strings(index);
    size_t eq = s.find('=');
    return eq == std::string::npos ? std::string() : s.substr(eq + 1);
}

// Searches linearly even in a sorted list and returns the first match; entries without '=' are
// passed over.
int TStringList::IndexOfName(const std::string& name) const {
    for (int i = 0; i < Count(); ++i) {
        const std::string& s = items_[static_cast<size_t>(i)].s;
        size_t eq = s.find('=');
        if (eq != std::string::npos && Compare(s.substr(0, eq), name) == 0) return i;
    }
    return -1;
}

// A missing name and an entry with nothing after its '=' both give an empty text; IndexOfName
// tells them apart.
std::string TStringList::Values(const std::string& name) const {
    int i = IndexOfName(name);
    return i < 0 ? std::string() : ValueFromIndex(i);
}

void TStringList::SetValues(const std::string& name, const std::string& value) {
    int i = IndexOfName(name);
    if (value.empty()) {
        if (i >= 0) Delete(i);
    } else if (i < 0) {
        Add(name + "=" + value);
    } else if (sorted_) {
        Delete(i);
        Add(name + "=" + value);
    } else {
        items_[static_cast<size_t>(i)].s = name + "=" + value;
    }
}

std::string TStringList::Text() const {
    std::string t;
    for (const Item& it : items_) {
        t += it.s;
        t += LineBreak;
    }
    return t;
}

void TStringList::SetText(const std::string& text) {
    items_.clear();
    std::vector<std::string> lines;
    size_t start = 0, n = text.size();
    for (size_t i = 0; i < n; ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            lines.push_back(text.substr(start, i - start));
            // CR LF is one break, so its LF is skipped. The text a CR LF LF b therefore gives a,
            // an empty line and b.
            if (text[i] == '\r' && i + 1 < n && text[i + 1] == '\n') ++i;
            start = i + 1;
        }
    }
    if (start < n) lines.push_back(text.substr(start));
    // Going through Add lets a sorted list order the lines and apply its duplicate rule.
    for (std::string& l : lines) Add(l);
}

std::string TStringList::CommaText() const {
    std::string t;
    for (size_t k = 0; k < items_.size(); ++k) {
        if (k) t += ',';
        const std::string& s = items_[k].s;
        // empty texts are quoted too, so that a list of one empty text reads back
        bool quote = s.empty() || std::any_of(s.begin(), s.end(), [](char c) {
                         return static_cast<unsigned char>(c) <= ' ' || c == '"' || c == ',';
                     });
        if (!quote) {
            t += s;
            continue;
        }
        t += '"';
        for (char c : s) {
            // An inner quote is doubled so that SetCommaText can tell it from the closing one: x"y
            // is written as "x""y".
            if (c == '"') t += '"';
            t += c;
        }
        t += '"';
    }
    return t;
}

void TStringList::SetCommaText(const std::string& text) {
    items_.clear();
    size_t i = 0, n = text.size();
    auto blank = [&](size_t k) { return k < n && static_cast<unsigned char>(text[k]) <= ' '; };
    while (blank(i)) ++i;
    while (i < n) {
        std::string s;
        // Inside quotes blanks and commas are plain text and a doubled quote stands for one.
        // Without a closing quote the text runs to the end of the input.
        if (text[i] == '"') {
            ++i;
            while (i < n) {
                if (text[i] == '"') {
                    if (i + 1 < n && text[i + 1] == '"') {
                        s += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                s += text[i++];
            }
        } else {
            size_t b = i;
            while (i<n&& static_cast<unsigned char>(text[i])> ' ' && text[i] != ',') ++i;
            // Empty when the loop stops at once on a comma, so a,,b gives a, an empty text and b.
            s = text.substr(b, i - b);
        }
        Add(s);
        while (blank(i)) ++i;
        if (i < n && text[i] == ',') {
            // The loop ends after a final comma, so the empty text behind it is added here: "a,"
            // gives a and an empty text.
            if (i + 1 == n) Add("");
            do ++i;
            while (blank(i));
        }
    }
}

void TStringList::LoadFromStream(TStream& stream) {
    // Reads from the current position, unlike TMemoryStream::LoadFromStream. A position beyond the
    // end gives a negative size, which is taken as 0.
    int64_t size = stream.Size() - stream.Position();
    std::string s(static_cast<size_t>(std::max<int64_t>(size, 0)), '\0');
    // Read may deliver fewer bytes than asked for, so the text is cut to what arrived instead of
    // ending in zero characters.
    s.resize(static_cast<size_t>(stream.Read(s.data(), static_cast<int64_t>(s.size()))));
    SetText(s);
}

void TStringList::LoadFromFile(const std::string& fileName) {
    TFileStream f(fileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(f);
}

void TStringList::SaveToStream(TStream& stream) const { stream.WriteBuffer(Text()); }

void TStringList::SaveToFile(const std::string& fileName) const {
    AtomicWriteFile(fileName, [this](TStream& s) { SaveToStream(s); });
}
