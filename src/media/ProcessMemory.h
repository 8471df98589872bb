#pragma once

// How the process's allocator treats memory, set once at the start of a program.

namespace talwyn::media {

// The workers of a split conversion pass megabytes of audio from one thread to another for each
// part; memory handed back to the system after a part is faulted in again, page by page, for the
// next (a second of system time an hour of audio). It is kept for reuse instead, up to a bound.
void keepFreedMemoryForReuse();

}  // namespace talwyn::media
