/*
 * Registers the GL environment before the run, so that gtest sets it up.
 */
#include "tests/gl/gl_test_env.h"

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    registerGlEnvironment();
    return RUN_ALL_TESTS();
}
