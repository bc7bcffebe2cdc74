// SPDX-FileCopyrightText: 2026 Blindvakten developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <QStringView>

// A duration in whole seconds. Every duration the clock handles is shorter
// than a day: a level is at most 12:59:59 long.
using TDuration = int;

constexpr TDuration SecondsPerMinute = 60;
constexpr TDuration SecondsPerHour = 60 * SecondsPerMinute;
constexpr TDuration SecondsPerDay = 24 * SecondsPerHour;

struct TTimeParts
{
    int Hours = 0;
    int Minutes = 0;
    int Seconds = 0;
};

TDuration EncodeTime(int AHours, int AMinutes, int ASeconds);
TTimeParts DecodeTime(TDuration AValue);

// Two-digit 24-hour "HH:MM:SS" with colons, whatever the user's locale.
QString TimeText(TDuration AValue);

// Reads "H:MM:SS" or "HH:MM:SS" (hours 0-23, minutes and seconds 0-59).
// Returns false and leaves AValue alone when the text is not such a time.
bool TryParseTimeText(QStringView AText, TDuration &AValue);
