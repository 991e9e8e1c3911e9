#pragma once

#include "foundation/Sqlite3Row.h"

#include <QAbstractItemModel>
#include <QList>

// The languages of the language list (LangDb) for the language-model dialog: shown name and
// whether a standard- and a higher-accuracy model exist. GUI thread only.
class VoskLangItemModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    enum Roles {
        IdxRole = Qt::UserRole + 1,
        IdRole,
        NameRole,
        FnRole,
        HasSRole,
        HasHRole,
    };

    explicit VoskLangItemModel(QObject* parent = nullptr);

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Reloads the rows whose English or native name contains `kw`; "" brings all back.
    Q_INVOKABLE void search(const QString& kw);

private:
    QList<Sqlite3Row> rows;
};
