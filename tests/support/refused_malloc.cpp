/*
 * Fails one malloc of a chosen size, then lets requests through again.
 */
#include "tests/support/refused_malloc.h"

#include <cerrno>

namespace {

std::size_t refused = 0;  // 0: none

}  // namespace

extern "C" void* __real_malloc(std::size_t bytes);

extern "C" void* __wrap_malloc(std::size_t bytes) {
    if (refused != 0 && bytes == refused) {
        // Disarmed first, so a retry of the same size succeeds.
        refused = 0;
        errno = ENOMEM;
        return nullptr;
    }
    return __real_malloc(bytes);
}

void refuseNextMalloc(std::size_t bytes) {
    refused = bytes;
}
