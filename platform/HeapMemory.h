// The C heap's free memory, given back to the system.
#pragma once

// Returns the heap's free pages to the system (glibc's malloc_trim).
//
// Why the program needs it: Mesa's llvmpipe allocates and frees its per-frame working set, up to
// about 20 MB of 64 KiB scene blocks, on the C heap, and the allocator keeps every page that was
// ever in use. Without this call the resident size of a long session is the working set of its
// most demanding view so far, not of the present one. Takes about 0.7 ms; the next frame then
// faults in again the pages it needs.
void ReturnFreeHeapMemory();
