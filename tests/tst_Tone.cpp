// SPDX-FileCopyrightText: 2026 Blindvakten developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "AudioAnalysis.h"
#include "rules/Tone.h"
#include "rules/Wave.h"

#include <QFile>
#include <QtEndian>
#include <QtTest>

#include <algorithm>

// Measures generated tones as 16-bit samples, compares the fanfare file's header with fixed
// values, and feeds good and broken WAVE bytes to the parser, all without playing a sound. Tones
// go through PcmSamples first, so that length, gaps, frequency, fades and channels can be checked
// as numbers. The parser's input is put together in memory by the small chunk builders further
// down. No test leaves anything behind for another, so their order does not matter.
class TestTone : public QObject
{
    Q_OBJECT

private slots:
    void toneSamples_data();
    void toneSamples();
    void toneFadesAtBothEnds();
    void toneChannelsAlike();
    void noToneForNothing();
    void fanfareFormat();
    void parseWave_data();
    void parseWave();
};

void TestTone::toneSamples_data()
{
    QTest::addColumn<int>("frequency");
    QTest::addColumn<int>("durationMs");
    QTest::addColumn<int>("rate");

    QTest::newRow("alert first tone") << 400 << 60 << 48000;
    QTest::newRow("alert second tone") << 300 << 100 << 48000;
    QTest::newRow("other rate") << 400 << 60 << 44100;
    QTest::newRow("long tone") << 1000 << 1500 << 22050;
}

void TestTone::toneSamples()
{
    QFETCH(int, frequency);
    QFETCH(int, durationMs);
    QFETCH(int, rate);

    const QList<std::int16_t> samples = PcmSamples(ToneSamples(frequency, durationMs, rate, 1));
    // One sample per frame, as the tone is mono: 48000 * 60 / 1000 = 2880 for the first row, 22050
    // * 1500 / 1000 = 33075 for the last.
    QCOMPARE(samples.size(), qsizetype(rate) * durationMs / 1000);
    // A sine passes through zero every half period: a lone zero sample is no gap.
    const QList<TSoundSpan> spans = SoundSpans(samples, 2);
    QCOMPARE(spans.size(), 1);
    // A sine starts at zero, so one silent sample is allowed at either end, but no more.
    QVERIFY(spans.first().First <= 1);
    QVERIFY(spans.first().Last >= samples.size() - 2);
    QVERIFY(qAbs(ToneFrequency(samples, spans.first(), rate) - frequency) < 0.5);
}

// At 48 kHz a period of 400 Hz is 120 samples, so without a fade the sine would crest 30 samples
// in, within the 48 measured at each end, and fail the test.
void TestTone::toneFadesAtBothEnds()
{
    const QList<std::int16_t> samples = PcmSamples(ToneSamples(400, 60, 48000, 1));
    const auto peak = [&samples](qsizetype AFrom, qsizetype ATo) {
        int result = 0;
        for (qsizetype i = AFrom; i < ATo; ++i)
            result = std::max(result, std::abs(int(samples[i])));
        return result;
    };
    // Samples 960 to 1920: eight whole periods, so the peak found is the tone's full level.
    const int middle = peak(samples.size() / 3, 2 * samples.size() / 3);
    QVERIFY(middle > 10000);
    // A millisecond in from each end the tone is still well below full level.
    QVERIFY(peak(0, 48) < middle / 2);
    QVERIFY(peak(samples.size() - 48, samples.size()) < middle / 2);
}

void TestTone::toneChannelsAlike()
{
    const QList<std::int16_t> stereo = PcmSamples(ToneSamples(300, 100, 48000, 2));
    // 100 ms at 48 kHz is 4800 frames, each a left and a right sample side by side.
    QCOMPARE(stereo.size(), 2 * 4800);
    for (qsizetype i = 0; i < stereo.size(); i += 2)
        QCOMPARE(stereo[i], stereo[i + 1]);
}

void TestTone::noToneForNothing()
{
    QVERIFY(ToneSamples(400, 0, 48000, 1).isEmpty());
    QVERIFY(ToneSamples(400, -5, 48000, 1).isEmpty());
    QVERIFY(ToneSamples(400, 60, 0, 1).isEmpty());
    QVERIFY(ToneSamples(400, 60, 48000, 0).isEmpty());
}

// The fixed offsets hold only for a 16-byte format chunk followed directly by the data: 12 + 24 +
// 8 = 44 bytes of header.
void TestTone::fanfareFormat()
{
    QFile file(QStringLiteral(BLINDVAKTEN_FANFARE_FILE));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray wav = file.readAll();
    // Checked before any field is read, since a failure returns here and the reads below do not
    // check their offsets.
    QCOMPARE(wav.size(), 44 + 171008);
    const auto u16 = [&wav](int AAt) { return qFromLittleEndian<quint16>(wav.constData() + AAt); };
    const auto u32 = [&wav](int AAt) { return qFromLittleEndian<quint32>(wav.constData() + AAt); };
    QCOMPARE(wav.left(4), QByteArray("RIFF"));
    QCOMPARE(wav.mid(8, 8), QByteArray("WAVEfmt "));
    QCOMPARE(u16(20), 1);      // PCM
    QCOMPARE(u16(22), 2);      // channels
    QCOMPARE(u32(24), 22050u); // samples per second
    QCOMPARE(u16(34), 16);     // bits per sample
    QCOMPARE(wav.mid(36, 4), QByteArray("data"));
    QCOMPARE(u32(40), 171008u);
}

namespace {

QByteArray Le16(quint16 AValue)
{
    QByteArray bytes(2, Qt::Uninitialized);
    qToLittleEndian(AValue, bytes.data());
    return bytes;
}

QByteArray Le32(quint32 AValue)
{
    QByteArray bytes(4, Qt::Uninitialized);
    qToLittleEndian(AValue, bytes.data());
    return bytes;
}

// For 2 channels, 22050 Hz and 16 bits, the derived fields are 88200 bytes per second and 4 bytes
// per frame.
QByteArray FormatChunk(quint16 ATag, quint16 AChannels, quint32 ARate, quint16 ABits)
{
    return "fmt " + Le32(16) + Le16(ATag) + Le16(AChannels) + Le32(ARate) + Le32(ARate * AChannels * ABits / 8)
        + Le16(AChannels * ABits / 8) + Le16(ABits);
}

// The RIFF size leaves out its own eight bytes but counts "WAVE", hence the 4.
QByteArray Wave(const QByteArray &AChunks)
{
    return "RIFF" + Le32(quint32(4 + AChunks.size())) + "WAVE" + AChunks;
}

} // namespace

void TestTone::parseWave_data()
{
    QTest::addColumn<QByteArray>("wave");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("channels");
    QTest::addColumn<QByteArray>("pcm");

    const QByteArray fmt = FormatChunk(1, 2, 22050, 16);
    QTest::newRow("plain") << Wave(fmt + "data" + Le32(4) + "abcd") << true << 22050 << 2 << QByteArray("abcd");
    // The size says 3, but the next chunk starts 4 bytes on; without skipping the pad byte, a
    // parser would misread the "data" name.
    QTest::newRow("other chunk first, odd size padded")
        << Wave(fmt + "LIST" + Le32(3) + "xyz" + QByteArray(1, '\0') + "data" + Le32(2) + "ab") << true << 22050 << 2
        << QByteArray("ab");
    QTest::newRow("mono 48 kHz") << Wave(FormatChunk(1, 1, 48000, 16) + "data" + Le32(2) + "ab") << true << 48000 << 1
                                 << QByteArray("ab");
    QTest::newRow("empty") << QByteArray() << false << 0 << 0 << QByteArray();
    QTest::newRow("not RIFF") << QByteArray("RIFX").append(Wave(fmt).mid(4)) << false << 0 << 0 << QByteArray();
    QTest::newRow("no data chunk") << Wave(fmt) << false << 0 << 0 << QByteArray();
    QTest::newRow("data before format") << Wave("data" + Le32(2) + "ab" + fmt) << false << 0 << 0 << QByteArray();
    // A size larger than what is left makes the whole file invalid; the two bytes present are not
    // returned.
    QTest::newRow("data runs past the end")
        << Wave(fmt + "data" + Le32(1000) + "ab") << false << 0 << 0 << QByteArray();
    // The samples would start at byte 44, and 44 + 0xFFFFFFFF wraps to 43 in 32 bits, which would
    // pass a plain end check.
    QTest::newRow("huge chunk size") << Wave(fmt + "data" + Le32(0xFFFFFFFFu) + "ab") << false << 0 << 0
                                     << QByteArray();
    QTest::newRow("compressed") << Wave(FormatChunk(2, 2, 22050, 16) + "data" + Le32(2) + "ab") << false << 0 << 0
                                << QByteArray();
    QTest::newRow("8 bit") << Wave(FormatChunk(1, 2, 22050, 8) + "data" + Le32(2) + "ab") << false << 0 << 0
                           << QByteArray();
    QTest::newRow("no channels") << Wave(FormatChunk(1, 0, 22050, 16) + "data" + Le32(2) + "ab") << false << 0 << 0
                                 << QByteArray();
}

void TestTone::parseWave()
{
    QFETCH(QByteArray, wave);
    QFETCH(bool, valid);
    QFETCH(int, rate);
    QFETCH(int, channels);
    QFETCH(QByteArray, pcm);

    TWaveFormat format;
    // A view owns no bytes, so the buffer it points into must outlive it.
    QByteArrayView samples;
    QCOMPARE(ParseWave(wave, format, samples), valid);
    // The zeros in the invalid rows are only fillers: after a refusal the outputs are not looked
    // at.
    if (!valid)
        return;
    QCOMPARE(format.SampleRate, rate);
    QCOMPARE(format.Channels, channels);
    QCOMPARE(samples.toByteArray(), pcm);
}

QTEST_MAIN(TestTone)
#include "tst_Tone.moc"
