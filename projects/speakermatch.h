#pragma once

#include "speech/VoskResult.h"

#include <QByteArray>

// Voice vectors of the speaker model and how utterances are matched to speakers.

// Utterances below this many frames are "short"; short and long ones are matched separately.
constexpr int kSpkShortFrames = 500;
// Two long utterances are the same speaker when their distance is strictly below this.
constexpr float kSpkMaxDistance = 0.5f;

// Cosine distance of two voice vectors, 0 (same direction) to 2, in single precision.
// Vectors that cannot be compared (empty, different lengths, all zeros) give 0: a match.
float VoskSpkDistance(const VoskSpk& a, const VoskSpk& b);

// The stored form of a vector: an indented JSON array of numbers.
QByteArray spkToJson(const VoskSpk& spk);
// Anything but a JSON array reads as an empty vector; non-numbers read as 0.
VoskSpk spkFromJson(const QByteArray& json);
