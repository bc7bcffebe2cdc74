// SPDX-FileCopyrightText: 2026 Blindvakten developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>

constexpr int ToneFadeMs = 3;

// A sine tone as interleaved signed 16-bit little-endian PCM, every channel
// alike, with a short fade at both ends so that it starts and stops without a
// click. Empty for a length or rate of zero or less.
QByteArray ToneSamples(int AFrequencyHz, int ADurationMs, int ASampleRate, int AChannels);
