// The readers of what a container declares of its own extent, on any bytes: as they are, and
// followed by a long run of zeros as a recorder's preallocated file is.

#include "FuzzInput.h"
#include "media/input/DeclaredSize.h"

#include <cstdio>
#include <cstdlib>

namespace {

const talwyn::fuzz::Property check("declared size");

void readAs(const talwyn::fuzz::MemoryFile& file, int64_t expectedSize) {
    using talwyn::media::DeclaredSize;
    const DeclaredSize size = talwyn::media::declaredSizeOf(file.path());
    check(size.fileSize == expectedSize, "the file's size is its size");
    check(size.dataEnd >= -1, "an end is a place or -1");
    check(size.zeroTail == -1 || (size.zeroTail >= 0 && size.zeroTail < size.fileSize),
          "zeros begin inside the file");
    check(size.zeroTail == -1 || size.dataEnd >= 0, "zeros follow declared data");
    check(size.declaredSamples <= 0 || size.sampleRate > 0, "samples are counted at a rate");
    (void)talwyn::media::headerProblemOf(file.path());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const talwyn::fuzz::MemoryFile file;
    file.fill(data, size);
    readAs(file, int64_t(size));
    constexpr off_t kTail = (1 << 20) + 3;
    file.fill(data, size, off_t(size) + kTail);
    readAs(file, int64_t(size) + kTail);
    return 0;
}
