/*
 * Gathers static helpers for the QML side and the exports: time formatting, clipboard access,
 * picture import, cursor ranges in a text document, markup rewriting and link checks. Picture
 * import reads the header size first, then refuses the picture or scales it down while decoding,
 * and stores it through storeImage. storeImage writes through a temporary file and records the
 * outcome in a file-wide message that saveImageErr returns. The QML helpers act only while
 * gQmlEngine is not null.
 */
#include "foundation/BaseUtil.h"

#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QDomDocument>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QMimeData>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickTextDocument>
#include <QQuickWindow>
#include <QSaveFile>
#include <QScreen>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>
#include <QUuid>
#include <QXmlInputSource>
#include <QXmlSimpleReader>

#include <unistd.h>

// Null until assigned. qmlLoad and qmlSetRootProperty do nothing while it is null.
QQmlApplicationEngine* gQmlEngine = nullptr;

BaseUtil::BaseUtil(QObject* parent)
    : QObject(parent)
{}

QString BaseUtil::formatSecs(int secs)
{
    const QChar zero(QLatin1Char('0'));
    // Minutes are the total minutes less the whole hours. For example, 3725 s gives 1, 2 and 5,
    // shown as "01:02:05". Hours above 99 widen their field.
    return QStringLiteral("%1:%2:%3")
        .arg(secs / 3600, 2, 10, zero)
        .arg(secs / 60 - (secs / 3600) * 60, 2, 10, zero)
        .arg(secs % 60, 2, 10, zero);
}

QString BaseUtil::formatMSecs(qint64 msecs)
{
    const QChar zero(QLatin1Char('0'));
    // For example, 3723456 ms gives hours 1, minutes 62 − 60 = 2, seconds 3723 − 3720 = 3 and
    // milliseconds 456, shown as "01:02:03,456".
    return QStringLiteral("%1:%2:%3,%4")
        .arg(static_cast<int>(msecs / 3600000), 2, 10, zero)
        .arg(msecs / 60000 - (msecs / 3600000) * 60, 2, 10, zero)
        .arg(msecs / 1000 - (msecs / 60000) * 60, 2, 10, zero)
        .arg(msecs % 1000, 3, 10, zero);
}

QString BaseUtil::toHex(const QString& str)
{
    // The UTF-8 bytes are written as lowercase hex pairs, so "é" gives "c3a9".
    return QString::fromLatin1(str.toUtf8().toHex());
}

void BaseUtil::copyText(const QString& text)
{
    QGuiApplication::clipboard()->setText(text);
}

bool BaseUtil::clipboardHasImage()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data && data->hasImage();
}

namespace {

// Holds the message of the last picture import. Every failure sets it and a stored picture clears
// it, so it is meaningful right after a call that returned an empty size.
QString gSaveImageErr;

QSize saveImageFailed(const QString& err)
{
    gSaveImageErr = err;
    // The empty size is what callers test to tell a failure from a stored picture.
    return QSize(0, 0);
}

} // namespace

// Written beside the target and renamed over it once whole: a full disk leaves no cut-off file.
QSize BaseUtil::storeImage(QImage img, const QString& saveUrl)
{
    if (img.isNull())
        return saveImageFailed(QStringLiteral("Unable to read the picture."));
    // fitInto keeps the aspect ratio and changes nothing when both sides are within
    // kStoredPictureSide.
    const QSize stored = fitInto(img.size(), kStoredPictureSide);
    if (stored != img.size())
        img = img.scaled(stored, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QString path = QUrl(saveUrl).toLocalFile();
    if (path.isEmpty())
        return saveImageFailed(QStringLiteral("Save picture failed: invalid path."));
    // The folder may not exist yet. If it cannot be made, the open below reports the error.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile f(path);
    // Unbuffered, so a refused write shows at once instead of only in commit().
    if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return saveImageFailed(QStringLiteral("Save picture failed: %1").arg(f.errorString()));
    QImageWriter writer(&f, QFileInfo(path).suffix().toLatin1());
    // When the file itself failed, its message is given, otherwise the writer's. cancelWriting
    // drops the temporary file, so any earlier picture at the target stays intact.
    if (!writer.write(img) || f.error() != QFileDevice::NoError) {
        const QString why = f.error() != QFileDevice::NoError ? f.errorString() : writer.errorString();
        f.cancelWriting();
        return saveImageFailed(QStringLiteral("Save picture failed: %1").arg(why));
    }
    if (!f.commit())
        return saveImageFailed(QStringLiteral("Save picture failed: %1").arg(f.errorString()));
    gSaveImageErr.clear();
    return img.size();
}

QString BaseUtil::saveImageErr()
{
    return gSaveImageErr;
}

QSize BaseUtil::saveClipboardImage(const QString& saveUrl)
{
    // hasImage is checked first, and a clipboard without a picture yields a null image and the
    // clipboard message.
    const QImage img = clipboardHasImage() ? QGuiApplication::clipboard()->image() : QImage();
    if (img.isNull())
        return saveImageFailed(QStringLiteral("The clipboard holds no picture."));
    return storeImage(img, saveUrl);
}

QSize BaseUtil::saveImg(const QString& imgUrl, const QString& saveUrl)
{
    // The format is decided from the bytes rather than the file suffix.
    QImageReader reader(QUrl(imgUrl).toLocalFile());
    reader.setDecideFormatFromContent(true);
    // The header gives the size, so a huge picture is reduced while decoding or refused.
    const QSize size = reader.size();
    // A picture above kMaxDecodePixels is refused before decoding, unless decodesScaled says a
    // scaled JPEG decode brings it within the limit.
    if (size.isValid() && qint64(size.width()) * size.height() > kMaxDecodePixels && !decodesScaled(reader))
        return saveImageFailed(
            QStringLiteral("Unable to read the picture: %1")
                .arg(QStringLiteral("%1 by %2 pixels is too large.").arg(size.width()).arg(size.height())));
    // When the header gives no size, no scaled size is set and read() alone decides.
    if (size.isValid()) {
        const QSize stored = fitInto(size, kStoredPictureSide);
        if (stored != size)
            reader.setScaledSize(stored);
    }
    const QImage img = reader.read();
    if (img.isNull())
        return saveImageFailed(QStringLiteral("Unable to read the picture: %1").arg(reader.errorString()));
    return storeImage(img, saveUrl);
}

bool BaseUtil::decodesScaled(QImageReader& reader)
{
    const QByteArray f = reader.format();
    const QSize size = reader.size();
    // A JPEG reader that supports ScaledSize can decode at an eighth of each side, a 64th of the
    // pixels. The check is whether that reduced count fits the limit.
    return (f == "jpeg" || f == "jpg") && reader.supportsOption(QImageIOHandler::ScaledSize) &&
           qint64(size.width()) * size.height() / 64 <= kMaxDecodePixels;
}

QSize BaseUtil::fitInto(const QSize& size, int side)
{
    if (size.width() <= side && size.height() <= side)
        return size;
    // expandedTo keeps a side from reaching zero. For example, 10000×1 fitted into 4096 scales to
    // 4096×0 and is then raised to 4096×1.
    return size.scaled(side, side, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

QTextCursor BaseUtil::rangeCursor(QTextDocument* doc, int selStart, int selEnd)
{
    if (!doc)
        return QTextCursor();
    // The count includes the final paragraph separator, so the last valid cursor position is
    // characterCount − 1.
    const int last = doc->characterCount() - 1;
    if (selStart < 0 || selStart > last)
        return QTextCursor();
    // selEnd matters only when it lies beyond selStart. An equal or reversed pair gives a plain
    // cursor at selStart with no selection.
    if (selStart < selEnd && selEnd > last)
        return QTextCursor();
    QTextCursor cursor(doc);
    cursor.setPosition(selStart);
    if (selStart < selEnd)
        cursor.setPosition(selEnd, QTextCursor::KeepAnchor);
    return cursor;
}

namespace {

QTextCursor selectRange(QQuickTextDocument* doc0, int selStart, int selEnd)
{
    return BaseUtil::rangeCursor(doc0 ? doc0->textDocument() : nullptr, selStart, selEnd);
}

} // namespace

void BaseUtil::textEditReplaceSel(QQuickTextDocument* doc0, int selStart, int selEnd, const QString& html)
{
    QTextCursor cursor = selectRange(doc0, selStart, selEnd);
    if (cursor.isNull())
        return;
    // The style sheet applies to the HTML inserted next, so inserted links show without underline.
    doc0->textDocument()->setDefaultStyleSheet(QStringLiteral("a {text-decoration:none;}"));
    cursor.insertHtml(html);
}

void BaseUtil::textEditAppendBoldFormat(QQuickTextDocument* doc0, int selStart, int selEnd)
{
    QTextCursor cursor = selectRange(doc0, selStart, selEnd);
    if (cursor.isNull() || !cursor.hasSelection())
        return;
    QTextCharFormat bold;
    // 75 is QFont::Bold on Qt 5's weight scale. Merging keeps the other formats of the selected
    // text.
    bold.setFontWeight(75);
    cursor.mergeCharFormat(bold);
}

QString BaseUtil::genUUID()
{
    // Id128 gives 32 hex digits without braces or dashes.
    return QUuid::createUuid().toString(QUuid::Id128).toLower();
}

QString BaseUtil::fileExt(const QString& fileUrl)
{
    const QString name = fileName(fileUrl);
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // A name without a dot gives an empty extension. "a.tar.gz" gives "gz".
    return dot < 0 ? QString() : name.mid(dot + 1);
}

QString BaseUtil::fileName(const QString& url)
{
    // With no '/', lastIndexOf returns −1 and the whole string is kept.
    return url.mid(url.lastIndexOf(QLatin1Char('/')) + 1);
}

QString BaseUtil::html2text(const QString& html)
{
    QTextDocument doc;
    doc.setHtml(html);
    return doc.toPlainText();
}

namespace {

QString escapeMarkup(const QString& s)
{
    QString out;
    out.reserve(s.size());
    for (const QChar c : s) {
        switch (c.unicode()) {
        case '&':
            out += QLatin1String("&amp;");
            break;
        case '<':
            out += QLatin1String("&lt;");
            break;
        case '>':
            out += QLatin1String("&gt;");
            break;
        case '"':
            out += QLatin1String("&quot;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Writes `node` and its following siblings: start tags (and "<br/>") through `start`, end tags
// through `end`, texts through `text`. html and body are unwrapped, head and style dropped.
template <typename StartFn, typename EndFn, typename TextFn>
void handleDomNodes(QDomNode node, StartFn& start, EndFn& end, TextFn& text)
{
    // Siblings are walked in document order, and each element's children are handled before its
    // end tag.
    for (; !node.isNull(); node = node.nextSibling()) {
        if (node.isElement()) {
            const QDomElement el = node.toElement();
            const QString tag = el.tagName();
            const QString lower = tag.toLower();
            if (lower == QLatin1String("html") || lower == QLatin1String("body")) {
                // Its children take its place; whatever follows it is not part of the body.
                handleDomNodes(node.firstChild(), start, end, text);
                return;
            }
            if (lower == QLatin1String("head") || lower == QLatin1String("style"))
                continue;
            // A br is written self-closed. Its children, if any, are still walked after it.
            if (lower == QLatin1String("br")) {
                start(QStringLiteral("<br/>"));
                handleDomNodes(node.firstChild(), start, end, text);
                continue;
            }
            // The tag keeps its original letter case, and so does the end tag written after its
            // children.
            QString open = QLatin1Char('<') + tag;
            const QDomNamedNodeMap attrs = el.attributes();
            for (int i = 0; i < attrs.count(); ++i) {
                const QDomAttr attr = attrs.item(i).toAttr();
                // Attribute values come from the DOM unescaped, so they are escaped again before
                // being written back.
                open += QStringLiteral(" %1=\"%2\"").arg(attr.name(), escapeMarkup(attr.value()));
            }
            open += QLatin1Char('>');
            start(open);
            handleDomNodes(node.firstChild(), start, end, text);
            // Every element other than br gets an explicit end tag, even an empty one, such as
            // "<p></p>".
            end(QStringLiteral("</%1>").arg(tag));
        } else if (node.isText()) {
            // Text is escaped again, because the parser returned its entities resolved.
            text(escapeMarkup(node.nodeValue()));
        } else if (node.isEntityReference()) {
            // An entity the parser could not resolve (such as "&nbsp;" of HTML): keep it as written
            // rather than lose the character.
            if (node.hasChildNodes())
                handleDomNodes(node.firstChild(), start, end, text);
            else
                text(QStringLiteral("&%1;").arg(node.nodeName()));
        }
    }
}

// Parses as XML keeping text nodes of white space only: they separate words between elements.
// Only the SAX reader can report those to the DOM, hence the deprecated classes.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
bool parseXml(const QByteArray& bytes, QDomDocument& doc)
{
    QXmlInputSource source;
    source.setData(bytes);
    QXmlSimpleReader reader;
    reader.setFeature(QStringLiteral("http://trolltech.com/xml/features/report-whitespace-only-CharData"), true);
    // With namespace processing off and prefixes reported, prefixed names and xmlns attributes
    // stay plain attributes and are written back as they stood.
    reader.setFeature(QStringLiteral("http://xml.org/sax/features/namespaces"), false);
    reader.setFeature(QStringLiteral("http://xml.org/sax/features/namespace-prefixes"), true);
    return doc.setContent(&source, &reader);
}
QT_WARNING_POP

} // namespace

QString BaseUtil::htmlBody(const QString& raw)
{
    QDomDocument doc;
    const bool parsed = parseXml(raw.toUtf8(), doc);
    // Text that is not a whole html document, such as a fragment with several top-level elements
    // or bare text, is parsed again wrapped in an html element.
    if (!parsed || doc.documentElement().isNull() ||
        doc.documentElement().tagName().compare(QLatin1String("html"), Qt::CaseInsensitive) != 0) {
        doc = QDomDocument();
        // For example, "a<b>b</b>" is wrapped, and handleDomNodes unwraps the html element again,
        // giving "a<b>b</b>".
        if (!parseXml(QByteArrayLiteral("<html>") + raw.toUtf8() + QByteArrayLiteral("</html>"), doc))
            return raw; // not markup we can rewrite: keep it as it was
    }

    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    auto write = [&buffer](const QString& s) { buffer.write(s.toUtf8()); };
    // handleDomNodes takes its callbacks by reference, so each one is a named copy of the same
    // writer.
    auto start = write;
    auto end = write;
    auto text = write;
    handleDomNodes(doc.documentElement(), start, end, text);
    buffer.close();
    return QString::fromUtf8(bytes);
}

bool BaseUtil::qmlLoad(const QString& url)
{
    if (!gQmlEngine)
        return false;
    // load adds a root only when the file loads. An unchanged count means the load failed.
    const int before = gQmlEngine->rootObjects().size();
    gQmlEngine->load(QUrl(url));
    const QList<QObject*> roots = gQmlEngine->rootObjects();
    if (roots.size() <= before)
        return false;
    // A further root window is never reused: once closed it goes, and the engine forgets it.
    if (auto* win = qobject_cast<QQuickWindow*>(roots.last()))
        QObject::connect(win, SIGNAL(closing(QQuickCloseEvent*)), win, SLOT(deleteLater()));
    return true;
}

void BaseUtil::qmlSetRootProperty(const QString& name, QObject* obj)
{
    if (gQmlEngine)
        gQmlEngine->rootContext()->setContextProperty(name, obj);
}

QString BaseUtil::urlFromLocal(const QString& path)
{
    return QUrl::fromLocalFile(path).toString();
}

QString BaseUtil::fileInImages(const QString& projectDir, const QString& relPath)
{
    const QDir project(projectDir);
    // Both paths are canonical, with links resolved. A path that does not exist gives an empty
    // string and is refused.
    const QString images = QFileInfo(project.absoluteFilePath(QStringLiteral("images"))).canonicalFilePath();
    const QString target = QFileInfo(project.absoluteFilePath(relPath)).canonicalFilePath();
    // The appended '/' keeps a sibling such as "images2" from passing as inside, and the images
    // folder itself is not a file.
    if (images.isEmpty() || target.isEmpty() || !target.startsWith(images + QLatin1Char('/')) ||
        !QFileInfo(target).isFile())
        return QString();
    return target;
}

QString BaseUtil::linkTarget(const QString& projectUrl, const QString& link)
{
    // Strict mode rejects a link with characters not allowed in a URL instead of repairing it.
    const QUrl url(link, QUrl::StrictMode);
    if (!url.isValid())
        return QString();
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return url.host().isEmpty() ? QString() : url.toString();
    // Any other scheme, any host, an empty path or an absolute path is refused. Only a path
    // relative to the project is left.
    if (!url.scheme().isEmpty() || !url.host().isEmpty() || url.path().isEmpty() || QDir::isAbsolutePath(url.path()))
        return QString();
    // A stored text may point anywhere; only a picture that really lies in the project's folder opens.
    const QString target = fileInImages(QUrl(projectUrl).toLocalFile(), url.path());
    if (target.isEmpty())
        return QString();
    // The system opener runs whatever it is handed (a launcher, a script): both the content and
    // the name must be a picture's, since the opener may go by either.
    const QFileInfo info(target);
    if (QImageReader::imageFormat(target).isEmpty() ||
        !QImageReader::supportedImageFormats().contains(info.suffix().toLower().toLatin1()))
        return QString();
    return QUrl::fromLocalFile(target).toString();
}

QRect BaseUtil::availableGeometry()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // An empty rectangle is returned when there is no primary screen.
    return screen ? screen->availableGeometry() : QRect();
}

quint64 BaseUtil::totalMemory()
{
    // Physical pages times page size, or 0 when sysconf cannot tell either one.
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0)
        return 0;
    return static_cast<quint64>(pages) * static_cast<quint64>(pageSize);
}
