#pragma once
// Advice for large fresh buffers: megabytes faulted in one small page at a time cost several times
// the work that fills them. Any thread.

#include <cstddef>

namespace torvo {

/// Asks the kernel to back the whole pages of [data, data + size) with huge pages where it can.
/// Only advice: where refused or unsupported nothing changes; below 2 MiB it does nothing.
void AdviseHugePages(void* data, std::size_t size);

}  // namespace torvo
