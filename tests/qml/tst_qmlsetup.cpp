// The program's own QML set-up: the root context properties the screens read, in the program's
// order and with its values, and every such name a screen binds to is one the set-up provides.
#include "QmlSources.h"
#include "app/QmlSetup.h"
#include "projects/ProjectsMgr.h"
#include "speech/LangDb.h"
#include "speech/LangModelInstallThreadMgr.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QtTest>

// Loads the program's root properties into a bare engine and checks their names, order, values and
// objects. It then scans the QML sources for upper-case root names that the set-up does not
// provide.
class TstQmlSetup : public QObject
{
    Q_OBJECT

    QQmlEngine m_engine;
    // Name and value pairs in the order rootProperties returns them; names() keeps that order.
    QmlSetup::RootProperties m_props;

    QStringList names() const
    {
        QStringList n;
        for (const auto& p : m_props)
            n << p.first;
        return n;
    }

private slots:
    void initTestCase()
    {
        // Setting the properties first puts them on m_engine's root context, where values() and
        // objects() read them back. m_engine is also passed as the parent, which objects() checks
        // for the objects the set-up creates.
        QmlSetup::setRootProperties(&m_engine, &m_engine);
        m_props = QmlSetup::rootProperties(&m_engine, &m_engine);
    }

    void namesInStartOrder()
    {
        const QStringList expected = {"engine",          "PROD_NAME",       "PROD_VER",       "PROD_VERID",
                                      "PROD_UID",        "FONTSIZE_TITLE1", "FONTSIZE_TITLE", "FONTSIZE_DEF",
                                      "FONTSIZE_SUB",    "FONTSIZE_SUB2",   "FONTSIZE_SUB3",  "TEXTCOLOR_MAIN",
                                      "TEXTCOLOR_MAIN2", "FONTFAMILY_MAIN", "prosmgr",        "langdb",
                                      "installmgr",      "settings",        "baseutil",       "richtext"};
        // The whole list is compared at once, so a renamed, added, dropped or reordered name
        // fails.
        QCOMPARE(names(), expected);
    }

    void values_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("product name") << "PROD_NAME" << QVariant(QStringLiteral("Sonavert Quendix for Mac"));
        QTest::newRow("version text") << "PROD_VER" << QVariant(QStringLiteral("3.1.8"));
        QTest::newRow("version id") << "PROD_VERID" << QVariant(8);
        QTest::newRow("product id") << "PROD_UID" << QVariant(QStringLiteral("sonavert_quendix_mac"));
        QTest::newRow("title1 size") << "FONTSIZE_TITLE1" << QVariant(20);
        QTest::newRow("title size") << "FONTSIZE_TITLE" << QVariant(17);
        QTest::newRow("default size") << "FONTSIZE_DEF" << QVariant(14);
        QTest::newRow("sub size") << "FONTSIZE_SUB" << QVariant(13);
        QTest::newRow("sub2 size") << "FONTSIZE_SUB2" << QVariant(11);
        QTest::newRow("sub3 size") << "FONTSIZE_SUB3" << QVariant(9);
        QTest::newRow("text colour") << "TEXTCOLOR_MAIN" << QVariant(QStringLiteral("black"));
        QTest::newRow("text colour 2") << "TEXTCOLOR_MAIN2" << QVariant(QStringLiteral("#333333"));
        QTest::newRow("font family") << "FONTFAMILY_MAIN" << QVariant(QStringLiteral("Arial"));
    }

    void values()
    {
        QFETCH(QString, name);
        QFETCH(QVariant, value);
        const QVariant set = m_engine.rootContext()->contextProperty(name);
        QCOMPARE(set.toString(), value.toString());
        // Comparing strings alone would let "14" pass for 14, so whether each value is an int must
        // match too. FONTSIZE_DEF and PROD_VERID must be ints, while PROD_VER must be a string.
        QCOMPARE(set.userType() == QMetaType::Int, value.userType() == QMetaType::Int);
    }

    void objects()
    {
        QQmlContext* root = m_engine.rootContext();
        // The managers must be the process-wide instances, not separate copies.
        QCOMPARE(root->contextProperty("engine").value<QObject*>(), &m_engine);
        QCOMPARE(root->contextProperty("prosmgr").value<QObject*>(), ProjectsMgr::instance());
        QCOMPARE(root->contextProperty("langdb").value<QObject*>(), LangDb::instance());
        QCOMPARE(root->contextProperty("installmgr").value<QObject*>(), LangModelInstallThreadMgr::instance());
        // These three objects are made by the set-up, so each must exist and have the engine as
        // its parent.
        for (const char* made : {"settings", "baseutil", "richtext"}) {
            QObject* o = root->contextProperty(made).value<QObject*>();
            QVERIFY2(o, made);
            QCOMPARE(o->parent(), &m_engine);
        }
    }

    // The upper-case root names (PROD_*, FONTSIZE_*, ...) outside string literals and comments.
    void everyNameTheScreensUseIsSet()
    {
        const QRegularExpression noise(
            QStringLiteral("\"(?:[^\"\\\\\n]|\\\\.)*\"|'(?:[^'\\\\\n]|\\\\.)*'|//[^\n]*|/\\*.*?\\*/"),
            QRegularExpression::DotMatchesEverythingOption);
        // A name needs an upper-case start and at least one underscore. So PROD_NAME and
        // FONTSIZE_DEF are checked, while lower-case root names such as prosmgr, and words such as
        // Record, are not.
        const QRegularExpression rootName(QStringLiteral("\\b[A-Z][A-Z0-9]*_[A-Z0-9_]+\\b"));
        QStringList missing;
        int files = 0;
        for (const auto& [path, text] : qmlSources()) {
            QVERIFY2(!text.isEmpty(), qPrintable(path));
            ++files;
            const QString src = QString(text).replace(noise, QStringLiteral(" "));
            auto m = rootName.globalMatch(src);
            while (m.hasNext()) {
                const QString name = m.next().captured();
                // Any name that matches in the cleaned source but is not among the set-up's names
                // is reported together with its file.
                if (!names().contains(name))
                    missing << QStringLiteral("%1: %2").arg(QFileInfo(path).fileName(), name);
            }
        }
        QVERIFY(files > 0);
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join('\n')));
    }
};

QTEST_MAIN(TstQmlSetup)

#include "tst_qmlsetup.moc"
