#pragma once
// Alternate signal stacks. A thread that overflows its stack can only run a
// fatal-signal handler (the crash report) on a stack of its own: every thread
// the program starts calls ensure_alternate_signal_stack() first.

namespace vestrano {

// Gives the calling thread an alternate signal stack, freed when the thread
// ends. A thread that already has one (the main thread after the crash
// handlers are installed, or every thread under AddressSanitizer) keeps it.
void ensure_alternate_signal_stack();

}  // namespace vestrano
