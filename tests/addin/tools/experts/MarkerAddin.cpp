// A library that exports the expert entry and whose constructor appends a
// line to "marker" in the test's scratch folder the moment the loader runs
// it: the load-check tests show with it that nothing of a refused file runs.
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

__attribute__((constructor)) void Mark() {
    const char* dir = std::getenv("QV_TEST_WORK_DIR");
    if (FILE* f = std::fopen((std::string(dir ? dir : ".") + "/marker").c_str(), "a")) {
        std::fputs("ran\n", f);
        std::fclose(f);
    }
}

}  // namespace

extern "C" __attribute__((visibility("default"))) bool INITEXPERT0016(void*, void*, void*) { return false; }
