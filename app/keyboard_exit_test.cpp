// Esc ends the process: these run the handler in a child process, which
// needs no display: the toolkit's teardown does nothing before glutInit,
// and the handler's GL calls do nothing without a current context.

#include "app/handlers.h"

#include <gtest/gtest.h>
#include <key_bindings.h>

#include <cstdlib>

namespace {

TEST(EscapeKeyDeathTest, ExitsWithStatusZeroWherePointerIs)
{
    const int positions[][2] = {{0, 0}, {350, 250}, {699, 499}, {-40, -40}, {100000, -100000}};
    for (const auto &p : positions) {
        EXPECT_EXIT(onKey(27, p[0], p[1]), ::testing::ExitedWithCode(0), "")
            << "pointer at (" << p[0] << ", " << p[1] << ")";
    }
}

TEST(OtherCharacterKeysDeathTest, NoneEndsTheProgram)
{
    // Every 8-bit code without a binding (letters of both cases, digits,
    // Space, Enter, Backspace, Delete, and the high half) returns; only then
    // does the child end, with a status that no key handler uses.
    EXPECT_EXIT(
        {
            for (int key = 0; key < 256; ++key) {
                if (!isBound(KeyHandler::onKey, key)) {
                    onKey(static_cast<unsigned char>(key), 10, 10);
                }
            }
            std::_Exit(3);
        },
        ::testing::ExitedWithCode(3), "");
}

} // namespace
