#pragma once

// Process-wide set-up of the foundation layer, done once at start-up by the program and by the
// tests that need it.
namespace FoundationSetup {

// Registers the types this layer passes through QVariant, queued signals and QML calls under their
// own names. Safe to call more than once.
void registerMetaTypes();

// Puts the C library's number conversion (LC_NUMERIC) back to the C convention. The application
// object sets every category from the user's locale; libvosk then writes its JSON numbers with a
// decimal comma under many of them. Called right after the application object is made.
void useCNumbers();

} // namespace FoundationSetup
