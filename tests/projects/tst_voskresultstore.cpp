/*
 * Tests how VoskResultStore turns one recognised utterance into a stored segment, a speaker and,
 * when asked, a highlight in a fresh project database. The helpers build a recogniser answer as
 * JSON, convert it into the VoskResult the recognition thread hands over, and make 128-value voice
 * vectors. Each test calls store() and checks the returned Stored against what VoskProDb reads
 * back. init() makes a new temporary folder and database before every test function and data row,
 * and rawWords() opens a second, read-only connection to read the raw_words column directly.
 */
#include "foundation/BaseUtil.h"
#include "foundation/Sqlite3Cursor.h"
#include "foundation/Sqlite3DB.h"
#include "foundation/Sqlite3Sql.h"
#include "projects/VoskProDb.h"
#include "projects/VoskResultStore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <sqlcipher/sqlite3.h>

#include <cmath>
#include <memory>

namespace {

// A final answer in the recogniser's own layout: words with their times and confidence, the
// voice vector and the frames it was computed from.
QByteArray answer(const QList<QPair<QString, QPair<double, double>>>& words, const VoskSpk& spk, int frames)
{
    QJsonArray result;
    QStringList text;
    for (const auto& w : words) {
        result.append(
            QJsonObject{{"conf", 1.0}, {"end", w.second.second}, {"start", w.second.first}, {"word", w.first}});
        text << w.first;
    }
    QJsonObject o{{"text", text.join(' ')}};
    // Only an answer with words gets result, spk and spk_frames; an empty word list leaves just an
    // empty text, which is what resultWithoutWordsStoresNothing feeds in.
    if (!words.isEmpty()) {
        o.insert("result", result);
        QJsonArray v;
        for (float x : spk)
            v.append(double(x));
        o.insert("spk", v);
        o.insert("spk_frames", frames);
    }
    return QJsonDocument(o).toJson();
}

// What the recognition thread hands over for that answer: times moved by the run's offset, each
// word's pause after the one before it (none before the run's first word), the utterance's bytes.
VoskResult resultOf(const QByteArray& json, float offset = 0, qint64 startPos = 0, qint64 endPos = 32000)
{
    const QJsonObject o = QJsonDocument::fromJson(json).object();
    VoskResult res;
    float tracker = 0;
    for (const QJsonValue& v : o.value("result").toArray()) {
        const QJsonObject w = v.toObject();
        VoskWord word;
        word.start = float(w.value("start").toDouble() + offset);
        word.end = float(w.value("end").toDouble() + offset);
        word.conf = float(w.value("conf").toDouble());
        word.word = w.value("word").toString();
        // tracker is 0 until the first word is seen, so that word's pre is 0; with kOneTwo, "two"
        // gets pre 1.5 - 1.11 = 0.39, and the offset cancels out of this difference.
        word.pre = tracker == 0 ? 0 : word.start - tracker;
        tracker = word.end;
        res.words << word;
    }
    for (const QJsonValue& x : o.value("spk").toArray())
        res.spk << float(x.toDouble());
    // An answer without spk_frames gives 0 here, as toInt() does for a missing key.
    res.spkFrames = o.value("spk_frames").toInt();
    res.startPos = startPos;
    res.endPos = endPos;
    return res;
}

// A voice vector of 128 values; `voice` picks the direction, `shade` moves it a little.
VoskSpk voice(int voice, float shade = 0)
{
    VoskSpk v;
    for (int i = 0; i < 128; ++i)
        v << float(std::sin(0.37 * (i + 1) * (voice + 1))) + shade * float(std::cos(0.11 * i));
    return v;
}

// Two words with a pause of 1.5 - 1.11 = 0.39 s between them, which the speech rates below fall on
// either side of.
const QList<QPair<QString, QPair<double, double>>> kOneTwo{{"one", {0.63, 1.11}}, {"two", {1.5, 1.8}}};

} // namespace

// Needed so Run can be a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(VoskResultStore::Run)

class TstVoskResultStore : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void storesTheSegment_data();
    void storesTheSegment();
    void matchesSpeakersByVoice();
    void highlight_data();
    void highlight();
    void resultWithoutWordsStoresNothing();
    void refusedSegmentIsReported_data();
    void refusedSegmentIsReported();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<VoskProDb> m_db;

    QString rawWords(qint64 segId)
    {
        Sqlite3DB raw;
        raw.openThrow(m_dir->filePath("data"), VoskProDb::projectKey(), SQLITE_OPEN_READONLY);
        Sqlite3Sql sql("select raw_words from vres where id=?");
        sql.addInt64Param(segId);
        Sqlite3Cursor cur = raw.queryThrow(sql);
        // An id with no row gives an empty string, which parses to an empty array.
        return cur.moveNext() ? cur.getText(0) : QString();
    }
};

void TstVoskResultStore::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_db = std::make_unique<VoskProDb>();
    // init() runs before every data row too, so each row starts with an empty database.
    QVERIFY2(m_db->init(m_dir->filePath("data")), qPrintable(m_db->lastErr));
}

void TstVoskResultStore::cleanup()
{
    // The database is closed before its folder is removed.
    m_db.reset();
    m_dir.reset();
}

void TstVoskResultStore::storesTheSegment_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<float>("offset");
    QTest::addColumn<VoskResultStore::Run>("run");
    QTest::addColumn<bool>("ofItem");
    QTest::addColumn<QString>("html");

    const QByteArray oneTwo = answer(kOneTwo, voice(0), 700);
    VoskResultStore::Run mic;
    mic.device = 1;
    mic.speechRate = 0.5;
    // A rate of 0.5 is above the 0.39 pause, so no line break; each word is written with a leading
    // space.
    QTest::newRow("live microphone, pause below the rate") << oneTwo << 0.0f << mic << false << " one two";

    VoskResultStore::Run file;
    file.device = 2;
    file.speechRate = 0.3;
    // A rate of 0.3 is below the 0.39 pause, so a <br/> goes before "two".
    QTest::newRow("conversion, pause over the rate") << oneTwo << 0.0f << file << true << " one<br/> two";
    // Shifting both words by 12.5 s keeps the pause at 0.39, so the html matches the row above.
    QTest::newRow("a later run's times continue") << oneTwo << 12.5f << file << true << " one<br/> two";

    VoskResultStore::Run chinese = mic;
    // Without spaces the words are joined directly, with no leading space either.
    chinese.withSpaces = false;
    QTest::newRow("chinese without spaces")
        << answer({{QString::fromUtf8("你好"), {0.2, 0.6}}, {QString::fromUtf8("世界"), {0.6, 1.0}}}, voice(0), 700)
        << 0.0f << chinese << false << QString::fromUtf8("你好世界");
    // Word text is HTML-escaped, so the recogniser's "<unk>" token shows as text.
    QTest::newRow("markup stays text") << answer({{"<unk>", {0.1, 0.3}}, {"&", {0.3, 0.4}}}, voice(0), 700) << 0.0f
                                       << mic << false << " &lt;unk&gt; &amp;";
}

void TstVoskResultStore::storesTheSegment()
{
    QFETCH(QByteArray, json);
    QFETCH(float, offset);
    QFETCH(VoskResultStore::Run, run);
    QFETCH(bool, ofItem);
    QFETCH(QString, html);
    // Only file rows get an item id; the others keep Run's default itemId, which segs() is then
    // asked for.
    if (ofItem)
        run.itemId = m_db->findOrNewItem("file:///media/talk.mp3");

    // Byte positions 64000..96000 must come back unchanged as fstart and fend.
    const VoskResult vres = resultOf(json, offset, 64000, 96000);
    VoskResultStore::Stored out;
    QString err;
    QVERIFY2(VoskResultStore(m_db.get()).store(vres, run, out, err), qPrintable(err));
    QVERIFY(err.isEmpty());

    const VoskProSeg& seg = out.seg;
    QVERIFY(seg.id > 0);
    QCOMPARE(seg.device, run.device);
    QCOMPARE(seg.item_id, run.itemId);
    QCOMPARE(seg.html, html);
    QCOMPARE(seg.start, vres.words.first().start);
    QCOMPARE(seg.end, vres.words.last().end);
    // The segment start is the first JSON start plus the offset, e.g. 0.63 + 12.5 = 13.13 for the
    // later-run row.
    QCOMPARE(seg.start, float(QJsonDocument::fromJson(json)["result"][0]["start"].toDouble() + offset));
    QCOMPARE(seg.fstart, qint64(64000));
    QCOMPARE(seg.fend, qint64(96000));
    QVERIFY(out.spk.id > 0);
    QCOMPARE(seg.spk_id, out.spk.id);
    QVERIFY(out.highlight.isEmpty());

    const QList<VoskProSeg> stored = m_db->segs(run.itemId);
    QCOMPARE(stored.size(), 1);
    const VoskProSeg& row = stored.first();
    QCOMPARE(row.id, seg.id);
    QCOMPARE(row.html, seg.html);
    QCOMPARE(row.device, seg.device);
    QCOMPARE(row.start, seg.start);
    QCOMPARE(row.end, seg.end);
    QCOMPARE(row.fstart, seg.fstart);
    QCOMPARE(row.fend, seg.fend);
    QCOMPARE(row.spk_id, seg.spk_id);
    QCOMPARE(row.item_id, run.itemId);

    // The raw words keep every word's values, in order.
    const QJsonArray words = QJsonDocument::fromJson(rawWords(seg.id).toUtf8()).array();
    QCOMPARE(words.size(), vres.words.size());
    for (int i = 0; i < words.size(); ++i) {
        const QJsonObject w = words[i].toObject();
        // QJsonObject keys come out sorted, so this checks the exact set of five fields.
        QCOMPARE(w.keys(), QStringList({"conf", "end", "pre", "start", "word"}));
        QCOMPARE(w["word"].toString(), vres.words[i].word);
        QCOMPARE(float(w["start"].toDouble()), vres.words[i].start);
        QCOMPARE(float(w["end"].toDouble()), vres.words[i].end);
        QCOMPARE(float(w["pre"].toDouble()), vres.words[i].pre);
        QCOMPARE(float(w["conf"].toDouble()), 1.0f);
    }
}

void TstVoskResultStore::matchesSpeakersByVoice()
{
    // Long utterances match by voice; short ones carry too little of it and join the first short speaker.
    const struct
    {
        VoskSpk spk;
        int frames;
        int speaker; // index into the speakers made so far
    } steps[] = {
        {voice(0), 700, 0}, {voice(0, 0.05f), 900, 0}, {voice(1), 700, 1},
        {voice(0), 100, 2}, {voice(1), 120, 2},        {voice(1, 0.05f), 800, 1},
    };
    VoskResultStore store(m_db.get());
    VoskResultStore::Run run;
    QList<qint64> made;
    for (const auto& step : steps) {
        VoskResultStore::Stored out;
        QString err;
        QVERIFY2(store.store(resultOf(answer(kOneTwo, step.spk, step.frames)), run, out, err), qPrintable(err));
        // A step whose speaker index equals the number of speakers made so far expects a new
        // speaker and records its id; any other step expects an id already recorded.
        if (step.speaker == made.size())
            made << out.spk.id;
        QCOMPARE(out.spk.id, made.value(step.speaker));
        QCOMPARE(out.seg.spk_id, out.spk.id);
        // Each speaker made here gets the name "Speaker <id>" and the colour VoskProDb gives that
        // id.
        QCOMPARE(out.spk.name, QStringLiteral("Speaker %1").arg(out.spk.id));
        QCOMPARE(out.spk.color, VoskProDb::spkColor(out.spk.id));
    }
    // The six steps yield three speakers: the long voice 0, the long voice 1, and the one short
    // speaker that both short steps join.
    QCOMPARE(m_db->speakers().size(), 3);
    QCOMPARE(m_db->segs(-1).size(), int(std::size(steps)));
}

void TstVoskResultStore::highlight_data()
{
    QTest::addColumn<bool>("asked");
    QTest::newRow("asked") << true;
    QTest::newRow("not asked") << false;
}

void TstVoskResultStore::highlight()
{
    QFETCH(bool, asked);
    VoskResultStore::Run run;
    // A rate of 0.5 keeps both words on one line, so the unhighlighted html is " one two".
    run.speechRate = 0.5;
    run.highlight = asked;
    VoskResultStore::Stored out;
    QString err;
    QVERIFY2(VoskResultStore(m_db.get()).store(resultOf(answer(kOneTwo, voice(0), 700)), run, out, err),
             qPrintable(err));

    const QList<CItemMap> citems = m_db->citems();
    const QList<VoskProSeg> segs = m_db->segs(-1);
    QCOMPARE(segs.size(), 1);
    QCOMPARE(segs.first().html, out.seg.html);
    if (!asked) {
        QVERIFY(out.highlight.isEmpty());
        QVERIFY(citems.isEmpty());
        QCOMPARE(out.seg.html, QStringLiteral(" one two"));
        return;
    }
    const qint64 id = out.highlight.value("id").toLongLong();
    QVERIFY(id > 0);
    // A highlight made by the store has type 1 and points back at the segment through vres_id.
    QCOMPARE(out.highlight.value("type").toInt(), 1);
    QCOMPARE(out.highlight.value("vres_id").toLongLong(), out.seg.id);
    QCOMPARE(out.highlight.value("text").toString().trimmed(), QStringLiteral("one two"));
    QCOMPARE(citems.size(), 1);
    QCOMPARE(citems.first().value("id").toLongLong(), id);
    // The views find a highlight by its link around the segment's words.
    QVERIFY2(out.seg.html.contains(QStringLiteral("href=\"#hl%1\"").arg(id)), qPrintable(out.seg.html));
    // Stripping the markup leaves only the words, so the link adds no visible text.
    QCOMPARE(BaseUtil::html2text(out.seg.html).trimmed(), QStringLiteral("one two"));
}

void TstVoskResultStore::resultWithoutWordsStoresNothing()
{
    VoskResultStore::Run run;
    run.highlight = true;
    VoskResultStore::Stored out;
    QString err;
    // An utterance without words makes store() return false with no error message, and even with
    // highlight set nothing is written.
    QVERIFY(!VoskResultStore(m_db.get()).store(resultOf(answer({}, {}, 0)), run, out, err));
    QVERIFY(err.isEmpty());
    QVERIFY(m_db->segs(-1).isEmpty());
    QVERIFY(m_db->speakers().isEmpty());
    QVERIFY(m_db->citems().isEmpty());
}

void TstVoskResultStore::refusedSegmentIsReported_data()
{
    QTest::addColumn<bool>("withDb");
    QTest::newRow("no database") << false;
    QTest::newRow("database closed") << true;
}

void TstVoskResultStore::refusedSegmentIsReported()
{
    QFETCH(bool, withDb);
    // The database is closed in both rows, and a store given no database at all reports the same
    // message as one given a closed database.
    m_db->close();
    VoskResultStore::Run run;
    run.highlight = true;
    VoskResultStore::Stored out;
    QString err;
    QVERIFY(
        !VoskResultStore(withDb ? m_db.get() : nullptr).store(resultOf(answer(kOneTwo, voice(0), 700)), run, out, err));
    QCOMPARE(err, QStringLiteral("database not open."));
    QCOMPARE(out.seg.id, qint64(0));
    QVERIFY(out.highlight.isEmpty());

    // Reopening the same file shows the refused store left no segment behind.
    QVERIFY(m_db->init(m_dir->filePath("data")));
    QVERIFY(m_db->segs(-1).isEmpty());
}

QTEST_MAIN(TstVoskResultStore)
#include "tst_voskresultstore.moc"
