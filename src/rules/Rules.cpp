// SPDX-FileCopyrightText: 2026 Blindvakten developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// The rules by which typed text becomes numbers and a level table. They use
// no widgets, so that they can be built and fuzzed on their own.
#include "rules/Rules.h"

#include <algorithm>
#include <limits>

namespace {

bool IsDecimalDigit(QChar AChar)
{
    return AChar >= QLatin1Char('0') && AChar <= QLatin1Char('9');
}

int HexDigitValue(QChar AChar)
{
    const char16_t c = AChar.unicode();
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// Length of a hexadecimal prefix at the start of AText, or 0 for none.
qsizetype HexPrefixLength(QStringView AText)
{
    if (AText.startsWith(QLatin1Char('$')) || AText.startsWith(QLatin1Char('x')) || AText.startsWith(QLatin1Char('X')))
        return 1;
    if (AText.startsWith(QLatin1String("0x")) || AText.startsWith(QLatin1String("0X")))
        return 2;
    return 0;
}

} // namespace

bool TryStrToInt(QStringView AText, std::int32_t &AValue)
{
    qsizetype i = 0;
    while (i < AText.size() && AText[i] == QLatin1Char(' '))
        ++i;
    bool negative = false;
    if (i < AText.size() && (AText[i] == QLatin1Char('+') || AText[i] == QLatin1Char('-'))) {
        negative = AText[i] == QLatin1Char('-');
        ++i;
    }
    const QStringView rest = AText.mid(i);
    if (rest.isEmpty())
        return false;

    // Digits accumulate in 64 bits and stop as soon as the value is out of
    // reach, so no text, however long, can overflow.
    std::uint64_t magnitude = 0;
    if (const qsizetype prefix = HexPrefixLength(rest); prefix > 0) {
        const QStringView digits = rest.mid(prefix);
        if (digits.isEmpty())
            return false;
        for (const QChar c : digits) {
            const int digit = HexDigitValue(c);
            if (digit < 0)
                return false;
            magnitude = magnitude * 16 + unsigned(digit);
            if (magnitude > std::numeric_limits<std::uint32_t>::max())
                return false;
        }
        auto pattern = std::uint32_t(magnitude);
        if (negative)
            pattern = 0u - pattern;
        AValue = std::int32_t(pattern);
        return true;
    }

    constexpr std::uint64_t limit = std::uint64_t(std::numeric_limits<std::int32_t>::max()) + 1;
    for (const QChar c : rest) {
        if (!IsDecimalDigit(c))
            return false;
        magnitude = magnitude * 10 + unsigned(c.unicode() - u'0');
        if (magnitude > limit)
            return false;
    }
    if (!negative && magnitude == limit)
        return false;
    const auto signedMagnitude = std::int64_t(magnitude);
    AValue = std::int32_t(negative ? -signedMagnitude : signedMagnitude);
    return true;
}

std::int32_t StrToIntDef(QStringView AText, std::int32_t ADefault)
{
    std::int32_t value = ADefault;
    return TryStrToInt(AText, value) ? value : ADefault;
}

std::int32_t StrToIntRange(QStringView AText, std::int32_t ADefault, std::int32_t AMin, std::int32_t AMax)
{
    const std::int32_t value = StrToIntDef(AText, ADefault);
    if (value > AMax)
        return AMax;
    if (value < AMin)
        return AMin;
    return value;
}

TDuration LevelTimeOf(QStringView AHours, QStringView AMinutes, QStringView ASeconds)
{
    const TDuration levelTime = EncodeTime(StrToIntRange(AHours, 0, 0, MaxLevelHours),
                                           StrToIntRange(AMinutes, 0, 0, 59), StrToIntRange(ASeconds, 0, 0, 59));
    return std::max(levelTime, MinLevelTime);
}

int SplitToIntegers(const QString &AText, const QString &ASeparator, TDynamicIntegerArray &AList)
{
    AList.clear();
    QStringView remaining(AText);
    // An empty separator occurs nowhere: the whole text is one piece.
    if (!ASeparator.isEmpty()) {
        for (qsizetype at = remaining.indexOf(ASeparator); at >= 0; at = remaining.indexOf(ASeparator)) {
            AList.push_back(StrToIntDef(remaining.left(at), 0));
            remaining = remaining.mid(at + ASeparator.size());
        }
    }
    AList.push_back(StrToIntDef(remaining, 0));
    return int(AList.size());
}

std::int64_t BigBlindOfLevel(const TDynamicIntegerArray &ALevels, std::int32_t ARaise, std::int32_t AIndex)
{
    if (AIndex < 0)
        AIndex = 0;
    const std::int64_t last = std::int64_t(ALevels.size()) - 1;
    if (AIndex <= last)
        return ALevels[std::size_t(AIndex)];
    const std::int64_t lastBlind = last >= 0 ? ALevels[std::size_t(last)] : 0;
    return lastBlind + (AIndex - last) * std::int64_t(ARaise);
}

std::int64_t SmallBlindOf(std::int64_t ABigBlind)
{
    return ABigBlind / 2;
}

std::int32_t NextLevel(std::int32_t ALevel)
{
    return ALevel < std::numeric_limits<std::int32_t>::max() ? ALevel + 1 : ALevel;
}

QString WaitingText(int ASecondsWaited)
{
    return QStringLiteral("Väntat på att fortsätta i %1 min %2 sek")
        .arg(ASecondsWaited / SecondsPerMinute, 2, 10, QLatin1Char('0'))
        .arg(ASecondsWaited % SecondsPerMinute, 2, 10, QLatin1Char('0'));
}

bool AlertDue(int ASecondsWaited)
{
    return ASecondsWaited % SecondsPerMinute % AlertEverySeconds == 0;
}

bool LevelEndSoon(TDuration ATimeLeft)
{
    // The level ends at the tick that takes the last second off.
    return ATimeLeft > 0 && ATimeLeft <= WakeAheadSeconds;
}

bool WaitingAlertSoon(int ANextSecondsWaited)
{
    if (ANextSecondsWaited < 0)
        return false;
    // The next tick is at most one second away; the alert's is this many ticks.
    const int ticks = (AlertEverySeconds - ANextSecondsWaited % AlertEverySeconds) % AlertEverySeconds + 1;
    return ticks <= WakeAheadSeconds;
}
