// A fresh store for each test: its own file under the test's scratch
// folder, named through QV_REGISTRY_FILE as every program finds it.
#pragma once

#include "support/ReachableFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

class StoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = std::filesystem::path(std::getenv("QV_TEST_WORK_DIR")) / info->test_suite_name() / info->name();
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        file_ = (dir_ / "registry.db").string();
        setenv("QV_REGISTRY_FILE", file_.c_str(), 1);
    }

    // Moves the test's store into `work` (a folder user 65534 can enter),
    // for the tests whose child drops to that user.
    bool MoveStoreTo(const qvtest::ReachableFolder& work) {
        if (work.Path().empty()) return false;
        dir_ = work.Path() + "/store";
        std::filesystem::create_directory(dir_);
        file_ = (dir_ / "registry.db").string();
        setenv("QV_REGISTRY_FILE", file_.c_str(), 1);
        return true;
    }

    static std::string ReadFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static void WriteFile(const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    }

    std::filesystem::path dir_;
    std::string file_;
};
