// SPDX-FileCopyrightText: 2026 Blindvakten developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// Synthesizes the fanfare that sounds when the blinds go up, and writes it as
// a WAV file: 16-bit PCM, 2 channels, 22,050 samples per second, 42,752 frames
// (171,008 bytes of samples, about 1.94 seconds).
//
// A rising brass-like arpeggio on G4, C5, E5 and G5, then a held C major chord
// that swells a little and fades out at the very end. Every sample is computed
// here; nothing is taken from any other recording.
//
// Usage: make_fanfare OUTPUT.wav

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr int SampleRate = 22050;
constexpr int Channels = 2;
constexpr int Frames = 42752;
constexpr double Pi = 3.141592653589793;

struct Note
{
    double Start;  // seconds
    double Length; // seconds
    double Frequency;
    double Pan; // -1 left .. 1 right
    double Level;
};

// A brass-like voice: a stack of harmonics whose upper partials open up
// during the attack, as a horn's do when it is blown harder.
double Voice(double AFrequency, double ATime, double ALength)
{
    const double attack = 0.025;
    const double release = 0.06;
    double envelope = 1.0;
    if (ATime < attack)
        envelope = ATime / attack;
    else if (ATime > ALength - release)
        envelope = std::max(0.0, (ALength - ATime) / release);
    const double brightness = std::min(1.0, 0.35 + ATime / 0.08);
    const double vibrato = ATime > 0.3 ? 0.004 * std::sin(2 * Pi * 5.2 * ATime) : 0.0;
    double value = 0.0;
    for (int harmonic = 1; harmonic <= 8; ++harmonic) {
        const double weight = std::pow(brightness, harmonic - 1) / std::pow(harmonic, 0.9);
        value += weight * std::sin(2 * Pi * AFrequency * (1.0 + vibrato) * harmonic * ATime);
    }
    return envelope * value;
}

void PutLe(std::FILE *AFile, std::uint32_t AValue, int ABytes)
{
    for (int i = 0; i < ABytes; ++i)
        std::fputc(int((AValue >> (8 * i)) & 0xFF), AFile);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.wav\n", argv[0]);
        return 2;
    }
    const double total = double(Frames) / SampleRate;
    const double chordStart = 0.60;
    const double chordLength = total - chordStart;
    const std::vector<Note> notes = {
        // Each note rings into the next, so the fanfare has no silent gap.
        {0.00, 0.17, 392.00, -0.2, 0.9},               // G4
        {0.14, 0.17, 523.25, -0.1, 0.9},               // C5
        {0.28, 0.17, 659.25, 0.1, 0.9},                // E5
        {0.42, 0.22, 783.99, 0.2, 1.0},                // G5
        {chordStart, chordLength, 261.63, -0.4, 0.55}, // C4
        {chordStart, chordLength, 523.25, -0.15, 0.6}, // C5
        {chordStart, chordLength, 659.25, 0.15, 0.5},  // E5
        {chordStart, chordLength, 783.99, 0.4, 0.55},  // G5
    };

    std::vector<double> left(Frames, 0.0);
    std::vector<double> right(Frames, 0.0);
    for (const Note &note : notes) {
        const int first = int(note.Start * SampleRate);
        const int last = std::min(Frames, int((note.Start + note.Length) * SampleRate));
        const double leftGain = note.Level * std::sqrt((1.0 - note.Pan) / 2.0);
        const double rightGain = note.Level * std::sqrt((1.0 + note.Pan) / 2.0);
        for (int i = first; i < last; ++i) {
            const double t = double(i - first) / SampleRate;
            // The chord swells slightly as it is held.
            const double swell = note.Start >= chordStart ? 0.85 + 0.15 * std::min(1.0, t / 0.5) : 1.0;
            const double value = swell * Voice(note.Frequency, t, note.Length);
            left[std::size_t(i)] += leftGain * value;
            right[std::size_t(i)] += rightGain * value;
        }
    }

    double peak = 0.0;
    for (int i = 0; i < Frames; ++i)
        peak = std::max({peak, std::abs(left[std::size_t(i)]), std::abs(right[std::size_t(i)])});
    const double scale = peak > 0.0 ? 0.8 * 32767.0 / peak : 0.0;

    std::FILE *out = std::fopen(argv[1], "wb");
    if (out == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    const std::uint32_t dataBytes = Frames * Channels * 2;
    std::fputs("RIFF", out);
    PutLe(out, 36 + dataBytes, 4);
    std::fputs("WAVEfmt ", out);
    PutLe(out, 16, 4);
    PutLe(out, 1, 2); // PCM
    PutLe(out, Channels, 2);
    PutLe(out, SampleRate, 4);
    PutLe(out, SampleRate * Channels * 2, 4);
    PutLe(out, Channels * 2, 2);
    PutLe(out, 16, 2);
    std::fputs("data", out);
    PutLe(out, dataBytes, 4);
    for (int i = 0; i < Frames; ++i) {
        for (const double sample : {left[std::size_t(i)], right[std::size_t(i)]}) {
            const auto value = std::int16_t(std::lround(std::clamp(sample * scale, -32768.0, 32767.0)));
            PutLe(out, std::uint16_t(value), 2);
        }
    }
    return std::fclose(out) == 0 ? 0 : 1;
}
