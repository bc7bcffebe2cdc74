// SPDX-FileCopyrightText: 2026 Blindvakten developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The alert's shape: what the clock sounds when a level ends (the two tones,
// then the fanfare) and when it is reset (the first tone alone). Named here
// once, for the program and its tests; the shell tests read the figures
// from this file (tests/e2e/lib.sh), so keep each on its one line.

struct TAlertTone
{
    int FrequencyHz;
    int DurationMs;
};

constexpr TAlertTone AlertFirstTone{400, 60};
constexpr TAlertTone AlertSecondTone{300, 100};
// The fanfare, by the name the sound services know it by.
constexpr const char *AlertFanfare = "tada";
