/*
 * Wraps one OpenCC converter. init() opens a named configuration once, preferring the application
 * bundle's Resources/config folder and otherwise OpenCC's installed data. convert() runs UTF-8
 * text through it. A mutex serialises both calls, and without a successful init, convert returns
 * its input unchanged.
 */
#include "foundation/ChineseConverter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>
#include <QStandardPaths>

#include <opencc/opencc.h>

#include <cstdio>

namespace {
// Handle value that opencc_open gives on failure; init also treats null as failure.
const opencc_t kOpenFailed = reinterpret_cast<opencc_t>(-1);

// An absolute name comes back unchanged, since absoluteFilePath returns it as is. When neither
// place has the file, the bundle path is still returned.
QString configPath(const QString& name)
{
    const QDir exeDir(QCoreApplication::applicationDirPath());
    const QDir bundleConfig(QDir::cleanPath(exeDir.absoluteFilePath(QStringLiteral("../Resources/config"))));
    const QString bundled = bundleConfig.absoluteFilePath(name);
    if (QFileInfo(name).isAbsolute() || QFileInfo::exists(bundled))
        return bundled;
    // The bundle ships no configuration of that name: use the one installed with OpenCC.
    const QString system =
        QStandardPaths::locate(QStandardPaths::GenericDataLocation, QStringLiteral("opencc/") + name);
    return system.isEmpty() ? bundled : system;
}
} // namespace

void ChineseConverter::Closer::operator()(void* h) const
{
    opencc_close(static_cast<opencc_t>(h));
}

ChineseConverter::ChineseConverter() = default;
ChineseConverter::~ChineseConverter() = default;

bool ChineseConverter::init(const QString& name)
{
    QMutexLocker lock(&mutex);
    // A later init is a no-op returning true, even with a different name.
    if (handle)
        return true;
    opencc_t h = opencc_open(configPath(name).toLocal8Bit().constData());
    if (h == kOpenFailed || !h) {
        fprintf(stderr, "OpenCC Error: %s\n", opencc_error());
        return false;
    }
    handle.reset(h);
    return true;
}

QString ChineseConverter::convert(const QString& text)
{
    QMutexLocker lock(&mutex);
    if (!handle)
        return text;
    const QByteArray utf8 = text.toUtf8();
    char* out =
        opencc_convert_utf8(static_cast<opencc_t>(handle.get()), utf8.constData(), static_cast<size_t>(utf8.size()));
    // A failed conversion gives back the input; a successful result is freed with the library's
    // own release call.
    if (!out)
        return text;
    const QString result = QString::fromUtf8(out);
    opencc_convert_utf8_free(out);
    return result;
}
