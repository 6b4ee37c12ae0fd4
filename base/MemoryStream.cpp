// In-memory byte stream.
#include "base/MemoryStream.h"

#include <cstring>

// Returning early keeps a null data with count 0 away from memcpy; writing past the end zero-fills
// any gap before Position.
void TMemoryStream::Write(const void* data, std::size_t count) {
    if (count == 0)
        return;
    if (Bytes.size() < Position + count)
        Bytes.resize(Position + count);
    std::memcpy(Bytes.data() + Position, data, count);
    Position += count;
}
