/*
 * Gathers each chunk pugixml serialises, in order, into bytes.
 */
#include "MyXmlWriter.h"

void MyXmlWriter::write(const void* data, size_t size)
{
    bytes.append(static_cast<const char*>(data), static_cast<int>(size));
}
