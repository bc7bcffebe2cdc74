// SPDX-FileCopyrightText: 2026 Blindvakten developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The clock's rules, free of any window: how typed text becomes numbers, how
// the level list is split, and the blinds of a level.

#include "rules/Duration.h"

#include <QString>
#include <QStringView>

#include <cstdint>
#include <vector>

// The blind level table: entry i is the big blind of level i, in chips.
using TDynamicIntegerArray = std::vector<std::int32_t>;

constexpr const char *StandardLevels = "50,100,200,400,600,800,1000,1400,2000";
constexpr std::int32_t StandardRaise = 1000;

// The one rule by which text typed by the user becomes an integer: leading
// spaces, an optional sign, then decimal digits or hexadecimal digits after
// "$", "x", "X", "0x" or "0X", and nothing after them. Decimal values must fit
// in 32 signed bits; hexadecimal ones give their 32-bit pattern ("$FFFFFFFF"
// is -1). Returns false and leaves AValue alone for anything else.
bool TryStrToInt(QStringView AText, std::int32_t &AValue);
std::int32_t StrToIntDef(QStringView AText, std::int32_t ADefault);

// The integer of AText (ADefault if it is none), brought into AMin to AMax.
std::int32_t StrToIntRange(QStringView AText, std::int32_t ADefault, std::int32_t AMin, std::int32_t AMax);

constexpr int MaxLevelHours = 12;
// The shortest level there is: a level of no length would end the moment it began.
constexpr TDuration MinLevelTime = 1;

// The level length that three time fields give: each by the integer rule with
// the default 0, hours clamped to 0-12, minutes and seconds to 0-59, and never
// less than MinLevelTime.
TDuration LevelTimeOf(QStringView AHours, QStringView AMinutes, QStringView ASeconds);

// Splits AText at every ASeparator into AList, each piece by the integer rule
// with the default 0. AList is overwritten and never left empty: it holds one
// entry more than AText has separators. Returns its length.
int SplitToIntegers(const QString &AText, const QString &ASeparator, TDynamicIntegerArray &AList);

// The big blind of a level: the table's entry, or past the end of the table its
// last entry plus ARaise for every level beyond it. Computed in 64 bits, so
// that no level and raise can wrap it. An empty table counts as one level of 0.
std::int64_t BigBlindOfLevel(const TDynamicIntegerArray &ALevels, std::int32_t ARaise, std::int32_t AIndex);

// The small blind that goes with a big blind: half of it, truncated toward zero.
std::int64_t SmallBlindOf(std::int64_t ABigBlind);

// The level after ALevel; the last representable level stays where it is.
std::int32_t NextLevel(std::int32_t ALevel);

// While the clock waits after a raise, the alert sounds every this many seconds.
constexpr int AlertEverySeconds = 30;
// How long ahead of an alert the sound output is woken.
constexpr int WakeAheadSeconds = 2;

// Whether the waiting tick that shows ASecondsWaited sounds the alert.
bool AlertDue(int ASecondsWaited);
// How many ticks ahead the alert is at a level end (the countdown has
// ATimeLeft seconds to go) or while waiting (the next waiting tick shows
// ANextSecondsWaited); whether the sound output is to be awake now.
bool LevelEndSoon(TDuration ATimeLeft);
bool WaitingAlertSoon(int ANextSecondsWaited);

// "Väntat på att fortsätta i MM min SS sek" for the seconds waited so far.
QString WaitingText(int ASecondsWaited);
