// Preloaded into the program to give it a leak the memory check must see:
// every glutSwapBuffers keeps a small block of its own, written so that its
// page is really resident, and never frees it. Only the soak test of the
// memory check itself uses it.

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>

namespace {

// Each block holds the one before it, so none is ever lost to an
// optimiser that sees a store nobody reads.
struct Block {
    Block *previous;
    unsigned char filler[8];
};
static_assert(sizeof(Block) == 16, "a few bytes a frame");

Block *volatile newest = nullptr;

} // namespace

extern "C" void glutSwapBuffers()
{
    using Swap = void (*)();
    static const Swap real = reinterpret_cast<Swap>(dlsym(RTLD_NEXT, "glutSwapBuffers"));
    auto *block = static_cast<Block *>(std::malloc(sizeof(Block)));
    if (block != nullptr) {
        block->previous = newest;
        std::memset(block->filler, 0x5a, sizeof(block->filler));
        newest = block;
    }
    real();
}
