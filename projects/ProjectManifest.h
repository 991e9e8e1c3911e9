#pragma once

#include <QString>
#include <QVariantMap>

// The file "manifest" that makes a folder a project: one JSON object with the project's
// name, language, speech rate, creation time, speaker switch and conversion state.
class ProjectManifest
{
public:
    static const QString kFileName; // "manifest"

    // The manifest file at `path` (the file, not its folder). A missing, unreadable or damaged
    // manifest, or one whose top level is not an object, reads as an empty map.
    static QVariantMap projectInfoFromManifest(const QString& path);

    // Writes `map` as the manifest file at `path`: indented JSON, keys sorted, final line feed.
    // The old file is replaced only once the new one is complete, so a crash mid-write keeps
    // the previous manifest. True when the new file is in place.
    static bool saveProjectManifest(const QString& path, const QVariantMap& map);

    // "manifest" inside the folder `dir`.
    static QString manifestPath(const QString& dir);
    // Whether the folder `dir` holds a manifest, i.e. is a project.
    static bool isProjectDir(const QString& dir);
    // Whether the manifest file at `path` parses as one JSON object.
    static bool readsAsObject(const QString& path);
};
