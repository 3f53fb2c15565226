#pragma once
// Descriptors that outlive an exec. The program opens its own descriptors
// close-on-exec; libraries do not always (libcurl's wake-up socket pairs, a
// stream opened by the C++ library). The sweep below marks every descriptor
// above the standard three close-on-exec: right after a library made some,
// and before the program starts another one.
#include <vector>

namespace vestrano {

// Marks every open descriptor from 3 up close-on-exec. Async-signal-safe only
// in the close_range form, so a child after fork does it itself.
void mark_descriptors_close_on_exec();

// The open descriptors from 3 up that would reach a new program: for tests
// and checks. Read from /proc/self/fd.
std::vector<int> inheritable_descriptors();

}  // namespace vestrano
