// Moves the whole test process into a network namespace of its own before
// any test (or thread) starts: whatever the tests broadcast stays inside it.
#include <gtest/gtest.h>

#include "netlab.h"

int main(int argc, char** argv) {
    netlab::enterPrivateNamespace();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
