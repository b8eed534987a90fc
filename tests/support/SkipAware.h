// The exit code of a test program: CTest reads 77 as "skipped", so a program
// that passed only because some of its tests skipped themselves is listed as
// skipped, not as passed. A failure still fails.
#pragma once

#include <gtest/gtest.h>

inline constexpr int kSkippedExitCode = 77;

inline int SkipAwareResult(int result) {
    if (result == 0 && ::testing::UnitTest::GetInstance()->skipped_test_count() > 0) return kSkippedExitCode;
    return result;
}
