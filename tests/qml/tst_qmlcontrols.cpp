// Qt Quick tests of the window frame, navigation, message box, toast and controls.
#include <QtQuickTest>

#include "QuickTestSetup.h"

QUICK_TEST_MAIN_WITH_SETUP(qmlcontrols, QuickTestSetup)
