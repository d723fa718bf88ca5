// The unit tests link with malloc wrapped (-Wl,--wrap=malloc): a request of
// the size set here is refused once, as a system out of memory refuses it,
// and every other request is passed on.
#pragma once

#include <cstddef>

// Refuses the next request for exactly `bytes` bytes.
void refuseNextMalloc(std::size_t bytes);
