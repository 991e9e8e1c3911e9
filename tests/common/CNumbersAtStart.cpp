// Linked into every test program: from its application object on, the C library's numbers are
// in the C convention whatever the locale the test runs under, as in the program (app/main.cpp).
// It runs inside the application object's constructor, after Qt has taken the user's locale.
#include "foundation/FoundationSetup.h"

#include <QCoreApplication>

namespace {
void useCNumbers()
{
    FoundationSetup::useCNumbers();
}
} // namespace

Q_COREAPP_STARTUP_FUNCTION(useCNumbers)
