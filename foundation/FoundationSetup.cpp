#include "foundation/FoundationSetup.h"

#include "foundation/Sqlite3Row.h"

#include <QMetaType>
#include <QQuickTextDocument>

namespace FoundationSetup {

void registerMetaTypes()
{
    qRegisterMetaType<QQuickTextDocument*>("QQuickTextDocument*");
    qRegisterMetaType<Sqlite3Row::TypeTextBytes>("Sqlite3Row::TypeTextBytes");
}

} // namespace FoundationSetup
