#pragma once

#include <QString>
#include <QVariantMap>

// What a project folder holds, by file name.
namespace ProjectFiles {
inline const QString kManifest = QStringLiteral("manifest");
inline const QString kDatabase = QStringLiteral("data");
inline const QString kDatabaseWal = QStringLiteral("data-wal"); // SQLite's journal files beside it
inline const QString kDatabaseShm = QStringLiteral("data-shm");
inline const QString kAudio = QStringLiteral("data.wav");
inline const QString kImages = QStringLiteral("images");
} // namespace ProjectFiles

// The manifest's keys.
namespace ManifestKey {
inline const QString kName = QStringLiteral("name");
inline const QString kLang = QStringLiteral("lang");
inline const QString kSpeechRate = QStringLiteral("srate");
inline const QString kCreated = QStringLiteral("created");
inline const QString kDisableSpeaker = QStringLiteral("disable_speaker");
// The file being converted (empty when none), and where its conversion stands.
inline const QString kConvert = QStringLiteral("convert");
inline const QString kConvertStatus = QStringLiteral("convert_status");
inline const QString kConvertErr = QStringLiteral("convert_err");
inline const QString kConvertCur = QStringLiteral("convert_cur");
inline const QString kConvertTotal = QStringLiteral("convert_total");
inline const QString kConvertSecs = QStringLiteral("convert_secs");
} // namespace ManifestKey

// The file "manifest" that makes a folder a project: one JSON object with the project's
// name, language, speech rate, creation time, speaker switch and conversion state.
class ProjectManifest
{
public:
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
