// SPDX-FileCopyrightText: 2026 Blindvakten developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "rules/Rules.h"

#include <QtTest>

#include <limits>

// Checks the pure functions that turn typed text into numbers, level times, blinds and the waiting
// line, with no window or clock. Qt Test runs each slot ending in _data once to build a table,
// then calls the slot of the same name once per row, where QFETCH reads the columns by name. The
// class has no fields, so the tests can run alone or in any order. The rules build on each other:
// what counts as a number is settled first, and the rows for lists, ranges and times then lean on
// it.
class TestRules : public QObject
{
    Q_OBJECT

private slots:
    void integerTextRule_data();
    void integerTextRule();
    void integerTextRuleSurvivesLongInput();
    void splitToIntegers_data();
    void splitToIntegers();
    void splitToIntegersOverwritesLongerList();
    void strToIntRange_data();
    void strToIntRange();
    void levelTimeOf_data();
    void levelTimeOf();
    void bigBlindOfLevel_data();
    void bigBlindOfLevel();
    void nextLevelStopsAtLargest();
    void waitingText_data();
    void waitingText();
};

using IntList = QList<std::int32_t>;

namespace {
// Handed in as the fallback, so a row that expects it expects a refusal. No row may spell this
// number as text, or a refusal and a parsed value would look the same.
constexpr std::int32_t Default = -7777;
}

void TestRules::integerTextRule_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::int32_t>("expected");

    QTest::newRow("decimal") << "50" << 50;
    QTest::newRow("leading spaces skipped") << "   50" << 50;
    QTest::newRow("trailing space is no number") << "50 " << Default;
    QTest::newRow("plus sign") << " +7" << 7;
    QTest::newRow("negative") << "-25" << -25;
    QTest::newRow("dollar hex") << "$10" << 16;
    QTest::newRow("0x hex") << "0x10" << 16;
    QTest::newRow("0X hex upper") << "0X1F" << 31;
    QTest::newRow("x hex") << "x1f" << 31;
    QTest::newRow("X hex") << "XfF" << 255;
    // Hex is read as a 32-bit pattern, so the top bit is the sign: 4294967295 - 4294967296 = -1.
    // Decimal text has no such reading, which is why 2147483648 is refused below while $80000000
    // is taken.
    QTest::newRow("hex pattern all ones") << "$FFFFFFFF" << -1;
    QTest::newRow("hex high bit") << "$80000000" << std::numeric_limits<std::int32_t>::min();
    // Nine digits, yet accepted: the limit is on the value, not on the length. The next row also
    // has nine digits, but its value needs a 33rd bit.
    QTest::newRow("hex with leading zeros") << "$000000010" << 16;
    QTest::newRow("hex over 32 bits") << "$100000000" << Default;
    QTest::newRow("negative hex") << "-$10" << -16;
    QTest::newRow("prefix without digits $") << "$" << Default;
    QTest::newRow("prefix without digits 0x") << "0x" << Default;
    QTest::newRow("hex digit out of range") << "$1G" << Default;
    QTest::newRow("largest") << "2147483647" << std::numeric_limits<std::int32_t>::max();
    QTest::newRow("one past largest") << "2147483648" << Default;
    QTest::newRow("smallest") << "-2147483648" << std::numeric_limits<std::int32_t>::min();
    QTest::newRow("one past smallest") << "-2147483649" << Default;
    QTest::newRow("far out of range") << "99999999999" << Default;
    QTest::newRow("leading zeros") << "0000000000000000000042" << 42;
    QTest::newRow("empty") << "" << Default;
    QTest::newRow("spaces only") << "   " << Default;
    QTest::newRow("sign only") << "-" << Default;
    QTest::newRow("double sign") << "--1" << Default;
    QTest::newRow("mixed signs") << "+-1" << Default;
    QTest::newRow("space after sign") << "- 1" << Default;
    QTest::newRow("exponent") << "1e3" << Default;
    QTest::newRow("decimal point") << "1.5" << Default;
    QTest::newRow("tab is not a space") << "\t5" << Default;
    // Only ASCII digits count. A check with QChar::isDigit() would let this row and the next one
    // through.
    QTest::newRow("arabic-indic digit") << QString::fromUtf8("٣") << Default;
    QTest::newRow("fullwidth digit") << QString::fromUtf8("５") << Default;
}

void TestRules::integerTextRule()
{
    QFETCH(QString, text);
    QFETCH(std::int32_t, expected);
    QCOMPARE(StrToIntDef(text, Default), expected);
}

void TestRules::integerTextRuleSurvivesLongInput()
{
    // Digits beyond any 64-bit value must stop the scan, not wrap around into range.
    QCOMPARE(StrToIntDef(QString(100000, QLatin1Char('9')), Default), Default);
    // This is 2^64 + 5, here in decimal and below in hex. A 64-bit sum that wrapped would end at 5
    // and pass for a valid number, which the run of nines above need not reveal.
    QCOMPARE(StrToIntDef(QStringLiteral("18446744073709551621"), Default), Default);
    QCOMPARE(StrToIntDef(QStringLiteral("$10000000000000005"), Default), Default);
}

void TestRules::splitToIntegers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<IntList>("expected");

    QTest::newRow("three levels") << "50,100,200" << IntList{50, 100, 200};
    QTest::newRow("standard list") << QString::fromLatin1(StandardLevels)
                                   << IntList{50, 100, 200, 400, 600, 800, 1000, 1400, 2000};
    // Empty text is one empty piece, not none: n separators give n + 1 pieces, and a piece that is
    // no number becomes 0. So "50,,200," with three commas gives four entries.
    QTest::newRow("empty text gives one zero") << "" << IntList{0};
    QTest::newRow("empty pieces give zeros") << "50,,200," << IntList{50, 0, 200, 0};
    QTest::newRow("only commas") << ",," << IntList{0, 0, 0};
    QTest::newRow("leading space skipped") << "50, 100" << IntList{50, 100};
    QTest::newRow("trailing space spoils piece") << "50 ,100" << IntList{0, 100};
    QTest::newRow("signs and hex") << "-25,$10,0x10" << IntList{-25, 16, 16};
    QTest::newRow("not numbers") << "1e3,1.5,abc" << IntList{0, 0, 0};
    QTest::newRow("out of range") << "99999999999,5" << IntList{0, 5};
    // The whole text is a single piece, and "50;100" is no number, hence one 0 rather than 50.
    QTest::newRow("semicolon is no separator") << "50;100" << IntList{0};
}

void TestRules::splitToIntegers()
{
    QFETCH(QString, text);
    QFETCH(IntList, expected);

    TDynamicIntegerArray list;
    const int count = SplitToIntegers(text, QStringLiteral(","), list);

    // The returned count is checked apart from the contents, since a caller may rely on either.
    QCOMPARE(count, expected.size());
    QCOMPARE(IntList(list.begin(), list.end()), expected);
}

void TestRules::splitToIntegersOverwritesLongerList()
{
    // Starts longer than the result, so entries 3 to 9 would show if the list were overwritten in
    // place without being cut to two.
    TDynamicIntegerArray list{1, 2, 3, 4, 5, 6, 7, 8, 9};
    QCOMPARE(SplitToIntegers(QStringLiteral("100,200"), QStringLiteral(","), list), 2);
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    QCOMPARE(IntList(list.begin(), list.end()), (IntList{100, 200}));
}

void TestRules::strToIntRange_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected");

    QTest::newRow("inside") << "30" << 30;
    QTest::newRow("above") << "75" << 59;
    QTest::newRow("below") << "-3" << 0;
    // A prefix without digits is refused, so the default 7 comes back; 0 or 59 would mean it had
    // been taken for a number and clamped.
    QTest::newRow("no number takes default") << "x" << 7;
    QTest::newRow("hex") << "$3B" << 59;
    QTest::newRow("far above") << "2147483647" << 59;
}

void TestRules::strToIntRange()
{
    QFETCH(QString, text);
    QFETCH(int, expected);
    // The arguments after the text are the default, the lowest and the highest value, both ends
    // included.
    QCOMPARE(StrToIntRange(text, 7, 0, 59), expected);
}

void TestRules::levelTimeOf_data()
{
    QTest::addColumn<QString>("hours");
    QTest::addColumn<QString>("minutes");
    QTest::addColumn<QString>("seconds");
    QTest::addColumn<TDuration>("expected");

    QTest::newRow("fifteen minutes") << "00"
                                     << "15"
                                     << "00" << 900;
    // The largest time there is: 12 * 3600 + 59 * 60 + 59 = 46799.
    QTest::newRow("longest") << "12"
                             << "59"
                             << "59" << 46799;
    QTest::newRow("hours above 12") << "99"
                                    << "00"
                                    << "00" << 12 * 3600;
    QTest::newRow("minutes and seconds above 59") << "00"
                                                  << "75"
                                                  << "75" << 59 * 60 + 59;
    // The 1 expected here is not the digit typed. A trailing space makes each field no number, so
    // each counts as 0, and the zero total is raised to the one-second minimum.
    QTest::newRow("second position empty") << "1 "
                                           << "1 "
                                           << "1 " << 1;
    QTest::newRow("first position empty") << " 1"
                                          << " 5"
                                          << " 5" << 3600 + 5 * 60 + 5;
    QTest::newRow("all empty") << "  "
                               << "  "
                               << "  " << 1;
    QTest::newRow("all zero is one second") << "00"
                                            << "00"
                                            << "00" << 1;
    // Each field is clamped before the sum. Clamping only the total would give -3600 - 300 + 7,
    // and so the minimum of 1 instead of 7.
    QTest::newRow("negative clamps to 0") << "-1"
                                          << "-5"
                                          << "07" << 7;
}

void TestRules::levelTimeOf()
{
    QFETCH(QString, hours);
    QFETCH(QString, minutes);
    QFETCH(QString, seconds);
    QFETCH(TDuration, expected);
    QCOMPARE(LevelTimeOf(hours, minutes, seconds), expected);
}

void TestRules::bigBlindOfLevel_data()
{
    QTest::addColumn<QString>("levels");
    QTest::addColumn<std::int32_t>("raise");
    QTest::addColumn<std::int32_t>("level");
    // Values in the rows need the LL suffix: Qt Test demands the column's exact type and does not
    // widen an int.
    QTest::addColumn<qint64>("big");
    QTest::addColumn<qint64>("small");

    const QString standard = QString::fromLatin1(StandardLevels);
    QTest::newRow("standard level 0") << standard << 1000 << 0 << 50LL << 25LL;
    QTest::newRow("standard level 8") << standard << 1000 << 8 << 2000LL << 1000LL;
    // The nine entries serve levels 0 to 8. Beyond them each level adds one raise to the last
    // entry: 2000 + 1 * 1000 here, and 2000 + 4 * 1000 = 6000 at level 12.
    QTest::newRow("standard level 9") << standard << 1000 << 9 << 3000LL << 1500LL;
    QTest::newRow("standard level 12") << standard << 1000 << 12 << 6000LL << 3000LL;
    QTest::newRow("standard level 20") << standard << 1000 << 20 << 14000LL << 7000LL;
    // Half of 25 is cut to 12. The cut is towards zero, so -25 further down gives -12, not -13.
    QTest::newRow("one entry, level 0") << "25" << 1000 << 0 << 25LL << 12LL;
    QTest::newRow("one entry, level 1") << "25" << 1000 << 1 << 1025LL << 512LL;
    QTest::newRow("descending table, 0") << "100,50" << 10 << 0 << 100LL << 50LL;
    QTest::newRow("descending table, 1") << "100,50" << 10 << 1 << 50LL << 25LL;
    // Raises start from the last entry, not the largest: 50 + 10 = 60, where the largest would
    // give 110.
    QTest::newRow("descending table, 2") << "100,50" << 10 << 2 << 60LL << 30LL;
    QTest::newRow("descending table, 3") << "100,50" << 10 << 3 << 70LL << 35LL;
    QTest::newRow("negative entry") << "-25" << 1000 << 0 << -25LL << -12LL;
    QTest::newRow("raise 0 repeats last") << "50,100" << 0 << 40 << 100LL << 50LL;
    QTest::newRow("negative raise") << "50,100" << -30 << 3 << 40LL << 20LL;
    // 2000 + 2 * 2147483647 = 4294969294 no longer fits 32 bits, so the product must be formed in
    // 64.
    QTest::newRow("huge raise does not wrap") << "2000" << std::numeric_limits<std::int32_t>::max() << 2
                                              << 2000LL + 2LL * 2147483647LL << (2000LL + 2LL * 2147483647LL) / 2;
    // With one entry the number of raises equals the level, which makes this the highest result
    // possible: 2^62 - 2^31. The row below reaches the lowest, -2^62, so 64 bits hold every blind
    // for levels from 0 up.
    QTest::newRow("largest level and raise")
        << "2147483647" << std::numeric_limits<std::int32_t>::max() << std::numeric_limits<std::int32_t>::max()
        << 2147483647LL + 2147483647LL * 2147483647LL << (2147483647LL + 2147483647LL * 2147483647LL) / 2;
    QTest::newRow("most negative") << "-2147483648" << std::numeric_limits<std::int32_t>::min()
                                   << std::numeric_limits<std::int32_t>::max()
                                   << -2147483648LL - 2147483648LL * 2147483647LL
                                   << (-2147483648LL - 2147483648LL * 2147483647LL) / 2;
}

void TestRules::bigBlindOfLevel()
{
    QFETCH(QString, levels);
    QFETCH(std::int32_t, raise);
    QFETCH(std::int32_t, level);
    QFETCH(qint64, big);
    QFETCH(qint64, small);

    TDynamicIntegerArray table;
    SplitToIntegers(levels, QStringLiteral(","), table);
    QCOMPARE(BigBlindOfLevel(table, raise, level), big);
    // Halves the expected big blind rather than the computed one, so this checks the halving by
    // itself.
    QCOMPARE(SmallBlindOf(big), small);
}

void TestRules::nextLevelStopsAtLargest()
{
    QCOMPARE(NextLevel(0), 1);
    QCOMPARE(NextLevel(std::numeric_limits<std::int32_t>::max() - 1), std::numeric_limits<std::int32_t>::max());
    // The largest level stays where it is. One more step would overflow a signed integer, which
    // C++ leaves undefined.
    QCOMPARE(NextLevel(std::numeric_limits<std::int32_t>::max()), std::numeric_limits<std::int32_t>::max());
}

void TestRules::waitingText_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("expected");

    QTest::newRow("start") << 0 << QString::fromUtf8("Väntat på att fortsätta i 00 min 00 sek");
    QTest::newRow("1 s") << 1 << QString::fromUtf8("Väntat på att fortsätta i 00 min 01 sek");
    QTest::newRow("59 s") << 59 << QString::fromUtf8("Väntat på att fortsätta i 00 min 59 sek");
    QTest::newRow("60 s") << 60 << QString::fromUtf8("Väntat på att fortsätta i 01 min 00 sek");
    // Minutes are padded to two digits but not limited to them, and never carry into hours: 6000 /
    // 60 = 100.
    QTest::newRow("100 min") << 6000 << QString::fromUtf8("Väntat på att fortsätta i 100 min 00 sek");
}

void TestRules::waitingText()
{
    QFETCH(int, seconds);
    QFETCH(QString, expected);
    QCOMPARE(WaitingText(seconds), expected);
}

// Supplies main(). The include after it is needed because a Q_OBJECT class defined in a .cpp file
// gets its meta-object code from there.
QTEST_MAIN(TestRules)
#include "tst_Rules.moc"
