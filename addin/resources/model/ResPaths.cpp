// Path pieces with Windows separators accepted; see ResPaths.h.
#include "ResPaths.h"

#include <dirent.h>
#include <sys/stat.h>

#include <vector>

static bool IsSep(char C) { return C == '/' || C == '\\' || C == ':'; }

static size_t LastSep(const std::string& P) {
    for (size_t I = P.size(); I > 0; --I)
        if (IsSep(P[I - 1])) return I - 1;
    return std::string::npos;
}

std::string ExtractResFileName(const std::string& Path) {
    size_t S = LastSep(Path);
    return S == std::string::npos ? Path : Path.substr(S + 1);
}

std::string ExtractResFilePath(const std::string& Path) {
    size_t S = LastSep(Path);
    return S == std::string::npos ? std::string() : Path.substr(0, S + 1);
}

std::string ChangeResFileExt(const std::string& Path, const std::string& Ext) {
    size_t S = LastSep(Path);
    size_t Dot = Path.rfind('.');
    if (Dot != std::string::npos && (S == std::string::npos || Dot > S)) return Path.substr(0, Dot) + Ext;
    return Path + Ext;
}

static bool IsFile(const std::string& P) {
    struct stat St;
    return ::stat(P.c_str(), &St) == 0 && S_ISREG(St.st_mode);
}

static bool SameNoCase(const std::string& A, const std::string& B) {
    if (A.size() != B.size()) return false;
    for (size_t I = 0; I < A.size(); ++I) {
        unsigned char X = static_cast<unsigned char>(A[I]), Y = static_cast<unsigned char>(B[I]);
        if (X >= 'a' && X <= 'z') X = static_cast<unsigned char>(X - 32);
        if (Y >= 'a' && Y <= 'z') Y = static_cast<unsigned char>(Y - 32);
        if (X != Y) return false;
    }
    return true;
}

// Walks Parts from Base, taking each component as it is when it exists and
// otherwise the one entry of the folder that matches without regard to case.
static std::string WalkNoCase(std::string Base, const std::vector<std::string>& Parts) {
    for (size_t I = 0; I < Parts.size(); ++I) {
        const std::string& Part = Parts[I];
        std::string Dir = Base.empty() ? "." : Base;
        std::string Next = Base.empty() ? Part : (Base.back() == '/' ? Base + Part : Base + "/" + Part);
        struct stat St;
        if (Part == "." || Part == ".." || ::stat(Next.c_str(), &St) == 0) {
            Base = Next;
            continue;
        }
        DIR* D = ::opendir(Dir.c_str());
        if (!D) return {};
        std::string Found;
        while (dirent* E = ::readdir(D)) {
            if (SameNoCase(E->d_name, Part)) {
                Found = E->d_name;
                break;
            }
        }
        ::closedir(D);
        if (Found.empty()) return {};
        Base = Base.empty() ? Found : (Base.back() == '/' ? Base + Found : Base + "/" + Found);
    }
    return Base;
}

static std::vector<std::string> SplitComponents(const std::string& P) {
    std::vector<std::string> R;
    std::string Cur;
    for (char C : P) {
        if (C == '/' || C == '\\') {
            if (!Cur.empty()) R.push_back(Cur);
            Cur.clear();
        } else {
            Cur += C;
        }
    }
    if (!Cur.empty()) R.push_back(Cur);
    return R;
}

// A path written on Windows: a drive letter or a backslash.
static bool IsWindowsStyle(const std::string& P) {
    const bool Drive = P.size() >= 2 && P[1] == ':' && ((P[0] >= 'A' && P[0] <= 'Z') || (P[0] >= 'a' && P[0] <= 'z'));
    return Drive || P.find('\\') != std::string::npos;
}

std::string ResolveStoredPath(const std::string& Stored, const std::string& DrcPath) {
    if (Stored.empty()) return {};
    if (IsFile(Stored)) return Stored;
    const bool Windows = IsWindowsStyle(Stored);
    // An absolute path of this system names one file: when it is not there,
    // the file is missing, whatever lies beside the database.
    if (!Windows && Stored[0] == '/') return {};
    std::string P = Stored;
    if (Windows && P.size() >= 2 && P[1] == ':') P = P.substr(2);
    std::vector<std::string> Parts = SplitComponents(P);
    if (Parts.empty()) return {};
    // Every component, the leading folders too, below the database's folder:
    // dropping one would find a different file that merely has the name.
    std::string Folder = ExtractResFilePath(DrcPath);
    if (Folder.empty()) Folder = "./";
    // The folder without its last "/", or the root itself (built, not
    // assigned: assigning "/" made GCC 12 at -O3 warn of an overlapping copy).
    const std::string Base = Folder.size() > 1 ? Folder.substr(0, Folder.size() - 1) : std::string("/");
    std::string R = WalkNoCase(Base, Parts);
    return !R.empty() && IsFile(R) ? R : std::string();
}

bool IsBareFileName(const std::string& Name) {
    if (Name.empty() || Name == "." || Name == "..") return false;
    for (char C : Name) {
        unsigned char U = static_cast<unsigned char>(C);
        if (U < 0x20 || C == '/' || C == '\\' || C == ':') return false;
    }
    return true;
}
