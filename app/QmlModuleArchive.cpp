#include "app/QmlModuleArchive.h"

#include "foundation/ziputil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

QString QmlModuleArchive::install(const QString& exeDir, const QString& moduleDir)
{
    const QString archive = QDir(exeDir).absoluteFilePath(QStringLiteral("../Resources/_qml_zip"));
    if (!QFileInfo(archive).isFile())
        return QString();

    // Failures of these steps are not fatal: the engine's own import paths still serve.
    try {
        ziputil::unzipThrow(QDir::cleanPath(archive), QDir(moduleDir), nullptr, nullptr);
    } catch (const std::exception&) {
    }

    const QString plugins = QDir::cleanPath(QDir(exeDir).absoluteFilePath(QStringLiteral("../Plugins")));
    const QString link = moduleDir + QStringLiteral("/Plugins");
    const QFileInfo existing(link);
    // Only a link or a plain file is replaced; a real folder of that name is left alone.
    if (existing.isSymLink() || existing.isFile())
        QFile::remove(link);
    if (!QFileInfo(link).exists() && !QFileInfo(link).isSymLink())
        QFile::link(plugins, link);

    return moduleDir + QStringLiteral("/Resources/qml");
}
