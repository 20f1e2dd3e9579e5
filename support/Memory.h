// The out-of-memory exits. Object allocations end the process silently through the handler
// that installOutOfMemoryHandler puts in place; plain blocks from allocateChecked are
// checked explicitly and reported before the process ends.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rowhaul {

// malloc with the report below when it returns null; free the block with std::free.
void* allocateChecked(size_t size);

// Returns when block is not null; otherwise writes the "QMAlloc" report straight to the
// standard output descriptor, posts the fatal CodeOutOfMemory message and never returns.
void checkAllocation(void* block, int32_t size, const char* file, int32_t line);

void installOutOfMemoryHandler();

}  // namespace rowhaul
