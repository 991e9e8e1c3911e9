#pragma once

// Process-wide set-up of the projects layer, done once at start-up by the program and by the
// tests that need it.
namespace ProjectsSetup {

// Registers the segment and speaker types under their own names, so queued signals carry them,
// and the lower layers' types too. Safe to call more than once.
void registerMetaTypes();

} // namespace ProjectsSetup
