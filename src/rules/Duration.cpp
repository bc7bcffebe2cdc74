// SPDX-FileCopyrightText: 2026 Blindvakten developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "rules/Duration.h"

#include <QStringList>

TDuration EncodeTime(int AHours, int AMinutes, int ASeconds)
{
    return AHours * SecondsPerHour + AMinutes * SecondsPerMinute + ASeconds;
}

TTimeParts DecodeTime(TDuration AValue)
{
    // A day fraction: whole days fall away, as they do on a clock face.
    const int inDay = ((AValue % SecondsPerDay) + SecondsPerDay) % SecondsPerDay;
    return {inDay / SecondsPerHour, inDay % SecondsPerHour / SecondsPerMinute, inDay % SecondsPerMinute};
}

QString TimeText(TDuration AValue)
{
    const TTimeParts parts = DecodeTime(AValue);
    return QStringLiteral("%1:%2:%3")
        .arg(parts.Hours, 2, 10, QLatin1Char('0'))
        .arg(parts.Minutes, 2, 10, QLatin1Char('0'))
        .arg(parts.Seconds, 2, 10, QLatin1Char('0'));
}

namespace {

// One field of a time text: one or two ASCII digits, at most AMax.
bool ParseTimeField(QStringView AText, int AMax, int &AValue)
{
    if (AText.isEmpty() || AText.size() > 2)
        return false;
    int value = 0;
    for (const QChar c : AText) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        value = value * 10 + (c.unicode() - '0');
    }
    if (value > AMax)
        return false;
    AValue = value;
    return true;
}

} // namespace

bool TryParseTimeText(QStringView AText, TDuration &AValue)
{
    const QList<QStringView> fields = AText.split(QLatin1Char(':'));
    if (fields.size() != 3)
        return false;
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
    if (!ParseTimeField(fields[0], 23, hours) || !ParseTimeField(fields[1], 59, minutes) || fields[1].size() != 2
        || !ParseTimeField(fields[2], 59, seconds) || fields[2].size() != 2)
        return false;
    AValue = EncodeTime(hours, minutes, seconds);
    return true;
}
