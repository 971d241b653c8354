#pragma once

// Hands the memory that the program has freed back to the system. The C library keeps freed
// memory for later allocations, and after a large parse most of it lies between blocks still in
// use, where it is not given back on its own. Where the library has no such call, nothing.
void returnFreedMemory();
