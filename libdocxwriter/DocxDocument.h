#pragma once

#include <QByteArray>
#include <QString>
#include <pugixml.hpp>

class QIODevice;

// A word-processing document (Office Open XML package): the document part is held as an XML
// tree; save() writes it with the core properties and the built-in template parts as a ZIP.
class DocxDocument : public pugi::xml_document
{
public:
    DocxDocument();

    // Appends the A4 page section; call once, after the last paragraph.
    void appendDefSection();
    // Writes the package to path, replacing any file there. On failure the partial file is
    // removed and false returned. Call once per document.
    bool save(const QString& path);
    // Writes the package to an open device in one write. False when that failed: the device's
    // own error then says why. Call once per document.
    bool save(QIODevice& out);

    // The "w:body" element.
    pugi::xml_node body;
};

// Appends one paragraph holding text; each line becomes a run of its own, separated by breaks.
void appendTextBlock(DocxDocument& doc, const QString& text);
// Adds one deflated entry dated 1980-01-01 to an open zip (a zipFile).
bool appendZip(void* zip, const QByteArray& data, const char* name);
// Adds the built-in template part name.
bool zipWriteQrcFile(void* zip, const QString& name);
