// Qt Quick tests of the control bars, the compact windows and the highlights panel, over the real types.
#include <QtQuickTest>

#include "QuickTestSetup.h"

QUICK_TEST_MAIN_WITH_SETUP(qmlpanels, QuickTestSetup)
