// Main of the test programs without widgets.
#include "support/SkipAware.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    return SkipAwareResult(RUN_ALL_TESTS());
}
