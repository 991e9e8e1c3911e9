/*
 * Tests LangDb, the SQLite store of speech languages and their model folders. It covers seeding
 * and reopening, a damaged database file, display names, keyword search, recency ordering, where
 * model folders are looked up, per-accuracy path storage, download URLs and the default save
 * folder. The bundle models root is set once in initTestCase. init() then closes any connection,
 * deletes lang.db and both model roots, and opens a newly seeded database, so no test sees
 * another's changes.
 */
#include "foundation/pathutil.h"
#include "speech/LangDb.h"

#include <sqlcipher/sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <sys/stat.h>

#include <memory>

// Every test gets a freshly seeded "lang.db" in the throw-away HOME and empty model folders.
class TestLangDb : public QObject
{
    Q_OBJECT

private:
    // Holds the bundle root and the per-row stored model folders, and is removed together with the
    // test object.
    QTemporaryDir tmp;
    // Reset before lang.db is deleted or overwritten, so the connection is closed first.
    std::unique_ptr<LangDb> db;

    QString dbPath() const { return appDataDir().filePath("lang.db"); }
    QString bundleDir() const { return tmp.filePath("bundle"); }
    QString defaultDir() const { return appDataDir().filePath("models"); }

    // Returns only the permission bits, e.g. 0600 for owner read/write, or -1 when stat fails, so
    // a missing file never matches a mode.
    static int fileMode(const QString& path)
    {
        struct stat st
        {
        };
        if (::stat(QFile::encodeName(path).constData(), &st) != 0)
            return -1;
        return int(st.st_mode & 0777);
    }

    // Makes each entry below `root`: a trailing "/" makes a folder, otherwise a file.
    static void makeEntries(const QString& root, const QStringList& entries)
    {
        for (const QString& e : entries) {
            const QString p = QDir(root).filePath(e);
            if (e.endsWith('/')) {
                QVERIFY(QDir().mkpath(p));
            } else {
                QVERIFY(QDir().mkpath(QFileInfo(p).absolutePath()));
                QFile f(p);
                QVERIFY(f.open(QIODevice::WriteOnly));
                f.write("archive");
            }
        }
    }

    // Searches with the English name as keyword and keeps only the exact match, because a keyword
    // can match several languages. Returns an empty row, whose values are all invalid, when
    // nothing matches.
    Sqlite3Row rowOf(const QString& eng)
    {
        for (const Sqlite3Row& r : db->data(eng)) {
            if (r.val("eng").toString() == eng)
                return r;
        }
        return Sqlite3Row();
    }

    // Keeps the order of the rows, so that tests can compare orderings.
    static QStringList engNames(const QList<Sqlite3Row>& rows)
    {
        QStringList names;
        for (const Sqlite3Row& r : rows)
            names << r.val("eng").toString();
        return names;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(tmp.isValid());
        // Set before init() builds the first LangDb, so every instance looks for bundled models
        // below the temporary folder.
        LangDb::setBundleModelsDir(bundleDir());
    }

    void init()
    {
        db.reset();
        QFile::remove(dbPath());
        // The bundle root is recreated but the default root is not, so
        // defaultSaveRootUrlCreatesFolder can see that LangDb creates it.
        pathutil::rmpath(bundleDir());
        pathutil::rmpath(defaultDir());
        QDir().mkpath(bundleDir());
        db = std::make_unique<LangDb>();
        db->init();
        QVERIFY(db->isOpen());
    }

    void cleanup() { db.reset(); }

    void seedOnFirstStartAndKeepOnSecond()
    {
        QVERIFY(QFileInfo(dbPath()).isFile());
        QCOMPARE(fileMode(dbPath()), 0600);
        // No leftover seed file may remain next to the database after seeding.
        QVERIFY(!QFileInfo::exists(dbPath() + ".seed"));
        // Shared by the GUI thread and install threads: the connection must be serialized.
        QVERIFY(sqlite3_db_mutex(db->handle) != nullptr);

        const QList<Sqlite3Row> rows = db->data(QString());
        // Both the row count and the largest id handed out for table lang are 24.
        QCOMPARE(rows.size(), 24);
        Sqlite3Cursor seq = db->queryThrow(Sqlite3Sql("select seq from sqlite_sequence where name='lang'"));
        QVERIFY(seq.moveNext());
        QCOMPARE(seq.getInt(0), 24);
        const Sqlite3Row en = rowOf("English");
        // A freshly seeded row has no use time, no standard-accuracy path and its invalid flag at
        // 0.
        QVERIFY(!en.val("dt").isValid());
        QVERIFY(!en.val("local1").isValid());
        QCOMPARE(en.val("invalid1").toInt(), 0);
        QCOMPARE(en.val("fn").toString(), QString("en"));

        // An -s id writes local1 and an -h id writes local2. These changes must survive closing
        // and reopening, and the second init must not seed again, so the count stays at 24.
        db->touch("fr-s");
        db->savePath("en-s", "/models/en-standard");
        db->savePath("en-h", "/models/en-higher");
        db.reset();

        db = std::make_unique<LangDb>();
        db->init();
        QCOMPARE(fileMode(dbPath()), 0600);
        QVERIFY(rowOf("French").val("dt").toLongLong() > 0);
        QCOMPARE(rowOf("English").val("local1").toString(), QString("/models/en-standard"));
        QCOMPARE(rowOf("English").val("local2").toString(), QString("/models/en-higher"));
        QCOMPARE(db->data(QString()).size(), 24);
    }

    void unusableDatabaseGivesEmptyResults()
    {
        db.reset();
        QFile f(dbPath());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // 4096 bytes of 'x' are not a valid SQLite file, so every query fails.
        f.write(QByteArray(4096, 'x'));
        f.close();

        db = std::make_unique<LangDb>();
        db->init();
        QVERIFY(db->data(QString()).isEmpty());
        QCOMPARE(db->display("en-s"), QString());
        QCOMPARE(db->modelPath("en-s"), QString());
        QVERIFY(!db->isInstalled("en-s"));
        // Writes on an unusable database must return without throwing.
        db->touch("en-s");
        db->savePath("en-s", "/x");
        // The damaged file is left for the user, not replaced behind their back.
        QCOMPARE(QFileInfo(dbPath()).size(), qint64(4096));
    }

    void display_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("expected");
        // The display name is the native name followed by the accuracy picked from the letter
        // after the dash, ignoring case. Any id that is not exactly code, dash, s or h gives an
        // empty string, including ids with surrounding whitespace.
        QTest::newRow("standard") << "en-s"
                                  << "English(Standard Accuracy)";
        QTest::newRow("higher, upper case") << "DE-H"
                                            << "Deutsch(Higher Accuracy)";
        QTest::newRow("non-ASCII name") << "ja-h" << QString::fromUtf8("日本語(Higher Accuracy)");
        QTest::newRow("unknown code") << "xx-s"
                                      << "";
        QTest::newRow("no accuracy") << "en"
                                     << "";
        QTest::newRow("bad accuracy letter") << "en-x"
                                             << "";
        QTest::newRow("bar as accuracy") << "en-|"
                                         << "";
        QTest::newRow("leading blank") << " en-s"
                                       << "";
        QTest::newRow("trailing line feed") << "en-s\n"
                                            << "";
        QTest::newRow("path") << "../x"
                              << "";
        QTest::newRow("empty") << ""
                               << "";
    }

    void display()
    {
        QFETCH(QString, lang);
        QFETCH(QString, expected);
        QCOMPARE(db->display(lang), expected);
    }

    void data_data()
    {
        QTest::addColumn<QString>("kw");
        QTest::addColumn<QStringList>("expected");
        // The keyword matches part of a name, ignoring case. Results keep the seeded order, as the
        // "all" row shows.
        const QStringList an = {"German", "Esperanto", "Dutch",   "Catalan",   "Spanish",
                                "French", "Italian",   "Russian", "Ukrainian", "Japanese"};
        QTest::newRow("an") << "an" << an;
        QTest::newRow("AN") << "AN" << an;
        QTest::newRow("native, non-ASCII") << QString::fromUtf8("Русск") << QStringList{"Russian"};
        QTest::newRow("no match") << "zzz" << QStringList();
        QTest::newRow("all") << "" << QStringList{"Arabic",     "Farsi",  "German",  "English", "Esperanto",
                                                  "Filipino",   "Dutch",  "Swedish", "Turkish", "Catalan",
                                                  "Spanish",    "French", "Italian", "Polish",  "Portuguese",
                                                  "Vietnamese", "Czech",  "Greek",   "Russian", "Ukrainian",
                                                  "Kazakh",     "Hindi",  "Chinese", "Japanese"};
    }

    void data()
    {
        QFETCH(QString, kw);
        QFETCH(QStringList, expected);
        QCOMPARE(engNames(db->data(kw)), expected);
    }

    void touchListsLanguageFirst()
    {
        const QStringList before = engNames(db->data(QString()));
        // Unknown or malformed ids leave the order unchanged.
        db->touch("not-an-id");
        db->touch("xx-s");
        QCOMPARE(engNames(db->data(QString())), before);

        // A touched language moves to the front of both unfiltered and filtered results, and no
        // row is dropped.
        db->touch("fr-s");
        const QStringList after = engNames(db->data(QString()));
        QCOMPARE(after.first(), QString("French"));
        QCOMPARE(after.size(), 24);
        QCOMPARE(engNames(db->data("an")).first(), QString("French"));
    }

    void modelPath_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QStringList>("bundle");
        QTest::addColumn<QStringList>("defaults");
        QTest::addColumn<QString>("stored"); // "", "existing" or "deleted"
        QTest::addColumn<bool>("invalid");
        QTest::addColumn<QString>("expected"); // "", "stored", "bundle:<name>" or "default:<name>"
        QTest::addColumn<bool>("installed");

        const QStringList none;
        // Rows fix the lookup order: the bundle folder, then the plain id folder in the default
        // root, which beats both the prefixed folder and a stored path. Only folders count, and
        // the id is matched in lower case. A stored path is returned even after its folder is
        // deleted, but then isInstalled is false. An invalid flag hides the stored path entirely.
        QTest::newRow("nothing anywhere") << "en-s" << none << none << "" << false << "" << false;
        QTest::newRow("bundle before stored path")
            << "en-s" << QStringList{"en-s/"} << none << "existing" << false << "bundle:en-s" << true;
        QTest::newRow("bundle before default folder")
            << "en-s" << QStringList{"en-s/"} << QStringList{"en-s/"} << "" << false << "bundle:en-s" << true;
        QTest::newRow("default folder before prefixed one")
            << "en-s" << none << QStringList{"en-s/", "language-model-en-s/"} << "existing" << false << "default:en-s"
            << true;
        QTest::newRow("prefixed default folder") << "en-h" << none << QStringList{"language-model-en-h/"} << "" << false
                                                 << "default:language-model-en-h" << true;
        QTest::newRow("upper-case id finds lower-case folder")
            << "EN-S" << QStringList{"en-s/"} << none << "" << false << "bundle:en-s" << true;
        QTest::newRow("archive files named like the id are no model")
            << "en-s" << QStringList{"en-s"} << QStringList{"en-s", "language-model-en-s"} << "" << false << ""
            << false;
        QTest::newRow("other accuracy's folder is not taken")
            << "en-h" << QStringList{"en-s/"} << none << "" << false << "" << false;
        QTest::newRow("stored folder") << "en-s" << none << none << "existing" << false << "stored" << true;
        QTest::newRow("stale stored path") << "en-s" << none << none << "deleted" << false << "stored" << false;
        QTest::newRow("stored path marked invalid") << "en-s" << none << none << "existing" << true << "" << false;
        // An id that is not code, dash, accuracy is rejected even when folders with that name
        // exist.
        QTest::newRow("parent folder as id")
            << "../x" << QStringList{"../x/"} << QStringList{"../x/"} << "" << false << "" << false;
        QTest::newRow("code without accuracy")
            << "en" << QStringList{"en/"} << QStringList{"en/"} << "" << false << "" << false;
    }

    void modelPath()
    {
        QFETCH(QString, lang);
        QFETCH(QStringList, bundle);
        QFETCH(QStringList, defaults);
        QFETCH(QString, stored);
        QFETCH(bool, invalid);
        QFETCH(QString, expected);
        QFETCH(bool, installed);

        makeEntries(bundleDir(), bundle);
        makeEntries(defaultDir(), defaults);
        // Each row gets its own folder, named after its data tag, so rows do not collide. For
        // "deleted" the path is saved but the folder is missing.
        const QString storedPath = tmp.filePath(QString("stored-%1").arg(QTest::currentDataTag()));
        if (stored == "existing")
            QVERIFY(QDir().mkpath(storedPath));
        else
            QDir(storedPath).removeRecursively();
        // The path is saved before the invalid flag is set, because saving a path would otherwise
        // clear the flag.
        if (!stored.isEmpty())
            db->savePath(lang, storedPath);
        if (invalid)
            db->setInvalid(lang);

        // want stays empty when expected is "", meaning no model path.
        QString want;
        if (expected == "stored")
            want = storedPath;
        else if (expected.startsWith("bundle:"))
            want = QDir(bundleDir()).filePath(expected.mid(7));
        else if (expected.startsWith("default:"))
            want = QDir(defaultDir()).filePath(expected.mid(8));
        QCOMPARE(db->modelPath(lang), want);
        QCOMPARE(db->isInstalled(lang), installed);

        // The "../x" rows create x beside the bundle root (tmp/x) and beside the default root
        // (appDataDir/x). Removing them keeps later rows from seeing these folders.
        QDir(tmp.filePath("x")).removeRecursively();
        QDir(appDataDir().filePath("x")).removeRecursively();
    }

    void savePathWritesOnlyItsAccuracy()
    {
        // Saving a path clears the invalid flag of that accuracy only. de-h is flagged and then
        // saved as DE-H, so invalid2 ends at 0. de-s is flagged after its save, so invalid1 stays
        // 1. Ids with no accuracy, or with an unknown code, write nothing.
        db->savePath("de-s", "/models/de-standard");
        db->setInvalid("de-s");
        db->setInvalid("de-h");
        db->savePath("DE-H", "/models/de-higher");
        db->savePath("de", "/models/nothing");
        db->savePath("xx-h", "/models/nothing");

        const Sqlite3Row de = rowOf("German");
        QCOMPARE(de.val("local2").toString(), QString("/models/de-higher"));
        QCOMPARE(de.val("invalid2").toInt(), 0);
        QCOMPARE(de.val("local1").toString(), QString("/models/de-standard"));
        QCOMPARE(de.val("invalid1").toInt(), 1);
        // No other language's paths or flags change.
        for (const Sqlite3Row& r : db->data(QString())) {
            QVERIFY(r.val("local1").toString() != "/models/nothing");
            QVERIFY(r.val("local2").toString() != "/models/nothing");
            if (r.val("fn").toString() != "de") {
                QVERIFY(!r.val("local2").isValid());
                QCOMPARE(r.val("invalid1").toInt(), 0);
            }
        }
    }

    void downloadUrl_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("expected");
        // The URL is the website, then "/vdata.php?fn=", then the id with its case kept. Any other
        // form of id, such as one with extra query text or a line feed, gives an empty string.
        const QString base = QStringLiteral(SONAVERT_WEBSITE);
        QTest::newRow("standard") << "en-s" << base + "/vdata.php?fn=en-s";
        QTest::newRow("id passed unchanged") << "De-H" << base + "/vdata.php?fn=De-H";
        QTest::newRow("no id") << "english"
                               << "";
        QTest::newRow("query injection") << "en-s&x=1"
                                         << "";
        QTest::newRow("trailing line feed") << "en-s\n"
                                            << "";
    }

    void downloadUrl()
    {
        QFETCH(QString, lang);
        QFETCH(QString, expected);
        QCOMPARE(db->downloadUrl(lang), expected);
    }

    void defaultSaveRootUrlCreatesFolder()
    {
        // init() removed the default root, so the call itself must create it and return it as a
        // local file URL.
        QVERIFY(!QFileInfo::exists(defaultDir()));
        const QUrl url(db->defaultSaveRootUrl());
        QVERIFY(url.isLocalFile());
        QCOMPARE(url.toLocalFile(), defaultDir());
        QVERIFY(QFileInfo(defaultDir()).isDir());
        // The default root lies under the macOS Application Support folder in the user's home.
        QVERIFY(defaultDir().startsWith(QDir::homePath() + "/Library/Application Support/"));
    }
};

QTEST_GUILESS_MAIN(TestLangDb)
#include "tst_langdb.moc"
