#include "media/ProcessMemory.h"

#include <malloc.h>

namespace talwyn::media {

void keepFreedMemoryForReuse() {
    // Setting either bound stops the allocator from moving them itself; a part's buffers of a
    // few megabytes come from the heap and go back to it, never mapped and unmapped each time.
    constexpr int kKept = 32 << 20;
    constexpr int kMappedFrom = 16 << 20;
    mallopt(M_TRIM_THRESHOLD, kKept);
    mallopt(M_MMAP_THRESHOLD, kMappedFrom);
}

}  // namespace talwyn::media
