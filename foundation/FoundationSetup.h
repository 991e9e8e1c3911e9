#pragma once

// Process-wide set-up of the foundation layer, done once at start-up by the program and by the
// tests that need it.
namespace FoundationSetup {

// Registers the types this layer passes through QVariant, queued signals and QML calls under their
// own names. Safe to call more than once.
void registerMetaTypes();

} // namespace FoundationSetup
