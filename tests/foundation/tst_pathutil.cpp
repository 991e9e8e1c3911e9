/*
 * Qt Test cases for the path helpers: escaping and unescaping of file names, choosing a free entry
 * name in a folder with a "(n)" counter under a 255-byte UTF-8 limit, trimming names to a byte
 * budget, recursive removal and copying that treat symbolic links as links, the per-user
 * application data folder, and conversion to and from the decomposed Unicode form used for macOS
 * file names. Data-driven cases pair a _data slot that adds rows with a slot that fetches each
 * row. File system cases build their own tree in a QTemporaryDir, which deletes the tree when the
 * test ends.
 */
#include "foundation/pathutil.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

namespace {
// Creates or truncates a one-byte file. A failed QVERIFY here returns only from this helper, so
// the calling test goes on running, but it is still marked as failed.
void touch(const QString& path)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("x");
}
} // namespace

class TestPathutil : public QObject
{
    Q_OBJECT
private slots:
    void encodeFileNameWin_data();
    void encodeFileNameWin();
    void decodeFileNameWin();
    void encodeFileNameRoundTrip();
    void getValidPath_data();
    void getValidPath();
    void fitFileName_data();
    void fitFileName();
    void appDataDirUnderHome();
    void rmpathKeepsHiddenAndLinkedTargets();
    void rmpathOfLinkRemovesOnlyTheLink();
    void cprKeepsExistingAndSkipsLinkedFolders();
    void cprMissingSource();
    void utf8macRoundTrip();
    void utf8macTable_data();
    void utf8macTable();
    void utf8macTableShape();
};

void TestPathutil::encodeFileNameWin_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("AUX") << "AUX"
                         << "%41%55%58";
    QTest::newRow("aux") << "aux"
                         << "%61%75%78";
    QTest::newRow("con") << "con"
                         << "%63%6f%6e";
    QTest::newRow("CLOCK$") << "clock$"
                            << "%63%6c%6f%63%6b%24";
    QTest::newRow("COM9") << "COM9"
                          << "%43%4f%4d%39";
    QTest::newRow("LPT1") << "lpt1"
                          << "%6c%70%74%31";
    QTest::newRow("LPT2 not reserved") << "LPT2"
                                       << "LPT2";
    QTest::newRow("COM10 not reserved") << "COM10"
                                        << "COM10";
    QTest::newRow("CON.txt not reserved") << "CON.txt"
                                          << "CON.txt";
    QTest::newRow("slash colon question") << "a/b:c?"
                                          << "a%2fb%3ac%3f";
    QTest::newRow("percent") << "100%"
                             << "100%25";
    QTest::newRow("every special") << "%\\/:*?\"<>|\n\r\t"
                                   << "%25%5c%2f%3a%2a%3f%22%3c%3e%7c%0a%0d%09";
    QTest::newRow("accents and spaces") << QString::fromUtf8("Réunion d'été 2.0")
                                        << QString::fromUtf8("Réunion d'été 2.0");
    QTest::newRow("other control char stays") << QString("a\x01"
                                                         "b")
                                              << QString("a\x01"
                                                         "b");
    QTest::newRow("empty") << ""
                           << "";
}

void TestPathutil::encodeFileNameWin()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(pathutil::encodeFileNameWin(name), expected);
}

// Decoding accepts uppercase hex ("%3A"). "%00" is dropped from the output, while "%zz" and a
// trailing "%4", which lack two hex digits, stay as literal text.
void TestPathutil::decodeFileNameWin()
{
    QCOMPARE(pathutil::decodeFileNameWin("a%2fb%3Ac%3f"), QString("a/b:c?"));
    QCOMPARE(pathutil::decodeFileNameWin("x%00y%zz%4"), QString("xy%zz%4"));
}

// Unlike encodeFileNameWin, encodeFileName writes uppercase hex ("%2F", "%63%6F%6E"), and
// decodeFileName must restore the exact input, including the escaped '%'.
void TestPathutil::encodeFileNameRoundTrip()
{
    const QString name = QString::fromUtf8("Q3/Q4 été: 100%");
    const QString enc = pathutil::encodeFileName(name);
    QVERIFY(!enc.contains('/'));
    QVERIFY(enc.contains("%2F"));
    QCOMPARE(pathutil::decodeFileName(enc), name);
    QCOMPARE(pathutil::encodeFileName("con"), QString("%63%6F%6E"));
}

// Each name in "existing" is created as a folder before the call. The counter starts at (1), moves
// past taken numbers, and follows the whole name, extension included. The name is escaped before
// the collision check, using lowercase hex: "Q3/Q4" collides with "Q3%2fQ4". An empty name yields
// just "(1)".
void TestPathutil::getValidPath_data()
{
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("free") << QStringList{} << "Project"
                          << "Project";
    QTest::newRow("counter 1") << QStringList{"Project"} << "Project"
                               << "Project(1)";
    QTest::newRow("counter 2") << QStringList{"Project", "Project(1)"} << "Project"
                               << "Project(2)";
    QTest::newRow("encoded taken") << QStringList{"Q3%2fQ4"} << "Q3/Q4"
                                   << "Q3%2fQ4(1)";
    QTest::newRow("extension kept inside") << QStringList{"notes.txt"} << "notes.txt"
                                           << "notes.txt(1)";
    QTest::newRow("reserved") << QStringList{} << "nul"
                              << "%6e%75%6c";
    QTest::newRow("empty name") << QStringList{} << ""
                                << "(1)";
    // 100 CJK characters are 300 bytes: cut to 85 characters (255 bytes), and for the counter to 84.
    const QString cjk = QString(100, QChar(0x957f));
    // 100 characters of three bytes each make 300 bytes. 255 / 3 = 85 whole characters fit.
    QTest::newRow("long name cut") << QStringList{} << cjk << QString(85, QChar(0x957f));
    // The 85-character name is already taken, so "(1)" needs 3 bytes. (255 - 3) / 3 = 84
    // characters remain before the counter.
    QTest::newRow("long name taken keeps its counter")
        << QStringList{QString(85, QChar(0x957f))} << cjk << QString(84, QChar(0x957f)) + "(1)";
}

void TestPathutil::getValidPath()
{
    QFETCH(QStringList, existing);
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QTemporaryDir tmp;
    QDir dir(tmp.path());
    for (const QString& e : existing)
        QVERIFY(dir.mkdir(e));
    const QString got = ::getValidPath(dir, name);
    if (expected == "(1)")
        QCOMPARE(got, dir.absolutePath() + "/(1)");
    else
        QCOMPARE(got, dir.absoluteFilePath(expected));
    // Besides the exact path, the result must be unused, within 255 UTF-8 bytes, and accepted by
    // the real file system.
    QVERIFY(!QFileInfo::exists(got));
    QVERIFY(QFileInfo(got).fileName().toUtf8().size() <= 255);
    QVERIFY(QDir().mkdir(got)); // the file system takes it
}

// max is a budget in UTF-8 bytes. Trimming happens in the stem and keeps the extension and any
// trailing "(n)" counter. For "abcdefgh.html" with max 10, ".html" takes 5 bytes and leaves 5 for
// "abcde". For the two-han row, ".txt" leaves 7 bytes, which holds two 3-byte characters but not a
// third. For the emoji row, 8 bytes allow "a" plus one 4-byte emoji.
void TestPathutil::fitFileName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("max");
    QTest::addColumn<QString>("expected");
    const QChar han(0x957f);                                     // three bytes of UTF-8
    const QString emoji = QString::fromUtf8("\xf0\x9f\x98\x80"); // four bytes, two UTF-16 units
    QTest::newRow("fits") << "notes.txt" << 9 << "notes.txt";
    QTest::newRow("ascii keeps the extension") << "abcdefgh.html" << 10 << "abcde.html";
    QTest::newRow("never half a character") << QString(4, han) + ".txt" << 11 << QString(2, han) + ".txt";
    QTest::newRow("never half a surrogate pair") << "a" + emoji + emoji << 8 << "a" + emoji;
    // 10 han (30 bytes) plus "(12).docx" (9 bytes) is 39 bytes. With max 18, 9 bytes remain, which
    // is 3 han.
    QTest::newRow("counter and extension kept")
        << QString(10, han) + "(12).docx" << 18 << QString(3, han) + "(12).docx";
    // Here the counter comes after ".txt", so ".txt" counts as stem and gets cut. 8 - 3 bytes for
    // "(3)" leaves "notes".
    QTest::newRow("counter behind the whole name") << "notes.txt(3)" << 8 << "notes(3)";
    // When the ending alone exceeds the budget, the name is cut to its first 4 bytes.
    QTest::newRow("ending longer than the room") << "ab.longext" << 4 << "ab.l";
}

void TestPathutil::fitFileName()
{
    QFETCH(QString, name);
    QFETCH(int, max);
    QFETCH(QString, expected);
    const QString got = pathutil::fitFileName(name, max);
    QCOMPARE(got, expected);
    // Checks the byte bound directly, independent of the expected string.
    QVERIFY(got.toUtf8().size() <= max);
}

// The folder must sit under the home directory's Library/Application Support and must exist after
// the call.
void TestPathutil::appDataDirUnderHome()
{
    const QDir d = appDataDir();
    QCOMPARE(d.absolutePath(), QDir::homePath() + "/Library/Application Support/sonavert_quendix_mac");
    QVERIFY(d.exists());
}

void TestPathutil::rmpathKeepsHiddenAndLinkedTargets()
{
    QTemporaryDir tmp;
    QDir root(tmp.path());
    QVERIFY(root.mkpath("victim/sub/deep"));
    QVERIFY(root.mkpath("other"));
    touch(root.filePath("victim/a.txt"));
    touch(root.filePath("victim/sub/deep/b.txt"));
    touch(root.filePath("other/keep.txt"));
    QVERIFY(QFile::link(root.filePath("other"), root.filePath("victim/sub/link")));
    QVERIFY(QFile::link(root.filePath("nowhere"), root.filePath("victim/dangling")));

    pathutil::rmpath(root.filePath("victim"));
    QVERIFY(!root.exists("victim"));
    QVERIFY(QFile::exists(root.filePath("other/keep.txt")));

    QVERIFY(root.mkpath("hid/x"));
    touch(root.filePath("hid/.hidden"));
    pathutil::rmpath(root.filePath("hid"));
    QVERIFY(root.exists("hid/.hidden"));
    QVERIFY(!root.exists("hid/x"));

    pathutil::rmpath(root.filePath("missing"));
    touch(root.filePath("plain"));
    pathutil::rmpath(root.filePath("plain"));
    QVERIFY(root.exists("plain"));
}

// Given a link to a folder, rmpath must remove the link itself and leave every file in the target
// untouched.
void TestPathutil::rmpathOfLinkRemovesOnlyTheLink()
{
    QTemporaryDir tmp;
    QDir root(tmp.path());
    QVERIFY(root.mkpath("real/inner"));
    touch(root.filePath("real/inner/f"));
    QVERIFY(QFile::link(root.filePath("real"), root.filePath("alias")));
    pathutil::rmpath(root.filePath("alias"));
    QVERIFY(!QFileInfo(root.filePath("alias")).isSymLink());
    QVERIFY(QFile::exists(root.filePath("real/inner/f")));
}

// cpr copies the source folder into the destination under its own name, so "images" lands in
// out/images. A file already at the destination keeps its contents, hidden entries are not copied,
// and a link is recreated as a link rather than descended into.
void TestPathutil::cprKeepsExistingAndSkipsLinkedFolders()
{
    QTemporaryDir tmp;
    QDir root(tmp.path());
    QVERIFY(root.mkpath("images/sub"));
    touch(root.filePath("images/a.jpg"));
    touch(root.filePath("images/b.jpg"));
    touch(root.filePath("images/sub/c.png"));
    touch(root.filePath("images/.hidden"));
    // A link back to an ancestor: following it would never end.
    QVERIFY(QFile::link(root.absolutePath(), root.filePath("images/loop")));
    QVERIFY(root.mkpath("out/images"));
    {
        QFile f(root.filePath("out/images/a.jpg"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("existing");
    }
    QString err;
    QVERIFY(pathutil::cpr(root.filePath("images"), QDir(root.filePath("out")), &err));
    QFile kept(root.filePath("out/images/a.jpg"));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("existing"));
    QVERIFY(QFile::exists(root.filePath("out/images/b.jpg")));
    QVERIFY(QFile::exists(root.filePath("out/images/sub/c.png")));
    QVERIFY(!QFile::exists(root.filePath("out/images/.hidden")));
    QVERIFY(QFileInfo(root.filePath("out/images/loop")).isSymLink());
}

// A missing source counts as success, but the destination folder must still be created, and it
// stays empty.
void TestPathutil::cprMissingSource()
{
    QTemporaryDir tmp;
    QDir root(tmp.path());
    QVERIFY(pathutil::cpr(root.filePath("nothing"), QDir(root.filePath("t/u"))));
    QVERIFY(root.exists("t/u"));
    QVERIFY(QDir(root.filePath("t/u")).isEmpty());

    // A file that cannot be copied reports the error text.
    touch(root.filePath("f"));
    QVERIFY(root.mkpath("ro"));
    // Leaving only read and execute on "ro" makes creating a file inside it fail for a normal
    // user.
    QFile::setPermissions(root.filePath("ro"), QFile::ReadOwner | QFile::ExeOwner);
    QString err;
    const bool ok = pathutil::cpr(root.filePath("f"), QDir(root.filePath("ro")), &err);
    // Permissions are restored before any check that could return early, so the temporary folder
    // can still be deleted.
    QFile::setPermissions(root.filePath("ro"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // A process with effective user id 0 ignores permission bits, so the copy would succeed and
    // the failure checks would not hold.
    if (::geteuid() == 0)
        QSKIP("root writes into read-only folders");
    QVERIFY(!ok);
    QVERIFY(!err.isEmpty());
}

// utf8mac_to splits precomposed characters into a base plus combining marks, so À becomes A
// followed by U+0300. Greek tonos becomes U+030D. utf8mac_from must restore the composed input
// exactly.
void TestPathutil::utf8macRoundTrip()
{
    const QString composed = QString::fromUtf8("Àé Ǖ");
    const QString decomposed = utf8mac_to(composed);
    QCOMPARE(decomposed.at(0), QChar(0x0041));
    QCOMPARE(decomposed.at(1), QChar(0x0300));
    QCOMPARE(utf8mac_to(QString(QChar(0x0386))), QString::fromUtf16(u"\u0391\u030D"));
    QCOMPARE(utf8mac_from(decomposed), composed);
}

// Rows cover results of one to four code units and both ends of the key range. An empty
// "decomposed" column means the unit must come back unchanged, as for the Hangul syllable, the
// compatibility ideograph, the Kelvin sign and the unit just below the first key. Cyrillic AE maps
// to U+00C6, and that result is not decomposed further.
void TestPathutil::utf8macTable_data()
{
    QTest::addColumn<int>("unit");
    QTest::addColumn<QString>("decomposed"); // empty: not in the table
    QTest::newRow("A grave") << 0x00C0 << QString::fromUtf16(u"\u0041\u0300");
    QTest::newRow("U diaeresis macron, three units") << 0x01D5 << QString::fromUtf16(u"\u0055\u0308\u0304");
    QTest::newRow("grave tone mark, one unit") << 0x0340 << QString::fromUtf16(u"\u0300");
    QTest::newRow("Greek tonos as U+030D") << 0x0386 << QString::fromUtf16(u"\u0391\u030D");
    QTest::newRow("iota dialytika tonos") << 0x0390 << QString::fromUtf16(u"\u03B9\u0308\u030D");
    QTest::newRow("candrabindu") << 0x0310 << QString::fromUtf16(u"\u0306\u0307");
    QTest::newRow("Cyrillic ligature AE") << 0x04D4 << QString::fromUtf16(u"\u00C6");
    QTest::newRow("Cyrillic schwa") << 0x04D8 << QString::fromUtf16(u"\u018F");
    QTest::newRow("last key") << 0xFB4E << QString::fromUtf16(u"\u05E4\u05BF");
    QTest::newRow("below the first key") << 0x00BF << QString();
    QTest::newRow("Hangul syllable") << 0xAC00 << QString();
    QTest::newRow("compatibility ideograph") << 0xF900 << QString();
    QTest::newRow("Kelvin sign") << 0x212A << QString();
}

void TestPathutil::utf8macTable()
{
    QFETCH(int, unit);
    QFETCH(QString, decomposed);
    const QString in{QChar(ushort(unit))};
    QCOMPARE(utf8mac_to(in), decomposed.isEmpty() ? in : decomposed);
}

// Scans every BMP code unit except surrogates, which cannot stand alone as a character. It counts
// each unit whose conversion differs from itself by output length. "first" uses 0 as its
// not-yet-set marker, and "last" keeps the highest changed unit.
void TestPathutil::utf8macTableShape()
{
    // 950 entries by length: 17 of one unit, 682 of two, 215 of three, 36 of four.
    QMap<int, int> byLength;
    int first = 0, last = 0;
    for (int u = 0; u <= 0xFFFF; ++u) {
        const QChar c{ushort(u)};
        if (c.isSurrogate())
            continue;
        const QString out = utf8mac_to(QString(c));
        if (out == QString(c))
            continue;
        ++byLength[out.size()];
        if (!first)
            first = u;
        last = u;
    }
    QCOMPARE(byLength, (QMap<int, int>{{1, 17}, {2, 682}, {3, 215}, {4, 36}}));
    QCOMPARE(first, 0x00C0);
    QCOMPARE(last, 0xFB4E);
}

QTEST_GUILESS_MAIN(TestPathutil)
#include "tst_pathutil.moc"
