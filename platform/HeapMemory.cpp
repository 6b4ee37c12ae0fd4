#include "platform/HeapMemory.h"

#include <malloc.h>

void ReturnFreeHeapMemory() {
    malloc_trim(0); // 0: keep no extra room at the top of the heap
}
