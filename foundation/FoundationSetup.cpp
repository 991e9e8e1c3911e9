/*
 * Process-wide start-up calls: registers meta types for the layer, and puts the C library's
 * numeric locale back to the C convention.
 */
#include "foundation/FoundationSetup.h"

#include "foundation/Sqlite3Row.h"

#include <QMetaType>
#include <QQuickTextDocument>

#include <clocale>

namespace FoundationSetup {

void registerMetaTypes()
{
    qRegisterMetaType<QQuickTextDocument*>("QQuickTextDocument*");
    qRegisterMetaType<Sqlite3Row::TypeTextBytes>("Sqlite3Row::TypeTextBytes");
}

void useCNumbers()
{
    std::setlocale(LC_NUMERIC, "C");
}

} // namespace FoundationSetup
