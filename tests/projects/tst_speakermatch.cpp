/*
 * Checks how VoskProDb assigns an utterance's voice vector to a speaker. VoskSpkDistance and the
 * JSON form of vectors are checked on their own, then findOrNewSpeaker is checked over sequences
 * of utterances against a fresh encrypted database per test. By frame count an utterance or
 * speaker is short or long, 499 short and 500 long in the rows, and matching stays within the
 * class. A long utterance joins the first long speaker closer than 0.5; a short one joins the
 * first short speaker whatever its voice. A second raw connection reads the speaker table to see
 * what was stored.
 */
#include "foundation/Sqlite3Cursor.h"
#include "foundation/Sqlite3DB.h"
#include "foundation/Sqlite3Sql.h"
#include "projects/VoskProDb.h"
#include "projects/speakermatch.h"

#include <QTemporaryDir>
#include <QtTest>

#include <sqlcipher/sqlite3.h>

#include <cmath>
#include <memory>

namespace {

// One call's input: the voice vector and the utterance's length in frames.
struct Utterance
{
    VoskSpk spk;
    int frames;
};
using Utterances = QList<Utterance>;

// A second connection with the project key, which waits up to five seconds for locks held by the
// tested connection.
std::unique_ptr<Sqlite3DB> rawOpen(const QString& path)
{
    auto db = std::make_unique<Sqlite3DB>();
    db->openThrow(path, VoskProDb::projectKey(), SQLITE_OPEN_READWRITE);
    sqlite3_busy_timeout(db->handle, 5000);
    return db;
}

// frames stays -1 when no row has the id.
struct StoredSpeaker
{
    VoskSpk spk;
    qint64 frames = -1;
    QByteArray vp;
};

// Reads one speaker's stored JSON text together with its parsed vector.
StoredSpeaker stored(Sqlite3DB& db, qint64 id)
{
    Sqlite3Sql q("select vp, frames from speaker where id=?");
    q.addInt64Param(id);
    Sqlite3Cursor cur = db.queryThrow(q);
    StoredSpeaker s;
    if (cur.moveNext()) {
        s.vp = cur.getTextBytes(0);
        s.spk = spkFromJson(s.vp);
        s.frames = cur.getInt64(1);
    }
    return s;
}

// Puts (1, kSqrt3) at 60 degrees from (1, 0), a cosine of 0.5, so its distance is exactly 0.5.
const float kSqrt3 = std::sqrt(3.0f);

} // namespace

Q_DECLARE_METATYPE(Utterances)

class TstSpeakerMatch : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void distance_data();
    void distance();
    void jsonForm_data();
    void jsonForm();
    void matching_data();
    void matching();
    void firstSpeakerInfo();
    void storedVectorFollowsLongestUtterance();
    void namedSpeakerKeepsName();
    void databaseErrorGivesSpeakerZero();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<VoskProDb> m_db;
    QString m_path;
};

// A fresh folder and database for each test, so speaker ids start again at 1.
void TstSpeakerMatch::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_path = m_dir->filePath("data");
    m_db = std::make_unique<VoskProDb>();
    QVERIFY2(m_db->init(m_path), qPrintable(m_db->lastErr));
}

// The database is closed before its folder is removed.
void TstSpeakerMatch::cleanup()
{
    m_db.reset();
    m_dir.reset();
}

// The rows expect one minus the cosine of the angle: 0 for the same direction, 1 for orthogonal, 2
// for opposite. Empty, zero or unequal-length vectors give 0, as if they were identical.
void TstSpeakerMatch::distance_data()
{
    QTest::addColumn<VoskSpk>("a");
    QTest::addColumn<VoskSpk>("b");
    QTest::addColumn<float>("expected");

    QTest::newRow("same") << VoskSpk{0.3f, -1.2f, 4} << VoskSpk{0.3f, -1.2f, 4} << 0.0f;
    QTest::newRow("same direction, other length") << VoskSpk{1, 2} << VoskSpk{3, 6} << 0.0f;
    QTest::newRow("orthogonal") << VoskSpk{1, 0} << VoskSpk{0, 5} << 1.0f;
    QTest::newRow("opposite") << VoskSpk{1, -2} << VoskSpk{-1, 2} << 2.0f;
    QTest::newRow("exactly 0.5") << VoskSpk{1, 0} << VoskSpk{1, kSqrt3} << 0.5f;
    QTest::newRow("empty a") << VoskSpk{} << VoskSpk{1, 2} << 0.0f;
    QTest::newRow("empty both") << VoskSpk{} << VoskSpk{} << 0.0f;
    QTest::newRow("empty b") << VoskSpk{1, 2} << VoskSpk{} << 0.0f;
    QTest::newRow("length mismatch") << VoskSpk{1, 0, 0} << VoskSpk{0, 1} << 0.0f;
    QTest::newRow("zero a") << VoskSpk{0, 0} << VoskSpk{1, 2} << 0.0f;
    QTest::newRow("zero b") << VoskSpk{1, 2} << VoskSpk{0, 0} << 0.0f;
}

void TstSpeakerMatch::distance()
{
    QFETCH(VoskSpk, a);
    QFETCH(VoskSpk, b);
    QFETCH(float, expected);
    const float d = VoskSpkDistance(a, b);
    QVERIFY2(std::fabs(d - expected) < 1e-6f, qPrintable(QString::number(double(d), 'g', 9)));
    // Swapping the arguments must give the very same value.
    QCOMPARE(VoskSpkDistance(b, a), d);
}

// Anything that is not a JSON array reads as an empty vector; inside an array, non-numbers read as
// 0.
void TstSpeakerMatch::jsonForm_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<VoskSpk>("spk");
    QTest::newRow("array") << QByteArray("[\n    1.5,\n    -2\n]\n") << VoskSpk{1.5f, -2};
    QTest::newRow("empty array") << QByteArray("[\n]\n") << VoskSpk{};
    QTest::newRow("non-numbers read as 0") << QByteArray("[1, \"x\", null, true]") << VoskSpk{1, 0, 0, 0};
    QTest::newRow("object") << QByteArray("{\"a\": 1}") << VoskSpk{};
    QTest::newRow("garbage") << QByteArray("[1, 2") << VoskSpk{};
    QTest::newRow("empty text") << QByteArray() << VoskSpk{};
}

void TstSpeakerMatch::jsonForm()
{
    QFETCH(QByteArray, json);
    QFETCH(VoskSpk, spk);
    QCOMPARE(spkFromJson(json), spk);
    if (json.startsWith("[\n")) // the writer's own layout
        QCOMPARE(spkToJson(spk), json);
}

void TstSpeakerMatch::matching_data()
{
    QTest::addColumn<Utterances>("utterances");
    QTest::addColumn<QList<qint64>>("ids");

    QTest::newRow("first utterance") << Utterances{{{1, 0}, 120}} << QList<qint64>{1};
    QTest::newRow("short after short, any voice")
        << Utterances{{{1, 0}, 100}, {{0, 1}, 120}, {{-1, 0}, 499}} << QList<qint64>{1, 1, 1};
    QTest::newRow("long when only short speakers exist")
        << Utterances{{{1, 0}, 100}, {{1, 0}, 600}} << QList<qint64>{1, 2};
    QTest::newRow("short when only long speakers exist")
        << Utterances{{{1, 0}, 500}, {{1, 0}, 499}} << QList<qint64>{1, 2};
    // The threshold is strict: a distance of exactly 0.5 starts a new speaker.
    QTest::newRow("distance exactly 0.5 is another speaker")
        << Utterances{{{1, 0}, 600}, {{1, kSqrt3}, 600}} << QList<qint64>{1, 2};
    QTest::newRow("just below 0.5 is the same speaker")
        << Utterances{{{1, 0}, 600}, {{1, 1.7f}, 600}} << QList<qint64>{1, 1};
    // (0.6, 0.8) is 0.4 from speaker 1 and 0.2 from speaker 2, yet it joins 1: speakers are tried
    // in order and the first one under 0.5 wins.
    QTest::newRow("first match wins over a closer one")
        << Utterances{{{1, 0}, 600}, {{0, 1}, 600}, {{0.6f, 0.8f}, 600}} << QList<qint64>{1, 2, 1};
    // A vector of another length is at distance 0 from every speaker, so it joins speaker 2, the
    // first long one, passing over short speaker 1.
    QTest::newRow("length mismatch joins the first long speaker")
        << Utterances{{{1, 0}, 100}, {{1, 0}, 600}, {{0, 1}, 600}, {{0, 0, 1}, 900}} << QList<qint64>{1, 2, 3, 2};
    QTest::newRow("empty vector joins the first long speaker")
        << Utterances{{{1, 0}, 100}, {{0, 1}, 600}, {{}, 700}} << QList<qint64>{1, 2, 2};
    QTest::newRow("empty vector without long speakers is new") << Utterances{{{}, 700}} << QList<qint64>{1};
}

void TstSpeakerMatch::matching()
{
    QFETCH(Utterances, utterances);
    QFETCH(QList<qint64>, ids);
    QList<qint64> got;
    for (const Utterance& u : utterances) {
        // Item id 0 throughout, so no item is recorded.
        const VoskSpeakerInfo s = m_db->findOrNewSpeaker(u.spk, u.frames, 0);
        QCOMPARE(s.color, VoskProDb::spkColor(s.id));
        QCOMPARE(s.name, QStringLiteral("Speaker %1").arg(s.id));
        got.append(s.id);
    }
    QCOMPARE(got, ids);
    QVERIFY(m_db->lastErr.isEmpty());
}

void TstSpeakerMatch::firstSpeakerInfo()
{
    // An empty vector is stored in the writer's empty array layout. A zero item id is stored as
    // NULL, and so is the unset name.
    const VoskSpeakerInfo s = m_db->findOrNewSpeaker({}, 700, 0);
    QCOMPARE(s.id, 1);
    QCOMPARE(s.name, QStringLiteral("Speaker 1"));
    QCOMPARE(s.color, QStringLiteral("#010101"));
    auto raw = rawOpen(m_path);
    const StoredSpeaker st = stored(*raw, 1);
    QCOMPARE(st.frames, 700);
    QCOMPARE(st.vp, QByteArray("[\n]\n"));
    {
        Sqlite3Sql q("select name is null, item_id is null from speaker where id=1");
        Sqlite3Cursor cur = raw->queryThrow(q);
        QVERIFY(cur.moveNext());
        QCOMPARE(cur.getInt(0), 1);
        QCOMPARE(cur.getInt(1), 1);
    }

    // A non-zero item id is kept with a new speaker.
    QCOMPARE(m_db->findOrNewSpeaker({1}, 10, 77).id, 2);
    Sqlite3Sql q2("select item_id from speaker where id=2");
    Sqlite3Cursor cur2 = raw->queryThrow(q2);
    QVERIFY(cur2.moveNext());
    QCOMPARE(cur2.getInt64(0), 77);
}

void TstSpeakerMatch::storedVectorFollowsLongestUtterance()
{
    auto raw = rawOpen(m_path);
    QCOMPARE(m_db->findOrNewSpeaker({1, 0}, 600, 0).id, 1);
    // (1, 0.1) is close to (1, 0) and longer, 700 frames against 600, so it replaces the stored
    // vector and count.
    QCOMPARE(m_db->findOrNewSpeaker({1, 0.1f}, 700, 0).id, 1);
    QCOMPARE(stored(*raw, 1).frames, 700);
    QCOMPARE(stored(*raw, 1).spk, (VoskSpk{1, 0.1f}));
    // Shorter or equal: the stored vector stays.
    QCOMPARE(m_db->findOrNewSpeaker({1, 0.2f}, 650, 0).id, 1);
    QCOMPARE(m_db->findOrNewSpeaker({1, 0.3f}, 700, 0).id, 1);
    QCOMPARE(stored(*raw, 1).frames, 700);
    QCOMPARE(stored(*raw, 1).spk, (VoskSpk{1, 0.1f}));

    // Short class: replaced while the count grows, whatever the voice.
    QCOMPARE(m_db->findOrNewSpeaker({5, 5}, 100, 0).id, 2);
    QCOMPARE(m_db->findOrNewSpeaker({-5, 5}, 120, 0).id, 2);
    QCOMPARE(stored(*raw, 2).spk, (VoskSpk{-5, 5}));
    QCOMPARE(stored(*raw, 2).frames, 120);
}

void TstSpeakerMatch::namedSpeakerKeepsName()
{
    const qint64 id = m_db->findOrNewSpeaker({1, 0}, 600, 0).id;
    // A stored name survives later matches that update the speaker's vector.
    QVERIFY(m_db->updateSpeakerName(id, QStringLiteral("Dana")));
    const VoskSpeakerInfo s = m_db->findOrNewSpeaker({1, 0.01f}, 800, 0);
    QCOMPARE(s.id, id);
    QCOMPARE(s.name, QStringLiteral("Dana"));
}

void TstSpeakerMatch::databaseErrorGivesSpeakerZero()
{
    {
        // The table is dropped through a second connection, so the tested one only notices on its
        // next statement.
        auto raw = rawOpen(m_path);
        QString err;
        QCOMPARE(raw->exec("drop table speaker", err), SQLITE_OK);
    }
    const VoskSpeakerInfo s = m_db->findOrNewSpeaker({1, 0}, 600, 0);
    // Failure gives id 0 with an empty name and colour, and SQLite's message goes to lastErr.
    QCOMPARE(s.id, 0);
    QVERIFY(s.name.isEmpty());
    QVERIFY(s.color.isEmpty());
    QVERIFY2(m_db->lastErr.contains("no such table"), qPrintable(m_db->lastErr));
}

QTEST_GUILESS_MAIN(TstSpeakerMatch)
#include "tst_speakermatch.moc"
