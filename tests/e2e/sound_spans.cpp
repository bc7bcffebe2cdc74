// Lists the sounds in a recording of signed 16-bit mono PCM at 48 kHz, one a
// line: start in ms, length in ms, frequency in Hz. Sounds are stretches of
// samples that are not digital silence, apart by at least 10 ms of it.
// Usage: e2e_sound_spans RECORDING.raw
#include "../AudioAnalysis.h"

#include <QFile>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s RECORDING.raw\n", argv[0]);
        return 2;
    }
    constexpr int rate = 48000;
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const QList<std::int16_t> samples = PcmSamples(file.readAll());
    for (const TSoundSpan &span : SoundSpans(samples, rate / 100))
        std::printf("%.1f %.1f %.1f\n", 1000.0 * double(span.First) / rate, span.LengthMs(rate),
                    ToneFrequency(samples, span, rate));
    return 0;
}
