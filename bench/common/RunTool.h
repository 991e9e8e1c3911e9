#pragma once
// Runs a reader or converter to its end and tells whether it succeeded; its errors show.

#include <QProcess>
#include <QString>
#include <QStringList>

namespace benchtool {

inline bool run(const QString& prog, const QStringList& args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(prog, args);
    return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace benchtool
