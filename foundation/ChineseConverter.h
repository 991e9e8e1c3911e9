#pragma once

#include <QMutex>
#include <QString>

#include <memory>

// Converts Chinese text between script conventions with one OpenCC configuration.
// Without a usable configuration text passes through unchanged.
// Thread safety: init and convert may be called from several threads at once.
class ChineseConverter
{
public:
    ChineseConverter();
    ~ChineseConverter();
    ChineseConverter(const ChineseConverter&) = delete;
    ChineseConverter& operator=(const ChineseConverter&) = delete;

    // Opens the configuration `name` (e.g. "s2tw.json") from the bundle's config folder, or from
    // OpenCC's installed data when the bundle lacks it. Only the first successful call opens one.
    bool init(const QString& name);
    QString convert(const QString& text);

private:
    struct Closer
    {
        void operator()(void* handle) const;
    };

    QMutex mutex;
    std::unique_ptr<void, Closer> handle;
};
