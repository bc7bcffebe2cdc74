// SPDX-FileCopyrightText: 2026 Blindvakten developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

// Reading signed 16-bit mono PCM as a test sees it: where sounds are, how long
// they last and at what pitch.
struct TSoundSpan
{
    qsizetype First = 0; // first sample that is not silent
    qsizetype Last = 0;  // last sample that is not silent

    double LengthMs(int ARate) const { return 1000.0 * double(Last - First + 1) / ARate; }
    QString Describe(int ARate) const
    {
        return QStringLiteral("%1 ms at %2 ms")
            .arg(LengthMs(ARate), 0, 'f', 1)
            .arg(1000.0 * double(First) / ARate, 0, 'f', 1);
    }
};

inline QList<std::int16_t> PcmSamples(const QByteArray &APcm)
{
    QList<std::int16_t> samples(APcm.size() / 2);
    std::memcpy(samples.data(), APcm.constData(), size_t(samples.size()) * 2);
    return samples;
}

// Stretches of sound separated by at least AGapSamples of digital silence.
inline QList<TSoundSpan> SoundSpans(const QList<std::int16_t> &ASamples, qsizetype AGapSamples)
{
    QList<TSoundSpan> spans;
    for (qsizetype i = 0; i < ASamples.size(); ++i) {
        if (ASamples[i] == 0)
            continue;
        if (!spans.isEmpty() && i - spans.last().Last <= AGapSamples)
            spans.last().Last = i;
        else
            spans.append({i, i});
    }
    return spans;
}

// Frequency from the rising zero crossings, placed between samples by linear
// interpolation: exact to a fraction of a hertz for a clean tone. The median of
// the periods is taken, so that a few milliseconds lost or silent inside the
// tone (a server that missed a cycle) do not move the pitch.
inline double ToneFrequency(const QList<std::int16_t> &ASamples, const TSoundSpan &ASpan, int ARate)
{
    QList<double> crossings;
    for (qsizetype i = ASpan.First; i < ASpan.Last; ++i) {
        const double a = ASamples[i];
        const double b = ASamples[i + 1];
        if (a < 0 && b >= 0)
            crossings << double(i) + (-a) / (b - a);
    }
    if (crossings.size() < 2)
        return 0.0;
    QList<double> periods;
    for (qsizetype i = 1; i < crossings.size(); ++i)
        periods << crossings[i] - crossings[i - 1];
    std::sort(periods.begin(), periods.end());
    const qsizetype middle = periods.size() / 2;
    const double period = periods.size() % 2 ? periods[middle] : (periods[middle - 1] + periods[middle]) / 2.0;
    return ARate / period;
}
