#pragma once

#include <QString>

// The system's reason for a failed call, always in the program's own language (English), so a
// message never mixes the user's message language with the program's texts.
namespace syserror {

// The text for `err` ("No space left on device"), whatever LC_MESSAGES says.
QString text(int err);

} // namespace syserror
