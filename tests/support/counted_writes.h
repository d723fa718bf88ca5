// The unit tests link with write wrapped (-Wl,--wrap=write), where the
// linker can wrap a symbol: the calls that the library makes to one
// descriptor chosen here are counted, with the longest run of them that
// found it full (EAGAIN), and every call is passed on.
#pragma once

#include <cstddef>

struct CountedWrites {
    std::size_t calls;
    std::size_t mostFullInARow;
};

// Counts from now on the writes to fd (-1: none).
void countWritesTo(int fd);

CountedWrites countedWrites();
