#pragma once
// Starting the real program the way every run begins.

#include "AppDriver.h"
#include "MainWindowLayout.h"

// Starts the program and waits for the home page, whose current navigation button is drawn blue.
// Returns the main window's id, or an empty string when it did not come up.
inline QString startMainWindow(AppDriver& drv, const QProcessEnvironment& env)
{
    if (!drv.start(QStringLiteral(SONAVERT_APP), env))
        return {};
    const QString wid = AppDriver::waitWindow(layout::kMainTitle);
    if (wid.isEmpty())
        return {};
    AppDriver::settledGeometry(wid);
    const bool painted = drv.waitShown(wid, [](const QImage& img) {
        return AppDriver::pixels(img, layout::kNavHomeArea, layout::kAccent).size() > 500;
    });
    return painted ? wid : QString();
}
