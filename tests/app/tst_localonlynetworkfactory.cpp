// Pictures in QML, in an Image or inside rich text, load from files but never from the network.
#include "app/LocalOnlyNetworkFactory.h"

#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

// Each test builds its own engine and factory, so no network setup carries over from one test
// function to the next.
class TstLocalOnlyNetworkFactory : public QObject
{
    Q_OBJECT

private slots:
    void picturesStayLocal()
    {
        // A real listener on a system-chosen local port counts every connection, so a request that
        // got past the factory would be seen even though it could never load a picture.
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        int connections = 0;
        connect(&server, &QTcpServer::newConnection, this, [&] {
            ++connections;
            // Each accepted socket is closed at once; only the count matters.
            delete server.nextPendingConnection();
        });
        // The remote address points at this listener rather than at any outside host, so a leaked
        // request is counted locally.
        const QString remote = QStringLiteral("http://127.0.0.1:%1/p.png").arg(server.serverPort());

        QTemporaryDir dir;
        const QString local = dir.filePath(QStringLiteral("p.png"));
        // An 8×4 red PNG written to disk gives the local Image a real file, so it must reach Ready
        // while the remote one fails.
        QImage img(8, 4, QImage::Format_RGB32);
        img.fill(Qt::red);
        QVERIFY(img.save(local));

        QQmlEngine engine;
        LocalOnlyNetworkFactory factory;
        // The factory is set before the component is created, so the engine uses its network
        // managers for both Image elements and for the picture inside the rich text.
        engine.setNetworkAccessManagerFactory(&factory);
        QQmlComponent comp(&engine);
        // The TextEdit asks for the same remote address through an img tag, which takes a
        // different loading path than an Image element.
        comp.setData(QStringLiteral("import QtQuick 2.9\n"
                                    "Item {\n"
                                    "  property alias remoteStatus: remote.status\n"
                                    "  property alias localStatus: local.status\n"
                                    "  Image { id: remote; source: '%1' }\n"
                                    "  Image { id: local; source: '%2' }\n"
                                    "  TextEdit { textFormat: TextEdit.RichText; text: '<img src=\"%1\"/>' }\n"
                                    "}\n")
                         .arg(remote, QUrl::fromLocalFile(local).toString())
                         .toUtf8(),
                     QUrl());
        QScopedPointer<QObject> obj(comp.create());
        QVERIFY2(obj, qPrintable(comp.errorString()));

        // QTRY_COMPARE polls until the remote Image gives up, since the refusal arrives
        // asynchronously after loading starts.
        QTRY_COMPARE(obj->property("remoteStatus").toInt(), 3); // Image.Error
        QCOMPARE(obj->property("localStatus").toInt(), 1);      // Image.Ready
        // The extra wait gives a late request, such as the rich-text picture's, time to reach the
        // listener before the count is checked.
        QTest::qWait(300);
        QCOMPARE(connections, 0);
    }

    // Only file and qrc addresses pass; data: is refused along with the network schemes.
    void allowedSchemes_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("file") << "file:///tmp/a.png" << true;
        QTest::newRow("resource") << "qrc:/qrc/bb1.png" << true;
        QTest::newRow("http") << "http://example.org/a.png" << false;
        QTest::newRow("https") << "https://example.org/a.png" << false;
        QTest::newRow("ftp") << "ftp://example.org/a.png" << false;
        QTest::newRow("data") << "data:image/png;base64,AAAA" << false;
    }

    void allowedSchemes()
    {
        QFETCH(QString, url);
        QFETCH(bool, allowed);
        // isAllowed is static, so the scheme rule is checked with no engine or manager.
        QCOMPARE(LocalOnlyNetworkFactory::isAllowed(QUrl(url)), allowed);
    }
};

QTEST_MAIN(TstLocalOnlyNetworkFactory)
#include "tst_localonlynetworkfactory.moc"
