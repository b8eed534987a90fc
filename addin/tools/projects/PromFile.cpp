// Reading and writing the project group file, and reading a project source
// for the details dialog. Files are read whole, up to a cap, into memory;
// lines are split here rather than by a general reader so that a CR, an LF
// and a CR LF each end exactly one line.
#include "PromFile.h"

#include "StrUtils.h"
#include "rtl/Ansi.h"
#include "rtl/AtomicFile.h"
#include "rtl/Classes.h"

#include <algorithm>
#include <ctime>
#include <string_view>
#include <sys/stat.h>

namespace projects {

namespace {

std::string ReadCapped(const std::string& FileName, int64_t Cap, TFileStamp* Stamp = nullptr) {
    TFileStream f(FileName, fmOpenRead);
    if (Stamp) *Stamp = FileStampOf(f.Handle());
    const int64_t size = f.Size();
    if (size < 0 || size > Cap) throw EReadError("File " + FileName + " is too large");
    std::string bytes(static_cast<size_t>(size), '\0');
    if (size > 0) f.ReadBuffer(bytes.data(), size);
    return bytes;
}

// Calls Line for each line of Bytes; a last line without an end counts, an
// end at the very end of the bytes adds no empty line.
template <class F>
void ForEachLine(const std::string& Bytes, F&& Line) {
    size_t start = 0;
    const size_t n = Bytes.size();
    while (start < n) {
        size_t end = start;
        while (end < n && Bytes[end] != '\r' && Bytes[end] != '\n') ++end;
        Line(std::string_view(Bytes).substr(start, end - start));
        if (end < n && Bytes[end] == '\r' && end + 1 < n && Bytes[end + 1] == '\n') ++end;
        start = end + 1;
    }
}

}  // namespace

void ParseOtl(const std::string& Bytes, std::vector<TOtlNode>& Nodes) {
    Nodes.clear();
    ForEachLine(Bytes, [&](std::string_view line) {
        if (line == "\x1A") return;
        TOtlNode node;
        const size_t mark = line.find('\x01');
        std::string_view text = line.substr(0, mark);
        if (mark != std::string_view::npos) node.Path = std::string(line.substr(mark + 1));
        size_t indent = 0;
        while (indent < text.size() && (text[indent] == '\t' || text[indent] == ' ')) ++indent;
        node.Text = std::string(text.substr(indent));
        // Levels count from the nodes already built: the first line is a
        // root whatever its indent, and a shallower line closes as many
        // levels as it lacks.
        const int64_t level = static_cast<int64_t>(indent);
        if (Nodes.empty()) {
            node.Level = 0;
        } else {
            const int previous = Nodes.back().Level;
            if (level > previous + 1) throw EOtlLevelError("Invalid item level assignment");
            node.Level = static_cast<int>(level);
        }
        Nodes.push_back(std::move(node));
    });
}

void ReadOtlFile(const std::string& FileName, std::vector<TOtlNode>& Nodes, TFileStamp* Stamp) {
    Nodes.clear();
    ParseOtl(ReadCapped(FileName, kMaxOtlSize, Stamp), Nodes);
}

bool OtlHoldsPath(const std::string& Path) { return Path.find_first_of("\r\n") == std::string::npos; }

std::string ShownPath(const std::string& Path) {
    std::string shown;
    for (char c : Path) shown += c == '\r' ? std::string("\\r") : c == '\n' ? std::string("\\n") : std::string(1, c);
    return shown;
}

std::string FormatOtl(const std::vector<TOtlNode>& Nodes) {
    std::string out;
    for (const TOtlNode& n : Nodes) {
        if (!OtlHoldsPath(n.Text) || !OtlHoldsPath(n.Path))
            throw EWriteError("Project " + ShownPath(n.Text) + " (" + ShownPath(n.Path) +
                              ") holds a line break, which a project group file cannot hold");
        out.append(static_cast<size_t>(std::max(n.Level, 0)), '\t');
        out += n.Text;
        if (!n.Path.empty()) {
            out += '\x01';
            out += n.Path;
        } else if (n.Level <= 0 && n.Text == "\x1A") {
            // A root folder named by the end marker alone would read back
            // as the marker; an empty path keeps it a folder.
            out += '\x01';
        }
        out += "\r\n";
    }
    return out;
}

TFileStamp WriteOtlFile(const std::string& FileName, const std::vector<TOtlNode>& Nodes) {
    const std::string bytes = FormatOtl(Nodes);
    return AtomicWriteFile(FileName, [&](TStream& s) {
        if (!bytes.empty()) s.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    });
}

std::string ProjectTitle(const std::string& Path) {
    const size_t slash = Path.rfind('/');
    std::string name = slash == std::string::npos ? Path : Path.substr(slash + 1);
    const size_t dot = name.find('.');
    if (dot != std::string::npos) name.resize(dot);
    return name;
}

TDprDetails ParseDpr(const std::string& FileName, const std::string& Bytes) {
    TDprDetails d;
    const size_t slash = FileName.rfind('/');
    const std::string name = AnsiUpperCase(slash == std::string::npos ? FileName : FileName.substr(slash + 1));
    const size_t dot = name.find('.');
    // Without a "." the base is empty, and an empty base names no line.
    const std::string base = dot == std::string::npos ? std::string() : name.substr(0, dot);
    bool header = false;
    ForEachLine(Bytes, [&](std::string_view raw) {
        if (raw.empty()) return;
        const std::string line = AnsiUpperCase(TrimText(std::string(raw)));
        if (!header && !base.empty() && line.find(base) != std::string::npos) {
            header = true;
            d.Kind = line.find("LIBRARY") != std::string::npos ? "DLL" : "EXE";
            return;
        }
        const size_t in = line.find(" IN ");
        if (in == std::string::npos) return;
        TDprUnit u;
        u.Unit = TrimText(line.substr(0, in));
        const std::string rest = line.substr(in + 4);
        const size_t brace = rest.find('{');
        if (brace != std::string::npos) {
            u.File = TrimText(rest.substr(0, brace));
            const size_t close = rest.find('}', brace + 1);
            u.Class = close == std::string::npos ? std::string() : TrimText(rest.substr(brace + 1, close - brace - 1));
        } else {
            u.File = rest;
            u.Class.assign(1, '?');  // assigning "?" made GCC 12 at -O3 warn of an overlapping copy
        }
        d.Units.push_back(std::move(u));
    });
    return d;
}

TDprDetails ReadDprFile(const std::string& FileName) { return ParseDpr(FileName, ReadCapped(FileName, kMaxDprSize)); }

bool FileExists(const std::string& FileName) {
    struct stat st {};
    return !FileName.empty() && ::stat(FileName.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool FileLastWrite(const std::string& FileName, TDateTime& When) {
    struct stat st {};
    if (FileName.empty() || ::stat(FileName.c_str(), &st) != 0) return false;
    const time_t t = st.st_mtim.tv_sec;
    struct tm local {};
    if (!::localtime_r(&t, &local)) return false;
    TDateTime date = 0, time = 0;
    if (!TryEncodeDate(static_cast<uint16_t>(local.tm_year + 1900), static_cast<uint16_t>(local.tm_mon + 1),
                       static_cast<uint16_t>(local.tm_mday), date) ||
        !TryEncodeTime(static_cast<uint16_t>(local.tm_hour), static_cast<uint16_t>(local.tm_min),
                       static_cast<uint16_t>(std::min(local.tm_sec, 59)), 0, time))
        return false;
    When = date >= 0 ? date + time : date - time;
    return true;
}

std::string ChangeFileExt(const std::string& FileName, const std::string& Ext) {
    const size_t slash = FileName.rfind('/');
    const size_t dot = FileName.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return FileName + Ext;
    return FileName.substr(0, dot) + Ext;
}

}  // namespace projects
