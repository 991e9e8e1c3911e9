#pragma once

#include <QByteArray>
#include <pugixml.hpp>

// Collects what pugixml serialises into one byte array.
class MyXmlWriter : public pugi::xml_writer
{
public:
    void write(const void* data, size_t size) override;

    QByteArray bytes;
};
