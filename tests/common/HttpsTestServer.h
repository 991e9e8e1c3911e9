#pragma once
// A local HTTPS server for tests: tests/common/https_server.py run with a certificate of a
// private CA made with openssl at test time.
//
//   HttpsTestServer server;                 // nothing runs yet
//   QVERIFY2(server.start(), qPrintable(server.error()));
//   server.setRoute("/vdata.php?fn=en-us", HttpsTestServer::Route::file(zipPath)
//                                              .header("X-MD5SUM", md5Hex));
//   QString url = server.url("/vdata.php?fn=en-us");   // "https://127.0.0.1:<port>/vdata.php?fn=en-us"
//
// start()         makes the CA and the server certificate (for 127.0.0.1 and localhost) in a
//                 temporary folder, starts the server (python3, port chosen by the system) and
//                 sets the environment variable SONAVERT_CA_FILE to caFile(), which CURLHelper
//                 and so every download reads; false with error() on failure.
// baseUrl()       "https://127.0.0.1:<port>"; url(pathAndQuery) appends a path.
// caFile()        the CA certificate (PEM) that signed the server certificate.
// makeUnrelatedCa() a further CA certificate that did not sign it (for verification failures).
// dir()           the temporary folder (removed with the object); the server's --root, so a
//                 file written to dir()/"files/x" is served as "/files/x".
// setRoute(p, r)  answer requests for p ("/path?query" or "/path", the former winning) with r;
//                 takes effect for the next request. clearRoutes() drops them all.
// Route           status, reason, statusLine (verbatim), body / bodyFile / bodySize (byte i is
//                 i % 251, see patternBytes), headers (repeats allowed), rawHeaders (verbatim
//                 lines), noLength, length (announced), chunkSize + chunkDelayMs (slow body),
//                 stallMs (pause before the body). Builders: Route::text(status, body),
//                 Route::file(path), Route::sized(n), then .header(name, value).
// Built in:       "/echo" answers with a JSON description of the request (method, path,
//                 headers, body); "/gen?status=&body=&size=&header=N:V&chunk=&delay_ms=";
//                 anything else unknown is 404 "not found".
// The destructor stops the server and restores SONAVERT_CA_FILE.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

#include <memory>

class HttpsTestServer
{
public:
    struct Route
    {
        int status = 200;
        QString reason;     // empty: the standard phrase
        QString statusLine; // verbatim status line, overrides status and reason
        QByteArray body;
        QString bodyFile;
        qint64 bodySize = -1;
        QList<QPair<QString, QString>> headers;
        QStringList rawHeaders;
        bool noLength = false;
        qint64 length = -1;
        int chunkSize = 0;
        int chunkDelayMs = 0;
        int stallMs = 0;

        static Route text(int status, const QByteArray& body)
        {
            Route r;
            r.status = status;
            r.body = body;
            return r;
        }
        static Route file(const QString& path)
        {
            Route r;
            r.bodyFile = path;
            return r;
        }
        static Route sized(qint64 n)
        {
            Route r;
            r.bodySize = n;
            return r;
        }
        Route& header(const QString& name, const QString& value)
        {
            headers.append({name, value});
            return *this;
        }

        QJsonObject toJson() const
        {
            QJsonObject o;
            o["status"] = status;
            if (!reason.isEmpty())
                o["reason"] = reason;
            if (!statusLine.isEmpty())
                o["status_line"] = statusLine;
            if (!bodyFile.isEmpty())
                o["body_file"] = bodyFile;
            else if (bodySize >= 0)
                o["body_size"] = double(bodySize);
            else
                o["body"] = QString::fromUtf8(body);
            QJsonArray hs;
            for (const auto& h : headers)
                hs.append(QJsonArray{h.first, h.second});
            o["headers"] = hs;
            o["raw_headers"] = QJsonArray::fromStringList(rawHeaders);
            o["no_length"] = noLength;
            if (length >= 0)
                o["length"] = double(length);
            o["chunk_size"] = chunkSize;
            o["chunk_delay_ms"] = chunkDelayMs;
            o["stall_ms"] = stallMs;
            return o;
        }
    };

    HttpsTestServer() = default;
    HttpsTestServer(const HttpsTestServer&) = delete;
    HttpsTestServer& operator=(const HttpsTestServer&) = delete;

    ~HttpsTestServer()
    {
        if (proc) {
            proc->closeWriteChannel(); // the server exits when its input closes
            if (!proc->waitForFinished(3000)) {
                proc->kill();
                proc->waitForFinished(3000);
            }
        }
        if (envSet) {
            if (hadCaEnv)
                qputenv(kCaEnv, oldCaEnv);
            else
                qunsetenv(kCaEnv);
        }
    }

    bool start()
    {
        if (!tmp.isValid())
            return failWith("no temporary folder");
        if (!makeCa("ca") || !makeServerCert())
            return false;
        writeRoutes();
        QDir(tmp.path()).mkpath("files");

        const QString script = QStringLiteral(SONAVERT_SOURCE_DIR "/tests/common/https_server.py");
        QString python = QStandardPaths::findExecutable("python3", {"/usr/bin"});
        if (python.isEmpty())
            python = QStandardPaths::findExecutable("python3");
        if (python.isEmpty())
            return failWith("python3 not found");
        proc = std::make_unique<QProcess>();
        proc->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        proc->start(python, {script, "--cert", path("server.pem"), "--key", path("server.key"), "--routes",
                             path("routes.json"), "--root", tmp.path()});
        if (!proc->waitForStarted(10000))
            return failWith("cannot start the server: " + proc->errorString());
        QByteArray out;
        while (!out.contains('\n')) {
            if (!proc->waitForReadyRead(15000))
                return failWith("the server printed no port");
            out += proc->readAllStandardOutput();
        }
        const QByteArray line = out.left(out.indexOf('\n')).trimmed();
        if (!line.startsWith("PORT "))
            return failWith("unexpected server output: " + QString::fromUtf8(line));
        m_port = line.mid(5).toUShort();

        hadCaEnv = qEnvironmentVariableIsSet(kCaEnv);
        oldCaEnv = qgetenv(kCaEnv);
        qputenv(kCaEnv, caFile().toLocal8Bit());
        envSet = true;
        return true;
    }

    QString error() const { return m_error; }
    quint16 port() const { return m_port; }
    QString baseUrl() const { return QStringLiteral("https://127.0.0.1:%1").arg(m_port); }
    QString url(const QString& pathAndQuery) const { return baseUrl() + pathAndQuery; }
    QString caFile() const { return path("ca.pem"); }
    QString dir() const { return tmp.path(); }

    // A CA certificate that did not sign the server's certificate.
    QString makeUnrelatedCa() { return makeCa("other") ? path("other.pem") : QString(); }

    void setRoute(const QString& pathAndQuery, const Route& route)
    {
        routes[pathAndQuery] = route.toJson();
        writeRoutes();
    }
    void clearRoutes()
    {
        routes = QJsonObject();
        writeRoutes();
    }

    // The body the server sends for Route::sized(n).
    static QByteArray patternBytes(qint64 n)
    {
        QByteArray b(int(n), Qt::Uninitialized);
        for (int i = 0; i < b.size(); ++i)
            b[i] = char(i % 251);
        return b;
    }

private:
    static constexpr const char* kCaEnv = "SONAVERT_CA_FILE";

    QString path(const QString& name) const { return tmp.filePath(name); }

    bool failWith(const QString& text)
    {
        m_error = text;
        return false;
    }

    bool openssl(const QStringList& args)
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start("openssl", args);
        if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            return failWith("openssl " + args.join(' ') + ": " + QString::fromLocal8Bit(p.readAll()));
        return true;
    }

    bool makeCa(const QString& name)
    {
        return openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                        "-keyout", path(name + ".key"), "-out", path(name + ".pem"), "-days", "2", "-subj",
                        "/CN=Test CA " + name, "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                        "keyUsage=critical,keyCertSign,cRLSign"});
    }

    bool makeServerCert()
    {
        QFile ext(path("server.ext"));
        if (!ext.open(QIODevice::WriteOnly))
            return failWith("cannot write server.ext");
        ext.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n"
                  "basicConstraints=CA:FALSE\n"
                  "keyUsage=critical,digitalSignature,keyEncipherment\n"
                  "extendedKeyUsage=serverAuth\n");
        ext.close();
        return openssl({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                        path("server.key"), "-out", path("server.csr"), "-subj", "/CN=127.0.0.1"}) &&
               openssl({"x509", "-req", "-in", path("server.csr"), "-CA", path("ca.pem"), "-CAkey", path("ca.key"),
                        "-set_serial", "1", "-days", "2", "-out", path("server.pem"), "-extfile", path("server.ext")});
    }

    void writeRoutes()
    {
        // Written whole and renamed, so the server never reads half a file.
        QSaveFile f(path("routes.json"));
        if (f.open(QIODevice::WriteOnly)) {
            f.write(QJsonDocument(routes).toJson());
            f.commit();
        }
    }

    QTemporaryDir tmp;
    std::unique_ptr<QProcess> proc;
    QJsonObject routes;
    quint16 m_port = 0;
    QString m_error;
    bool envSet = false;
    bool hadCaEnv = false;
    QByteArray oldCaEnv;
};
