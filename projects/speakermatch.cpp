/*
 * Compares voice vectors by cosine distance and converts them to and from their stored JSON form.
 */
#include "projects/speakermatch.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

float VoskSpkDistance(const VoskSpk& a, const VoskSpk& b)
{
    if (a.isEmpty() || a.size() != b.size())
        return 0.0f;
    float dot = 0.0f, na = 0.0f, nb = 0.0f;
    for (int i = 0; i < a.size(); ++i) {
        dot += a[i] * b[i];
        na += a[i] * a[i];
        nb += b[i] * b[i];
    }
    // An all-zero vector would divide by zero, so it counts as a match instead.
    if (na == 0.0f || nb == 0.0f)
        return 0.0f;
    // Example: (1,0) against (0,1) has dot 0 and gives 1; (1,0) against (-1,0) gives 2.
    return 1.0f - dot / (std::sqrt(na) * std::sqrt(nb));
}

QByteArray spkToJson(const VoskSpk& spk)
{
    QJsonArray arr;
    for (float v : spk)
        arr.append(double(v));
    return QJsonDocument(arr).toJson(QJsonDocument::Indented);
}

VoskSpk spkFromJson(const QByteArray& json)
{
    VoskSpk out;
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    if (!doc.isArray())
        return out;
    const QJsonArray arr = doc.array();
    out.reserve(arr.size());
    for (const QJsonValue& v : arr)
        out.append(float(v.toDouble(0.0)));
    return out;
}
