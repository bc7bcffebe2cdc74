// SPDX-FileCopyrightText: 2026 Blindvakten developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "rules/Tone.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {
// Builds a sine tone in memory, frame by frame, computing each sample once and copying it to every
// channel. A linear ramp at both ends scales the sine.
constexpr double TwoPi = 6.283185307179586;
constexpr double ToneAmplitude = 0.5 * 32767.0;
} // namespace

QByteArray ToneSamples(int AFrequencyHz, int ADurationMs, int ASampleRate, int AChannels)
{
    if (ADurationMs <= 0 || ASampleRate <= 0 || AChannels <= 0)
        return {};
    // Multiplied in 64 bits because 48000 Hz for 60000 ms is already 2,880,000,000, too large for
    // a 32-bit int.
    const std::int64_t frames = std::int64_t(ASampleRate) * ADurationMs / 1000;
    // At 48000 Hz the fade is 144 frames, so gain climbs from 1/145 to 144/145. Half the tone caps
    // it, so the two ramps never overlap.
    const std::int64_t fadeFrames = std::min<std::int64_t>(std::int64_t(ASampleRate) * ToneFadeMs / 1000, frames / 2);
    QByteArray pcm(int(frames * AChannels * 2), Qt::Uninitialized);
    auto *out = reinterpret_cast<uchar *>(pcm.data());
    for (std::int64_t i = 0; i < frames; ++i) {
        double gain = 1.0;
        const std::int64_t fromEdge = std::min(i, frames - 1 - i);
        if (fromEdge < fadeFrames)
            gain = double(fromEdge + 1) / double(fadeFrames + 1);
        const double phase = TwoPi * double(AFrequencyHz) * double(i) / double(ASampleRate);
        const auto sample = qint16(std::lround(ToneAmplitude * gain * std::sin(phase)));
        for (int c = 0; c < AChannels; ++c) {
            qToLittleEndian(sample, out);
            out += 2;
        }
    }
    return pcm;
}
