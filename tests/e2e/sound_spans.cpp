// SPDX-FileCopyrightText: 2026 Blindvakten developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// Lists the sounds in a recording of signed 16-bit mono PCM at 48 kHz, one a
// line: start in ms, length in ms, frequency in Hz. Sounds are stretches of
// samples that are not digital silence, apart by at least 10 ms of it.
// With "rms FROM LENGTH" after the file, prints instead the root mean
// square of the samples from FROM ms on for LENGTH ms; with "hz FROM
// LENGTH", the frequency of the tone there (where a tone runs straight into
// the next sound, with no silence to tell them apart).
// Usage: e2e_sound_spans RECORDING.raw [rms|hz FROM-MS LENGTH-MS]
#include "../support/AudioAnalysis.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char **argv)
{
    const bool rms = argc == 5 && std::strcmp(argv[2], "rms") == 0;
    const bool hz = argc == 5 && std::strcmp(argv[2], "hz") == 0;
    if (argc != 2 && !rms && !hz) {
        std::fprintf(stderr, "usage: %s RECORDING.raw [rms|hz FROM-MS LENGTH-MS]\n", argv[0]);
        return 2;
    }
    constexpr int rate = 48000;
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const QList<std::int16_t> samples = PcmSamples(file.readAll());
    const qsizetype first = argc == 5 ? qsizetype(std::atof(argv[3]) * rate / 1000.0) : 0;
    const qsizetype count = argc == 5 ? qsizetype(std::atof(argv[4]) * rate / 1000.0) : 0;
    if (hz) {
        TSoundSpan span;
        span.First = std::clamp<qsizetype>(first, 0, samples.size());
        span.Last = std::clamp<qsizetype>(first + count, span.First, samples.size());
        std::printf("%.1f\n", ToneFrequency(samples, span, rate));
        return 0;
    }
    if (rms) {
        double sum = 0.0;
        qsizetype n = 0;
        for (qsizetype i = std::max<qsizetype>(0, first); i < std::min(samples.size(), first + count); ++i, ++n)
            sum += double(samples[i]) * double(samples[i]);
        std::printf("%.0f\n", n > 0 ? std::sqrt(sum / double(n)) : 0.0);
        return 0;
    }
    for (const TSoundSpan &span : SoundSpans(samples, rate / 100))
        std::printf("%.1f %.1f %.1f\n", 1000.0 * double(span.First) / rate, span.LengthMs(rate),
                    ToneFrequency(samples, span, rate));
    return 0;
}
