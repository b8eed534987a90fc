// A launcher without a Qt application: the run exports refuse instead of
// taking the process down.
#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

TEST(AddinWithoutApplication, RunExportsRefuse) {
    void* lib = dlopen(QV_BINARY_DIR "/bin/libquorvane.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    for (const char* name : {"RunGrepExpert", "RunExpertExpert", "RunDebugWinExpert"}) {
        auto f = reinterpret_cast<bool (*)(void*)>(dlsym(lib, name));
        ASSERT_NE(f, nullptr) << name;
        EXPECT_FALSE(f(nullptr)) << name;
    }
    auto dpr = reinterpret_cast<bool (*)()>(dlsym(lib, "RunDprExpert"));
    ASSERT_NE(dpr, nullptr);
    EXPECT_FALSE(dpr());
    auto res = reinterpret_cast<bool (*)(void*, const char*, const char*)>(dlsym(lib, "RunResourceExpert"));
    ASSERT_NE(res, nullptr);
    EXPECT_FALSE(res(nullptr, "", nullptr));
}

}  // namespace
