#include "media/ProcessMemory.h"

#include <malloc.h>

namespace talwyn::media {

void keepFreedMemoryForReuse() {
    constexpr int kKept = 32 << 20;
    mallopt(M_TRIM_THRESHOLD, kKept);
}

}  // namespace talwyn::media
