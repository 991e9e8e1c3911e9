/*
 * Writes one project's transcript as an HTML page and, when highlights are asked for, a second
 * highlights page, on the writer's worker thread. write() opens both outputs and copies the
 * pictures first, then streams the page's head with the embedded stylesheet, one bubble block per
 * segment and the closing tags, and then the highlights in a second pass. Progress counts segments
 * and items against one shared total. Nothing is committed until everything is written, and
 * readAndWrite discards what was committed after a cancel or failure.
 */
#include "export/ExportHtml.h"

#include "export/ExportFile.h"
#include "export/exportutil.h"

#include <QFile>

using namespace exportutil;

ExportHtml::ExportHtml(QDir out, QString project, ExportHandlingItemModel* model)
    : ExportOnThread(std::move(out), std::move(project), model)
{}

QByteArray ExportHtml::head()
{
    return QByteArrayLiteral("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n    <meta charset=\"UTF-8\">\n"
                             "    <meta http-equiv=\"X-UA-Compatible\" content=\"IE=edge\">\n"
                             "    <meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\">");
}

QByteArray ExportHtml::highlightsHead()
{
    return head() + QByteArrayLiteral("\n    <title>Highlights_and_Comments</title>\n"
                                      "    <style>\n"
                                      "        * {\n"
                                      "            font-family: Arial;\n"
                                      "            font-size: 12pt;\n"
                                      "            color: #333333;\n"
                                      "        }\n"
                                      "\n"
                                      "        .item {\n"
                                      "            margin: 20px 0 0 0;\n"
                                      "        }\n"
                                      "\n"
                                      "        .highlight {\n"
                                      "            font-weight: bold;\n"
                                      "        }\n"
                                      "\n"
                                      "        .reply {\n"
                                      "            margin: 10px 0 0 0;\n"
                                      "            font-size: 11pt;\n"
                                      "            color: #8B929C;\n"
                                      "            border-radius: 5;\n"
                                      "            padding: 10px;\n"
                                      "            background-color: #F4F5F7;\n"
                                      "        }\n"
                                      "    </style>\n"
                                      "</head>\n"
                                      "<body>");
}

bool ExportHtml::write(const Input& in)
{
    // The output folder's own name, used as the page title.
    const QString base = QFileInfo(outDir.absolutePath()).fileName();
    ExportFile page(ExportFile::fittedPath(outDir, transcriptName(QStringLiteral(".html"))));
    if (!openOut(page))
        return false;
    // Named from the page's own path, so the two pages' names stay paired; the file is opened only
    // when highlights are wanted.
    ExportFile hl(outDir.absoluteFilePath(highlightsName(page.path(), QStringLiteral(".html"))));
    if (in.withItems && !openOut(hl))
        return false;
    // The pictures' addresses in the rich text are relative to the project folder.
    if (!copyPictures())
        return false;
    QByteArray out = head();
    out += "<title>" + htmlEscape(base).toUtf8() + "</title><style>";
    // The stylesheet comes from the Qt resources; if it cannot be opened, the page is written
    // without styles rather than failing.
    QFile css(QStringLiteral(":/qrc/conversations.css"));
    if (css.open(QIODevice::ReadOnly))
        out += css.readAll();
    out += "</style></head><body><div class=\"column\">";
    if (!writeOut(page, out))
        return false;

    // Segments and items share one total: with 3 segments and 2 items, the segment loop ends at
    // 3*100/5 = 60 and the item loop reaches 100. With nothing to write, neither loop runs, so the
    // zero total is never divided by.
    const int total = in.segs.size() + in.items.size();
    int count = 0;
    for (const VoskProSeg& seg : in.segs) {
        // A cancel returns true so that no error is set; readAndWrite still discards the outputs
        // because isCanceled holds.
        if (isCanceled())
            return true; // the part files go with `page` and `hl`
        // Device 1 puts the bubble on the right with class bb2; any other device puts it on the
        // left with bb1.
        const bool right = seg.device == 1;
        out.clear();
        if (in.withTime)
            out += "<div class=\"row-center\"><div class=\"round\">" + segTimeText(seg).toUtf8() + "</div></div>";
        out += right ? "<div class=\"row-right\"><div class=\"bb2\">" : "<div class=\"row-left\"><div class=\"bb1\">";
        // The speaker's name is escaped, aligned to the bubble's side and coloured by speaker id.
        if (in.withSpeaker)
            out += QStringLiteral("<p style=\"text-align:%1;color:%2\">%3</p>")
                       .arg(right ? QStringLiteral("right") : QStringLiteral("left"), VoskProDb::spkColor(seg.spk_id),
                            htmlEscape(seg.spk_name))
                       .toUtf8();
        // An imported project's rich text is outside input.
        out += sanitizeRichText(seg.html, projectDir).toUtf8();
        out += "</div></div>";
        if (!writeOut(page, out))
            return false;
        emit progress(++count * 100 / total);
    }
    if (!writeOut(page, "</div></body></html>"))
        return false;
    // Without highlights only the page is committed; hl was never opened.
    if (!in.withItems)
        return commitOut(page);

    if (!writeOut(hl, highlightsHead()))
        return false;
    for (const CItemMap& item : in.items) {
        if (isCanceled())
            return true;
        // Type 1 adds the highlight class, which is bold in the highlights page's style.
        out =
            item.value(QStringLiteral("type")).toInt() == 1 ? "<div class=\"item highlight\">" : "<div class=\"item\">";
        // Reduced to plain text and escaped, unlike the transcript's sanitized rich text.
        out += htmlEscape(plainText(item.value(QStringLiteral("text")).toString())).toUtf8();
        out += "</div>";
        for (const QVariant& r : item.value(QStringLiteral("replies")).toList()) {
            const QVariantMap reply = r.toMap();
            // Each reply is its dtText time, a line break, then its escaped plain text.
            out += "<div class=\"reply\">" + dtText(reply.value(QStringLiteral("dt")).toLongLong()).toUtf8() + "<br/>" +
                   htmlEscape(plainText(reply.value(QStringLiteral("text")).toString())).toUtf8() + "</div>";
        }
        if (!writeOut(hl, out))
            return false;
        emit progress(++count * 100 / total);
    }
    if (!writeOut(hl, "</body></html>"))
        return false;
    // Both pages appear together, or neither does.
    return commitOut(page) && commitOut(hl);
}
