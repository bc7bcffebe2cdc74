// SPDX-FileCopyrightText: 2026 Blindvakten developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "rules/Wave.h"

#include <QtEndian>

namespace {

// Walks the chunks of a RIFF file in order, remembering the format from "fmt " and stopping at the
// first "data" chunk. Chunks with other ids are stepped over. The byte count of the samples found,
// with that format, then gives the playing time.
constexpr qsizetype RiffHeaderSize = 12;
constexpr qsizetype ChunkHeaderSize = 8;
constexpr qsizetype FormatChunkSize = 16;
constexpr quint16 PcmFormatTag = 1;

} // namespace

bool ParseWave(QByteArrayView AWave, TWaveFormat &AFormat, QByteArrayView &APcm)
{
    if (AWave.size() < RiffHeaderSize || !AWave.startsWith("RIFF") || AWave.sliced(8, 4) != "WAVE")
        return false;
    const uchar *bytes = reinterpret_cast<const uchar *>(AWave.data());
    TWaveFormat format;
    bool haveFormat = false;
    qsizetype at = RiffHeaderSize;
    while (at + ChunkHeaderSize <= AWave.size()) {
        const QByteArrayView id = AWave.sliced(at, 4);
        const quint32 size = qFromLittleEndian<quint32>(bytes + at + 4);
        const qsizetype body = at + ChunkHeaderSize;
        // The loop condition keeps body within the file, so the subtraction cannot go negative.
        // This check must precede the reads and the slice below.
        if (size > quint64(AWave.size() - body))
            return false;
        if (id == "fmt ") {
            if (size < FormatChunkSize || qFromLittleEndian<quint16>(bytes + body) != PcmFormatTag
                || qFromLittleEndian<quint16>(bytes + body + 14) != 16)
                return false;
            const int channels = qFromLittleEndian<quint16>(bytes + body + 2);
            const quint32 rate = qFromLittleEndian<quint32>(bytes + body + 4);
            // The upper limit also lets the unsigned rate fit an int.
            if (channels < 1 || rate < 1 || rate > 384000)
                return false;
            format.Channels = channels;
            format.SampleRate = int(rate);
            haveFormat = true;
        } else if (id == "data") {
            if (!haveFormat)
                return false;
            // The outputs are written only on success; APcm points into AWave's bytes, which must
            // outlive it.
            AFormat = format;
            APcm = AWave.sliced(body, qsizetype(size));
            return true;
        }
        // Chunks are padded to an even length.
        at = body + qsizetype(size) + qsizetype(size & 1);
    }
    return false;
}

qint64 WaveLengthMs(qsizetype ABytes, const TWaveFormat &AFormat)
{
    const qint64 bytesPerSecond = qint64(AFormat.SampleRate) * AFormat.Channels * 2;
    // 96000 bytes of 48000 Hz stereo, at 192000 bytes a second, give 500 ms. A default format
    // gives 0.
    return bytesPerSecond > 0 ? qint64(ABytes) * 1000 / bytesPerSecond : 0;
}
