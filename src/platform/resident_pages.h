#pragma once

#include <cstddef>

// Backs a range of writable memory with pages in one call, instead of one fault per page at
// its first write; for a buffer that is about to be written all over. Returns whether the
// system did so: where it has no such call (or refuses it) nothing changes and the pages come
// one fault at a time, as always.
bool makePagesResident(void* begin, std::size_t size);
