#pragma once

#include <QString>

// The bundle's QML modules: "<exe dir>/../Resources/_qml_zip" is unpacked into `moduleDir`
// and "<moduleDir>/Plugins" links to "<exe dir>/../Plugins".
class QmlModuleArchive
{
public:
    // Returns the import path to add ("<moduleDir>/Resources/qml"), or "" when the bundle has no archive.
    static QString install(const QString& exeDir, const QString& moduleDir);
};
