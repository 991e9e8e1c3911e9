#pragma once

#include "export/ExportOnThread.h"

#include <QDir>
#include <QString>

// One project's transcript as UTF-8 text, and with the highlights option a second file with
// the highlights and comments and their replies. Runs on a thread of its own.
class ExportTxt : public ExportOnThread
{
    Q_OBJECT
public:
    ExportTxt(QDir out, QString project, ExportHandlingItemModel* model);

protected:
    bool write(const Input& in) override;
};
