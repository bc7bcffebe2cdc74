// SPDX-FileCopyrightText: 2026 Blindvakten developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// What a beep and the fanfare promise, on every platform, driven through the
// events a sound service reports, with no sound system: each row is a story
// of a sound output told in steps, "<ms> <event> [<what is expected>]".
#include "rules/SoundContract.h"

#include <QtTest>

namespace {

using THealth = TSoundContract::THealth;
using TBeep = TSoundContract::TBeep;

// The spelling here is what the rows must use, both in the start column and in "health" steps.
// QMap lookup is case-sensitive, and value() on an unknown key quietly gives a default-constructed
// THealth.
const QMap<QString, THealth> Healths{{QStringLiteral("Answering"), THealth::Answering},
                                     {QStringLiteral("Late"), THealth::Late},
                                     {QStringLiteral("Doubtful"), THealth::Doubtful},
                                     {QStringLiteral("Stalled"), THealth::Stalled},
                                     {QStringLiteral("Gone"), THealth::Gone}};
// The answers BeepAsked can be expected to give in a "beep" step, under the same exact-spelling
// rule as Healths.
const QMap<QString, TBeep> Beeps{{QStringLiteral("Play"), TBeep::Play},
                                 {QStringLiteral("AwaitAnswer"), TBeep::AwaitAnswer},
                                 {QStringLiteral("Skip"), TBeep::Skip}};

// Turns a story's milliseconds into the contract's time type, so At(310) is one hour and 310 ms
// after the clock's zero point.
TSoundContract::TTime At(int AMs)
{
    // The hour keeps step 0 of a story apart from a default-constructed TTime.
    return TSoundContract::TTime{} + std::chrono::hours(1) + std::chrono::milliseconds(AMs);
}

// The start of an alert that the output does not answer: the first beep's
// stream is not made by its deadline, the second beep waits in vain.
QStringList SilentThroughBothBeeps()
{
    // The times follow from the deadlines: 0 + 60 + 250 = 310 for the first beep, then 310 + 100 +
    // 250 = 660 for the second. Rows that append to this list start out stalled, with a question
    // asked at 660 still open.
    return {"0 beep Play",       "310 missed closed",  "310 ask yes", "310 beep AwaitAnswer",
            "660 missed closed", "660 health Stalled", "660 ask yes"};
}

} // namespace

// Qt Test finds the slots through the meta-object and pairs them by name: a slot ending in _data
// fills the table, and its namesake then runs once per row. Renaming one of a pair breaks the
// link.
class TestSoundContract : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void stories_data();
    void stories();
    void deadlines_data();
    void deadlines();
};

// Runs once before the first test function. The rule mutes the info level of that category, so its
// warnings can still reach the report.
void TestSoundContract::initTestCase()
{
    // The contract's own lines in the log would only clutter the report.
    QLoggingCategory::setFilterRules(QStringLiteral("blindvakten.sound.info=false"));
}

void TestSoundContract::cleanupTestCase()
{
    // setFilterRules replaces the previous set of rules instead of adding to it, so this call
    // takes back the one from initTestCase.
    QLoggingCategory::setFilterRules(QString());
}

void TestSoundContract::stories_data()
{
    // Column names and types must match the QFETCH calls in stories(). The plain literals given
    // for this column are turned into QString by QTestData.
    QTest::addColumn<QString>("start");
    QTest::addColumn<QStringList>("steps");

    // Both tones are reported before their deadlines: 70 is ahead of 310, and 180 is ahead of 70 +
    // 350 = 420. An output that keeps up is not asked anything.
    QTest::newRow("an alert with no fault")
        << "Answering" << QStringList{"0 beep Play",       "70 answered", "70 beep Play",        "180 answered",
                                      "180 fanfare plays", "180 ask no",  "180 health Answering"};
    // One missed deadline with no stream gives doubt, not a stall. The second beep may still be
    // heard, because the answer at 500 comes before its deadline of 660. The second "ask no" at
    // 310 shows that an open question is not repeated.
    QTest::newRow("a hiccup of half a second: the second beep and the fanfare play")
        << "Answering"
        << QStringList{"0 beep Play",          "310 missed closed", "310 health Doubtful", "310 ask yes",
                       "310 beep AwaitAnswer", "310 ask no",        "500 answered",        "500 health Answering",
                       "610 answered",         "610 fanfare plays", "610 ask no"};
    // Time alone does not lift a stall: with no answer in between, the beep is still skipped
    // almost 30 s later.
    QTest::newRow("silent through both beeps: stalled, later beeps skip")
        << "Answering" << SilentThroughBothBeeps() + QStringList{"661 beep Skip", "30000 beep Skip"};
    // The question put at 660 is 40 ms old at 700, too young to repeat, and 340 ms old at 1000, so
    // it is due again. That "ask yes" records a new question, hence the "ask no" right after it.
    QTest::newRow("stalled, asked again only once the question is overdue") << "Answering"
                                                                            << SilentThroughBothBeeps()
            + QStringList{"660 ask no", "700 beep Skip", "700 ask no", "1000 ask yes", "1000 ask no"};
    // Giving up closes the open question, so a new one may go out at 680, only 20 ms after the
    // last. Without that event the row above gets "no" even at 700.
    QTest::newRow("stalled, the library gives the question up: asked again")
        << "Answering" << SilentThroughBothBeeps() + QStringList{"680 noanswer", "680 ask yes", "681 health Stalled"};
    // A single answer is enough to go from Stalled to Answering, whichever question it belongs to.
    QTest::newRow("stalled, then it answers: beeps play again") << "Answering"
                                                                << SilentThroughBothBeeps()
            + QStringList{"5000 answered", "5000 health Answering", "5001 beep Play", "5001 ask no"};
    // The limit is inclusive: 660 + 2000 = 2660, and an answer at exactly 2660 still releases the
    // fanfare, with 2660 as its latest start.
    QTest::newRow("a fanfare held for a stalled output plays if it answers within 2 s")
        << "Answering" << SilentThroughBothBeeps() + QStringList{"660 fanfare held", "2660 answered fanfare 2660"};
    // One millisecond past the limit the held fanfare is discarded, so the answer at 2661 returns
    // nothing. The output itself is healthy again, and a new fanfare at 2700 plays.
    QTest::newRow("a fanfare held for a stalled output is dropped after 2 s")
        << "Answering"
        << SilentThroughBothBeeps() + QStringList{"660 fanfare held", "2661 answered", "2700 fanfare plays"};
    // Handing the fanfare out at 800 also clears it; otherwise the answer at 900 would start it a
    // second time.
    QTest::newRow("a held fanfare is held once, not twice")
        << "Answering"
        << SilentThroughBothBeeps() + QStringList{"660 fanfare held", "800 answered fanfare 2660", "900 answered"};
    // The limit moves with the newer request: 1500 + 2000 = 3500. At 3400 the older one, good
    // until 2660, would already have been dropped.
    QTest::newRow("a newer fanfare held replaces the older") << "Answering"
                                                             << SilentThroughBothBeeps()
            + QStringList{"660 fanfare held", "1500 fanfare held", "3400 answered fanfare 3500"};
    // A made stream shows that the output works but reports slowly, so health becomes Late and not
    // Doubtful. Answers to questions leave it Late, as at 312 and 2300. The second deadline is 312
    // + 350 = 662, and a question 1 ms old does not hold the fanfare back at 663.
    QTest::newRow("a tone reported late, its stream made: no doubt, nothing skipped")
        << "Answering"
        << QStringList{"0 beep Play",     "310 missed opened", "310 health Late",   "310 ask yes", "312 answered",
                       "312 health Late", "312 beep Play",     "662 missed opened", "662 ask yes", "663 fanfare plays",
                       "2300 answered",   "2300 ask no",       "2300 health Late"};
    // At 400 the question is 90 ms old, recent enough for the beep to play without waiting. The
    // next row shows the other side, at 290 ms.
    QTest::newRow("a tone reported late, the question soon due: the next beep plays")
        << "Answering" << QStringList{"0 beep Play", "310 missed opened", "310 ask yes", "400 beep Play"};
    // The question from 310 has been open for 290 ms at 600, so the fanfare is held and the beep
    // must wait. Asking for that beep is what turns Late into Doubtful. Its deadline is 600 + 310
    // = 910, and missing it without a stream completes the stall.
    QTest::newRow("a tone reported late, the question unanswered: the next beep waits, then stalled")
        << "Answering"
        << QStringList{"0 beep Play",          "310 missed opened",   "310 ask yes",       "600 fanfare held",
                       "600 beep AwaitAnswer", "600 health Doubtful", "910 missed closed", "910 health Stalled"};
    // No further beep has to miss here: a question closed without an answer is enough to go from
    // Late straight to Stalled.
    QTest::newRow("a question given up on while answering: stalled")
        << "Answering" << QStringList{"0 beep Play",          "310 missed opened", "310 ask yes",  "30310 noanswer",
                                      "30310 health Stalled", "30311 beep Skip",   "30311 ask yes"};
    // The answer at 400 ends the doubt before the second deadline, and the made stream at 660 then
    // counts as lateness. Had that stream not been made, the result would be Doubtful, as in the
    // row about doubt long after.
    QTest::newRow("the waiting beep's tone misses too, its stream made: late, not stalled")
        << "Answering" << QStringList{"0 beep Play",  "310 missed closed", "310 ask yes",     "310 beep AwaitAnswer",
                                      "400 answered", "660 missed opened", "660 health Late", "660 ask yes"};
    QTest::newRow("a hiccup shorter than the first deadline: nothing missed")
        << "Answering" << QStringList{"0 beep Play",  "200 answered",      "270 answered", "270 beep Play",
                                      "380 answered", "380 fanfare plays", "380 ask no"};
    // The question from 310 is still unanswered when the second stream fails to appear at 660.
    // Those two together mean Stalled, without a stop at Doubtful.
    QTest::newRow("a tone reported late, then the next not even made: stalled at once")
        << "Answering" << QStringList{"0 beep Play",       "310 missed opened",  "310 ask yes",  "310 beep Play",
                                      "660 missed closed", "660 health Stalled", "661 beep Skip"};
    // The question from 660 is given up at 30660, which permits a new one but does not revive the
    // output: the beep at 30661 is still skipped. Only the answer at 35000 does.
    QTest::newRow("stalled, the library gives up after 30 s, answered at 35 s")
        << "Answering" << SilentThroughBothBeeps() + QStringList{"30660 noanswer", "30660 ask yes",   "30661 beep Skip",
                                                                 "35000 answered", "35000 beep Play", "35000 ask no"};
    // The fanfare held at 660 is long expired at 100000, so that answer must not release it into
    // the quiet between alerts. The second alert then repeats the healthy timing, with offsets 0,
    // 70 and 180.
    QTest::newRow("back between two alerts: the next alert is whole") << "Answering"
                                                                      << SilentThroughBothBeeps()
            + QStringList{"660 fanfare held", "100000 answered", "900000 beep Play",    "900070 answered",
                          "900070 beep Play", "900180 answered", "900180 fanfare plays"};
    // Waiting makes sense only while the doubt is fresh. Here the question from 660 has gone
    // unanswered for over 29 s, so asking for a beep settles it: the beep is skipped and health
    // moves to Stalled in the same call.
    QTest::newRow("in doubt long after: the next beep does not wait")
        << "Answering"
        << QStringList{"0 beep Play",      "310 missed closed", "310 ask yes",          "310 beep AwaitAnswer",
                       "400 answered",     "660 missed closed", "660 health Doubtful",  "660 ask yes",
                       "660 fanfare held", "30000 beep Skip",   "30000 health Stalled", "30000 ask yes"};
    // Missed beeps and unanswered questions must not turn Gone into Doubtful or Stalled, since
    // those would lead to questions with no output to put them to.
    QTest::newRow("no output yet: nothing waits, nothing is asked")
        << "Gone"
        << QStringList{"0 beep Skip", "0 ask no", "0 missed closed", "0 health Gone", "0 noanswer", "0 health Gone"};
    // Gone uses the same 2 s hold as Stalled, here 0 + 2000, and the first answer both restores
    // health and releases the fanfare.
    QTest::newRow("no output yet, one connected within 2 s: the fanfare plays")
        << "Gone"
        << QStringList{"0 fanfare held", "1500 answered fanfare 2000", "1500 health Answering", "1500 beep Play"};
    QTest::newRow("the output lost and back")
        << "Answering"
        << QStringList{"0 lost", "0 health Gone", "0 beep Skip", "0 ask no", "100 answered", "100 beep Play"};
    // The number after "played" is the beep's deadline: a tone reported at 2300 against 310 is
    // late, so health stays Late. While it is Late, a beep holds its caller for the tone's length,
    // which is why the second beep of the next alert can come at 60060, 60 ms after the first.
    QTest::newRow("late reports: after the first, a beep holds for its tone only, every alert")
        << "Answering"
        << QStringList{"0 beep Play",        "0 hold report",     "310 missed opened", "310 health Late",
                       "310 ask yes",        "320 answered",      "320 health Late",   "330 beep Play",
                       "330 hold tone",      "330 fanfare plays", "2300 played 310",   "2300 health Late",
                       "60000 beep Play",    "60000 hold tone",   "60060 beep Play",   "60060 hold tone",
                       "62000 played 60310", "62000 ask no",      "62000 health Late"};
    // The report at 60070 is ahead of its deadline of 60310. That is what ends Late, where the
    // plain answer at 320 did not, and later beeps wait for their report again.
    QTest::newRow("late reports, then a tone reported in time: held to the deadline again")
        << "Answering"
        << QStringList{"0 beep Play",      "310 missed opened",  "310 health Late",        "320 answered",
                       "60000 beep Play",  "60070 played 60310", "60070 health Answering", "60070 beep Play",
                       "60070 hold report"};
    // Health is still Late when the old question proves overdue at 60000, so this beep gets one
    // wait, unlike a beep that finds an old doubt. Its deadline of 60310 then passes without a
    // stream.
    QTest::newRow("late, then it hangs: the next beep waits for the question, then stalled")
        << "Answering"
        << QStringList{"0 beep Play",           "310 missed opened",   "310 ask yes",         "60000 beep AwaitAnswer",
                       "60000 health Doubtful", "60310 missed closed", "60310 health Stalled"};
    // The minute counts from the last sound let in: 7 + 60000 = 60007. Letting that one in starts
    // a new minute, so 60008 is refused.
    QTest::newRow("eight sounds stuck: the rest skipped, one tried a minute")
        << "Answering"
        << QStringList{"0 enter yes",    "1 enter yes",     "2 enter yes",   "3 enter yes", "4 enter yes",
                       "5 enter yes",    "6 enter yes",     "7 enter yes",   "8 inside 8",  "100 enter no",
                       "59000 enter no", "60007 enter yes", "60008 enter no"};
    // An answer empties the count at 60050, though nine sounds never came out. Sound 1 leaving
    // afterwards must not lower it below 0. Sounds 10 to 12 enter after the answer, so when the
    // 11th leaves, the count does drop, from 3 to 2.
    QTest::newRow("eight sounds stuck, then an output that answers: every sound plays again")
        << "Answering"
        << QStringList{"0 enter yes",     "1 enter yes",     "2 enter yes",    "3 enter yes",    "4 enter yes",
                       "5 enter yes",     "6 enter yes",     "7 enter yes",    "100 enter no",   "60007 enter yes",
                       "60050 answered",  "60050 inside 0",  "60051 left 1",   "60051 inside 0", "90000 enter yes",
                       "90070 enter yes", "90180 enter yes", "90180 inside 3", "90200 left 11",  "90200 inside 2",
                       "90300 enter yes"};
    // A failed open has no deadline to wait for, so doubt begins at once. The answer at 20 clears
    // it in time for the fanfare.
    QTest::newRow("a failed open: in doubt and asked at once, the next beep waits for the answer")
        << "Answering" << QStringList{"0 openfailed", "0 health Doubtful",   "0 ask yes",        "10 beep AwaitAnswer",
                                      "20 answered",  "20 health Answering", "330 fanfare plays"};
    // The question at 58000 goes out 2 s before the alert, and its answer makes both beeps play
    // instead of being skipped.
    QTest::newRow("two failed opens in a row: stalled, and a question before the alert brings it back")
        << "Answering"
        << QStringList{"0 openfailed",    "0 ask yes",       "30 openfailed",      "30 health Stalled",
                       "30 beep Skip",    "58000 ask yes",   "58010 answered",     "58010 health Answering",
                       "60000 beep Play", "60070 beep Play", "60180 fanfare plays"};
    // The answers keep Inside at 0, so a second limit counts sounds that have not come out:
    // entries at 0, 10 and so on to 310 make 32. The minute runs from 310, letting a 33rd in at
    // 60310. One leaving brings 33 to 32, still full; the second brings 31, and there is room.
    QTest::newRow("an output that answers but keeps every sound: 32 at most, then one a minute")
        << "Answering"
        << QStringList{
               "0 enter yes",    "1 answered",      "10 enter yes",   "11 answered",  "20 enter yes",   "21 answered",
               "30 enter yes",   "31 answered",     "40 enter yes",   "41 answered",  "50 enter yes",   "51 answered",
               "60 enter yes",   "61 answered",     "70 enter yes",   "71 answered",  "80 enter yes",   "81 answered",
               "90 enter yes",   "91 answered",     "100 enter yes",  "101 answered", "110 enter yes",  "111 answered",
               "120 enter yes",  "121 answered",    "130 enter yes",  "131 answered", "140 enter yes",  "141 answered",
               "150 enter yes",  "151 answered",    "160 enter yes",  "161 answered", "170 enter yes",  "171 answered",
               "180 enter yes",  "181 answered",    "190 enter yes",  "191 answered", "200 enter yes",  "201 answered",
               "210 enter yes",  "211 answered",    "220 enter yes",  "221 answered", "230 enter yes",  "231 answered",
               "240 enter yes",  "241 answered",    "250 enter yes",  "251 answered", "260 enter yes",  "261 answered",
               "270 enter yes",  "271 answered",    "280 enter yes",  "281 answered", "290 enter yes",  "291 answered",
               "300 enter yes",  "301 answered",    "310 enter yes",  "311 answered", "400 inside 0",   "400 enter no",
               "60309 enter no", "60310 enter yes", "60311 enter no", "60400 left 1", "60400 enter no", "60400 left 2",
               "60400 enter yes"};
    // At 1000 the question from 660 would be overdue and asked again, as an earlier row shows.
    // Losing the output stops that.
    QTest::newRow("lost while stalled: no question until connected again")
        << "Answering" << SilentThroughBothBeeps() + QStringList{"700 lost", "1000 ask no", "1000 beep Skip"};
}

// Plays one row against a fresh contract, step by step. Steps build on each other's state, and a
// failed check returns at once, so the step named in the message is the first to differ.
void TestSoundContract::stories()
{
    QFETCH(QString, start);
    QFETCH(QStringList, steps);

    TSoundContract contract(QStringLiteral("the output"), Healths.value(start));
    // Holds sounds that were let in, in order; refused ones are not added, so "left 11" counts
    // admissions and not "enter" steps.
    QList<TSoundContract::TEntry> entries;
    for (const QString &step : steps) {
        const QStringList words = step.split(QLatin1Char(' '));
        QVERIFY2(words.size() >= 2, qPrintable(step));
        const TSoundContract::TTime now = At(words[0].toInt());
        const QString event = words[1];
        // value() gives an empty string where the word is absent, so steps such as "680 noanswer"
        // need no third word.
        const QString expected = words.value(2);
        const QByteArray where = QStringLiteral("at step \"%1\"").arg(step).toUtf8();
        if (event == QLatin1String("beep")) {
            QVERIFY2(Beeps.contains(expected), where);
            // Asking is not a plain query: it can change health, from Late to Doubtful or from
            // Doubtful to Stalled, so the order of "beep" and "health" steps matters.
            QVERIFY2(contract.BeepAsked(now) == Beeps.value(expected), where);
        } else if (event == QLatin1String("missed")) {
            // "opened" says the stream was made by the deadline; another word, "closed" in the
            // rows, says it was not.
            contract.BeepMissed(now, expected == QLatin1String("opened"));
        } else if (event == QLatin1String("fanfare")) {
            QVERIFY2(contract.FanfareAsked(now) == (expected == QLatin1String("plays")), where);
        } else if (event == QLatin1String("answered") || event == QLatin1String("played")) {
            // "played <deadline>": a tone reported played, whose beep's deadline that was.
            const bool played = event == QLatin1String("played");
            const std::optional<TSoundContract::TTime> fanfare =
                played ? contract.TonePlayed(now, At(expected.toInt())) : contract.Answered(now);
            // The deadline takes the third word of a "played" step, which moves the fanfare's
            // words one place to the right.
            const QString held = played ? words.value(3) : expected;
            // Checked both ways: a step that does not mention a fanfare fails if one is released.
            QVERIFY2(fanfare.has_value() == (held == QLatin1String("fanfare")), where);
            // The latest a held fanfare may start: 2 s after it was asked for.
            QVERIFY2(!fanfare || *fanfare == At(words.value(played ? 4 : 3).toInt()), where);
        } else if (event == QLatin1String("hold")) {
            // "hold tone|report": whether a beep that plays now holds its
            // caller for its tone only, or until the tone is reported played.
            QVERIFY2(contract.HoldsForToneOnly() == (expected == QLatin1String("tone")), where);
        } else if (event == QLatin1String("enter")) {
            // MayEnter only gives permission. Entered records the sound and returns the entry that
            // Left needs later, so it is called just for sounds let in.
            const bool may = contract.MayEnter(now);
            QVERIFY2(may == (expected == QLatin1String("yes")), where);
            if (may)
                entries << contract.Entered(now);
        } else if (event == QLatin1String("left")) {
            // "left <n>": the n-th sound that went in (from 1) came out.
            const int index = expected.toInt() - 1;
            QVERIFY2(index >= 0 && index < entries.size(), where);
            // The entry stays in the list after leaving, so the numbers of later sounds do not
            // shift.
            contract.Left(entries[index]);
        } else if (event == QLatin1String("inside")) {
            QVERIFY2(contract.Inside() == expected.toInt(), where);
        } else if (event == QLatin1String("openfailed")) {
            contract.OpenFailed(now);
        } else if (event == QLatin1String("noanswer")) {
            contract.NoAnswer(now);
        } else if (event == QLatin1String("lost")) {
            contract.Lost();
        } else if (event == QLatin1String("ask")) {
            // A "yes" is followed by Asked, as a caller would do, so later steps see an open
            // question with this step's time.
            const bool ask = contract.ShouldAsk(now);
            QVERIFY2(ask == (expected == QLatin1String("yes")), where);
            if (ask)
                contract.Asked(now);
        } else if (event == QLatin1String("health")) {
            // Without this check a misspelt health would be compared as the default value and
            // could pass by chance.
            QVERIFY2(Healths.contains(expected), where);
            QVERIFY2(contract.Health() == Healths.value(expected), where);
        } else {
            // A mistyped event fails the row instead of being passed over.
            QFAIL(where + " names no event");
        }
    }
}

// A beep returns by its length and the grace; a fanfare starts within 2 s.
void TestSoundContract::deadlines_data()
{
    QTest::addColumn<int>("durationMs");
    QTest::addColumn<int>("beepDeadlineMs");

    // The grace is 250 ms in these rows: 60 + 250 = 310, 100 + 250 = 350, and with no tone the
    // grace alone remains.
    QTest::newRow("the first tone") << 60 << 310;
    QTest::newRow("the second tone") << 100 << 350;
    QTest::newRow("no tone") << 0 << 250;
}

void TestSoundContract::deadlines()
{
    QFETCH(int, durationMs);
    QFETCH(int, beepDeadlineMs);
    QCOMPARE(TSoundContract::BeepDeadline(At(1000), durationMs), At(1000 + beepDeadlineMs));
    // 1000 + 2000, whatever the tone's length, so the result is the same in the three rows.
    QCOMPARE(TSoundContract::FanfareStartBy(At(1000)), At(3000));
    // A beep is held for its tone from when the tone started, never past its deadline.
    QCOMPARE(TSoundContract::ToneHeardBy(At(1000), At(1020), durationMs), At(1020 + durationMs));
    // The cap at work: a 60 ms tone started at 1300 would end at 1360, but the deadline of 1310
    // wins.
    QCOMPARE(TSoundContract::ToneHeardBy(At(1000), At(1300), durationMs), At(1000 + beepDeadlineMs));
    // A late output that had the tone at 1010 is taken to start it 80 ms later.
    QCOMPARE(TSoundContract::LateToneHeardBy(At(1000), At(1010), durationMs),
             At(1000 + std::min(beepDeadlineMs, 90 + durationMs)));
    // A tone that starts by its start-by has ended by its deadline, so that
    // it never sounds together with the next beep's tone.
    QCOMPARE(TSoundContract::ToneStartBy(At(1000), durationMs) + std::chrono::milliseconds(durationMs),
             At(1000 + beepDeadlineMs));
    // One figure for how long a sound plays on past its due end: a tone past
    // its deadline, a fanfare past its length from when it started (never
    // resumed seconds later by an output that stalled part-way).
    QCOMPARE(TSoundContract::ToneStopAt(At(1000), durationMs), At(1000 + beepDeadlineMs + 2500));
    // No grace is added for a fanfare: 1000 + 1700 + 2500 = 5200, while a 60 ms tone asked for at
    // 1000 stops at 1310 + 2500 = 3810.
    QCOMPARE(TSoundContract::FanfareStopAt(At(1000), 1700), At(1000 + 1700 + 2500));
    // Both beeps of an alert cost at most this once, however the output fails.
    QCOMPARE(TSoundContract::BeepDeadline(TSoundContract::BeepDeadline(At(0), 60), 100), At(660));
}

// Runs with a QCoreApplication, so no display is needed. The moc file has to be included below
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestSoundContract)
#include "tst_SoundContract.moc"
