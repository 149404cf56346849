#pragma once

#include <cstddef>

namespace quelvar {

// Asks the kernel to back the whole 2 MiB pages inside [data, data + size) with huge pages.
// Call it on fresh, untouched memory before filling it: here faulting memory in page by
// page costs far more than filling it, and huge pages make that several times cheaper for
// large buffers (the file text, the record list). Only a hint: ignored if refused.
void PreferHugePages(void* data, std::size_t size);

} // namespace quelvar
