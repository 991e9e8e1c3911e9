#pragma once

// Process-wide set-up of the speech layer, done once at start-up by the program, and by the tests
// and benchmarks that need it.
namespace SpeechSetup {

// Registers the recognition result types under their own names, so queued signals carry them.
// Registers the foundation layer's types too. Safe to call more than once.
void registerMetaTypes();

// Tunes the C allocator for the recogniser. Call before any recognition thread starts.
void tuneAllocator();

} // namespace SpeechSetup
