// Calls the grep window's entry with nothing but the project manager's
// library linked (see CMakeLists.txt): the link must fail, as that library
// reaches the grep window only through the add-in.
#include "ToolEntries.h"

int main(int argc, char**) {
    if (argc > 1) ShowGrepWindowOnFile(nullptr, "");
    return 0;
}
