#pragma once

#include "export/ExportOnThread.h"

#include <QByteArray>
#include <QDir>
#include <QString>

// One project's transcript as a stand-alone HTML page that looks like the conversation view,
// and with the highlights option a second page of the highlights and comments with their replies.
// The pictures are copied next to the pages. Runs on a thread of its own.
class ExportHtml : public ExportOnThread
{
    Q_OBJECT
public:
    ExportHtml(QDir out, QString project, ExportHandlingItemModel* model);

    // The first lines of both pages, up to the viewport line.
    static QByteArray head();
    // The start of the highlights page, up to its "<body>".
    static QByteArray highlightsHead();

protected:
    bool write(const Input& in) override;
};
