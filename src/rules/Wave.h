// SPDX-FileCopyrightText: 2026 Blindvakten developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArrayView>

// What a WAVE file holds: 16-bit PCM, interleaved, at a rate and a number of
// channels.
struct TWaveFormat
{
    int Channels = 0;
    int SampleRate = 0;
};

// Reads a RIFF WAVE file of 16-bit PCM: its format and where its samples lie
// within AWave. Returns false for anything else, or for a file whose chunks
// run past its end.
bool ParseWave(QByteArrayView AWave, TWaveFormat &AFormat, QByteArrayView &APcm);

// How long ABytes of 16-bit PCM in AFormat play, in whole milliseconds.
qint64 WaveLengthMs(qsizetype ABytes, const TWaveFormat &AFormat);
