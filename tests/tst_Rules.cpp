#include "rules/Rules.h"

#include <QtTest>

#include <limits>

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
};

using IntList = QList<std::int32_t>;

namespace {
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
    QTest::newRow("hex pattern all ones") << "$FFFFFFFF" << -1;
    QTest::newRow("hex high bit") << "$80000000" << std::numeric_limits<std::int32_t>::min();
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
    QTest::newRow("empty text gives one zero") << "" << IntList{0};
    QTest::newRow("empty pieces give zeros") << "50,,200," << IntList{50, 0, 200, 0};
    QTest::newRow("only commas") << ",," << IntList{0, 0, 0};
    QTest::newRow("leading space skipped") << "50, 100" << IntList{50, 100};
    QTest::newRow("trailing space spoils piece") << "50 ,100" << IntList{0, 100};
    QTest::newRow("signs and hex") << "-25,$10,0x10" << IntList{-25, 16, 16};
    QTest::newRow("not numbers") << "1e3,1.5,abc" << IntList{0, 0, 0};
    QTest::newRow("out of range") << "99999999999,5" << IntList{0, 5};
    QTest::newRow("semicolon is no separator") << "50;100" << IntList{0};
}

void TestRules::splitToIntegers()
{
    QFETCH(QString, text);
    QFETCH(IntList, expected);

    TDynamicIntegerArray list;
    const int count = SplitToIntegers(text, QStringLiteral(","), list);

    QCOMPARE(count, expected.size());
    QCOMPARE(IntList(list.begin(), list.end()), expected);
}

void TestRules::splitToIntegersOverwritesLongerList()
{
    TDynamicIntegerArray list{1, 2, 3, 4, 5, 6, 7, 8, 9};
    QCOMPARE(SplitToIntegers(QStringLiteral("100,200"), QStringLiteral(","), list), 2);
    QCOMPARE(IntList(list.begin(), list.end()), (IntList{100, 200}));
}

QTEST_MAIN(TestRules)
#include "tst_Rules.moc"
