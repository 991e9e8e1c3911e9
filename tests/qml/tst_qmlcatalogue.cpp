// The English catalogue: every key a screen uses has its entry, in that screen's own context.
#include "QmlSources.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTranslator>
#include <QtTest>

// Checks the English catalogue from the resources in two ways. Every literal IDS_ key in the QML
// sources must have an entry under its file's context. A table of context and source pairs must
// also give exactly the expected shown text.
class TstQmlCatalogue : public QObject
{
    Q_OBJECT

    QTranslator m_tr;

private slots:
    void initTestCase()
    {
        // The catalogue is loaded from a resource path, so if it is left out of the resource build
        // the test fails here, before any key is looked up.
        QVERIFY2(m_tr.load(QStringLiteral(":/sonavert_en_US.qm")), "catalogue missing from the resources");
        // A catalogue that loads but is empty would make the key test report every key as missing,
        // so it is rejected here with a clearer failure.
        QVERIFY(!m_tr.isEmpty());
    }

    void everyKeyOfEveryScreenHasAnEntry()
    {
        // qsTr("IDS_...") with the key as a literal; the context is the file's base name.
        const QRegularExpression re(QStringLiteral("qsTr\\(\\s*\"(IDS_[^\"]*)\""));
        // Only double-quoted literals starting with IDS_ right after qsTr( are found. Keys built
        // at run time, and plain texts such as "Speed", are not checked by this test.
        QStringList missing;
        int files = 0;
        for (const auto& [path, src] : qmlSources()) {
            QVERIFY2(!src.isEmpty(), qPrintable(path));
            ++files;
            // The context is the name before the last dot. So a qsTr("IDS_BACK") in
            // DockVerticalControlBar.qml is looked up under DockVerticalControlBar, and an entry
            // under any other context does not count.
            const QByteArray context = QFileInfo(path).completeBaseName().toUtf8();
            auto m = re.globalMatch(src);
            while (m.hasNext()) {
                const QByteArray key = m.next().captured(1).toUtf8();
                const QString shown = m_tr.translate(context.constData(), key.constData());
                // QTranslator::translate returns an empty string when there is no entry. An entry
                // whose text is the key itself would still show the raw key on screen, so it
                // counts as missing too.
                if (shown.isEmpty() || shown == QString::fromUtf8(key))
                    missing << QStringLiteral("%1: %2").arg(QString::fromUtf8(context), QString::fromUtf8(key));
            }
        }
        // Without this check, an empty source list would pass with nothing missing.
        QVERIFY(files > 0);
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QStringLiteral("; "))));
    }

    // The same key can map to different texts in different contexts: IDS_CTRL_CONTINUE is Continue
    // in the control bar and Resume in both docks. Some keys and texts also keep their spelling
    // exactly as stored, so each row pins down one exact lookup.
    void shownTexts_data()
    {
        QTest::addColumn<QString>("context");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("shown");

        QTest::newRow("continue in the control bar") << "ConversationControlBar"
                                                     << "IDS_CTRL_CONTINUE"
                                                     << "Continue";
        QTest::newRow("continue in the horizontal dock") << "DockHorizontalControlBar"
                                                         << "IDS_CTRL_CONTINUE"
                                                         << "Resume";
        QTest::newRow("continue in the vertical dock") << "DockVerticalControlBar"
                                                       << "IDS_CTRL_CONTINUE"
                                                       << "Resume";
        QTest::newRow("back in the vertical dock") << "DockVerticalControlBar"
                                                   << "IDS_BACK"
                                                   << "Return";
        QTest::newRow("name in the control bar") << "ConversationControlBar"
                                                 << "IDS_PLEASE_ENTER_PROJECT_NAME"
                                                 << "Please enter a project name";
        QTest::newRow("name on the home page") << "Home"
                                               << "IDS_PLEASE_ENTER_PROJECT_NAME"
                                               << "Please enter project name";
        QTest::newRow("save path, project form") << "ProjectSettingForm"
                                                 << "Save Path:"
                                                 << "Save To:";
        QTest::newRow("save path, export form") << "ExportSetting"
                                                << "Save Path:"
                                                << "Save To:";
        QTest::newRow("export type") << "ExportSetting"
                                     << "Export Type:"
                                     << "Save As:";
        QTest::newRow("plain text reworded") << "ProjectSettingForm"
                                             << "Project Setting"
                                             << "Project Settings";
        QTest::newRow("key with a typo") << "ExportSetting"
                                         << "IDS_HIGHTLIGHTCOMMENTS:"
                                         << "Highlights & Comments";
        QTest::newRow("typo in the shown text") << "ProjectInfoDelegate"
                                                << "IDS_CONFIRM_DELETE_PROJECT?"
                                                << "Comfirm to delete?";
        QTest::newRow("typo kept in the key") << "ConvertFilesHandling"
                                              << "IDS_WILL_CANCEL_CONVERTING_FILES_CONFINUE?"
                                              << "A file is converting. Do you want to stop?";
        QTest::newRow("class context") << "LangModelInstallThread"
                                       << "UNCOMPRESSING..."
                                       << "Extracting files...";
        QTest::newRow("leave question of the project page") << "MainContentFrame"
                                                            << "IDS_CONFIRM_STOP_RUNNING_PROJECTS?"
                                                            << "Are you sure you want to stop the project?";
        // No fall-back to another context, and texts without an entry show as written.
        QTest::newRow("key in a context without it") << "Projects"
                                                     << "IDS_CTRL_CONTINUE"
                                                     << "IDS_CTRL_CONTINUE";
        QTest::newRow("no entry: play bar") << "PlayBar"
                                            << "Speed"
                                            << "Speed";
        QTest::newRow("no entry: home page") << "Home"
                                             << "Record"
                                             << "Record";
        QTest::newRow("product title") << "QObject"
                                       << "Sonavert Quendix for Mac"
                                       << "Sonavert Quendix for Mac";
    }

    void shownTexts()
    {
        QFETCH(QString, context);
        QFETCH(QString, source);
        QFETCH(QString, shown);
        // Going through QCoreApplication returns the source text when there is no entry, which is
        // what the no-entry rows expect. The translator is removed after each row so it does not
        // stay installed.
        QCoreApplication::installTranslator(&m_tr);
        const QString got = QCoreApplication::translate(context.toUtf8().constData(), source.toUtf8().constData());
        QCoreApplication::removeTranslator(&m_tr);
        QCOMPARE(got, shown);
    }
};

QTEST_GUILESS_MAIN(TstQmlCatalogue)

#include "tst_qmlcatalogue.moc"
