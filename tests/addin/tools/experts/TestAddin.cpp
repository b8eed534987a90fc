// A small add-in library for the expert manager's tests. It registers one
// expert and writes what happens to it (entry, terminate, unload) as lines
// "<event> <own file name>" to addin.log in the test's scratch folder, so
// that copies of it under different names tell their order. Its terminate
// procedure throws when a file "throw-<own file name>" is there, and its
// entry, after handing out its terminate procedure, when "throw-init-<own
// file name>" is.
#include "IdeIntf.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <stdexcept>
#include <string>
#include <sys/stat.h>

namespace {

std::string OwnName() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&OwnName), &info) || !info.dli_fname) return "?";
    // Loaded through its open file, the library's name is /proc/self/fd/N;
    // its file's own name is where that leads.
    std::string path = info.dli_fname;
    char real[PATH_MAX];
    if (::realpath(path.c_str(), real)) path = real;
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Scratch(const std::string& name) {
    const char* dir = std::getenv("QV_TEST_WORK_DIR");
    return std::string(dir ? dir : ".") + "/" + name;
}

void Log(const std::string& event) {
    if (FILE* f = std::fopen(Scratch("addin.log").c_str(), "a")) {
        std::fprintf(f, "%s %s\n", event.c_str(), OwnName().c_str());
        std::fclose(f);
    }
}

class TTestExpert : public TIExpert {
  public:
    std::string ExpertName() override { return "Test Expert " + OwnName(); }
    std::string ExpertAuthor() override { return "Tests"; }
    TExpertStyle ExpertStyle() override { return esAddIn; }
    TExpertState ExpertState() override { return esEnabled; }
    std::string ExpertIdent() override { return "Test." + OwnName(); }
    std::string MenuCaption() override { return "Test"; }
    void LaunchExpert() override {}
};

void TerminateTestExpert() {
    Log("terminate");
    struct stat st {};
    if (::stat(Scratch("throw-" + OwnName()).c_str(), &st) == 0) throw std::runtime_error("terminate failed");
}

struct TUnloadNote {
    ~TUnloadNote() { Log("free"); }
} gUnloadNote;

}  // namespace

extern "C" __attribute__((visibility("default"))) bool
INITEXPERT0016(IdeServices* Services, RegisterExpertProc RegisterProc, TExpertTerminateProc* Terminate) {
    Log(Services ? "init" : "init-nil");
    if (Terminate) *Terminate = TerminateTestExpert;
    struct stat st {};
    if (::stat(Scratch("throw-init-" + OwnName()).c_str(), &st) == 0) throw std::runtime_error("entry failed");
    if (RegisterProc) RegisterProc(new TTestExpert);
    return true;
}
