#pragma once

#include <QAbstractItemModel>
#include <QSet>
#include <QVariantList>

// The projects page's list: every live project of the recent-projects store, newest first,
// with the set of checked projects for the bulk actions, and import and delete.
class ProjectsItemModel : public QAbstractItemModel
{
    Q_OBJECT
    Q_PROPERTY(int checkedCount READ checkedCount WRITE setCheckedCount NOTIFY checkedCountChanged)
    Q_PROPERTY(QString lastErr READ lastErr WRITE setLastErr NOTIFY lastErrChanged)
public:
    enum Roles { IdxRole = 1, DataRole = 2, StatusRole = 3 };

    explicit ProjectsItemModel(QObject* parent = nullptr);

    int checkedCount() const { return m_checked.size(); }
    // The count follows the checked set; QML may write it, which changes nothing.
    void setCheckedCount(int) {}
    QString lastErr() const { return m_lastErr; }
    void setLastErr(const QString& v);

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    Q_INVOKABLE bool isChecked(qint64 id) const;
    Q_INVOKABLE void setChecked(qint64 id, bool checked);
    Q_INVOKABLE void setCheckedAll(bool checked);
    Q_INVOKABLE bool importProject(const QString& projectUrl);
    // Both refuse a project that another window or instance has open and delete nothing of it.
    // False when something was left; lastErr then names each such project, one a line.
    Q_INVOKABLE bool deleteSelProjects();
    Q_INVOKABLE bool deleteProject(int idx);
    Q_INVOKABLE QStringList selProjectUrls() const;

    // Newest "created" first, then the higher store id.
    void sortProjects();

    // Removes the project's own entries from `path` and then the folder when nothing else is left.
    // Refuses a folder whose manifest is no JSON object, and "/", HOME and the default projects
    // root. True when the folder no longer holds a manifest.
    static bool removeProjectFolder(const QString& path);

signals:
    void checkedCountChanged();
    void lastErrChanged();

private:
    enum DeleteResult { Deleted, Refused, Failed };
    DeleteResult deleteOne(const QVariantMap& row, QString& err);
    void announceAllChanged();

    QVariantList m_rows;
    QSet<qint64> m_checked;
    QString m_lastErr;
};
