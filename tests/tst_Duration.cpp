// SPDX-FileCopyrightText: 2026 Blindvakten developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "rules/Duration.h"

#include <QLocale>
#include <QtTest>

// Checks the conversions between a TDuration, which counts seconds, and its "hh:mm:ss" text, and
// between the count and its hour, minute and second parts. The _data slots fill tables whose rows
// Qt Test feeds one at a time to the slot of the same name without the suffix, which fetches the
// columns by name. The locale and round-trip slots have no table and loop over values of their
// own.
class TestDuration : public QObject
{
    Q_OBJECT

private slots:
    void timeText_data();
    void timeText();
    void timeTextIgnoresLocale();
    void parseTimeText_data();
    void parseTimeText();
    void decodeRoundTrip();
};

void TestDuration::timeText_data()
{
    QTest::addColumn<TDuration>("value");
    QTest::addColumn<QString>("expected");

    QTest::newRow("zero") << 0 << "00:00:00";
    QTest::newRow("one second") << 1 << "00:00:01";
    QTest::newRow("fifteen minutes") << 15 * 60 << "00:15:00";
    QTest::newRow("one tick into a level") << 15 * 60 - 1 << "00:14:59";
    QTest::newRow("longest level") << 12 * 3600 + 59 * 60 + 59 << "12:59:59";
    QTest::newRow("last second of a day") << 86399 << "23:59:59";
    // 86400 is 24 * 3600, one second past the row above, and the expected hour goes back to 00.
    QTest::newRow("a whole day wraps") << 86400 << "00:00:00";
}

void TestDuration::timeText()
{
    QFETCH(TDuration, value);
    QFETCH(QString, expected);
    QCOMPARE(TimeText(value), expected);
}

void TestDuration::timeTextIgnoresLocale()
{
    // Locales with a 12-hour clock or another separator must not change the
    // text: the end of a level is read from it.
    const QLocale saved;
    for (const char *name : {"en_US", "fi_FI", "ar_EG", "bn_BD"}) {
        QLocale::setDefault(QLocale(QString::fromLatin1(name)));
        QCOMPARE(TimeText(0), QStringLiteral("00:00:00"));
        QCOMPARE(TimeText(13 * 3600 + 5), QStringLiteral("13:00:05"));
        TDuration parsed = -1;
        QVERIFY(TryParseTimeText(u"00:15:00", parsed));
        QCOMPARE(parsed, 900);
    }
    QLocale::setDefault(saved);
}

void TestDuration::parseTimeText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<TDuration>("expected");

    QTest::newRow("design text") << "00:15:00" << true << 900;
    QTest::newRow("one-digit hour") << "1:02:03" << true << 3723;
    QTest::newRow("latest time") << "23:59:59" << true << 86399;
    QTest::newRow("hour 24") << "24:00:00" << false << 0;
    QTest::newRow("minute 60") << "00:60:00" << false << 0;
    QTest::newRow("one-digit minutes") << "00:5:00" << false << 0;
    QTest::newRow("two fields") << "15:00" << false << 0;
    QTest::newRow("dots") << "00.15.00" << false << 0;
    QTest::newRow("letters") << "aa:bb:cc" << false << 0;
    QTest::newRow("empty") << "" << false << 0;
}

void TestDuration::parseTimeText()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(TDuration, expected);

    // No valid row expects -1, so the last comparison also shows that a refused text leaves the
    // output as it was.
    TDuration value = -1;
    QCOMPARE(TryParseTimeText(text, value), valid);
    QCOMPARE(value, valid ? expected : -1);
}

void TestDuration::decodeRoundTrip()
{
    // The values stand on both sides of a carry: 59 and 60, 3599 and 3600. 46799 is 12 * 3600 + 59
    // * 60 + 59, or 12:59:59.
    for (TDuration value : {0, 1, 59, 60, 3599, 3600, 46799}) {
        const TTimeParts parts = DecodeTime(value);
        QCOMPARE(EncodeTime(parts.Hours, parts.Minutes, parts.Seconds), value);
    }
}

QTEST_MAIN(TestDuration)
#include "tst_Duration.moc"
