// SPDX-FileCopyrightText: 2026 Blindvakten developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "DialogDriver.h"
#include "Main.h"
#include "RecordingSound.h"
#include "platform/ModalClose.h"
#include "ui/DesignLook.h"
#include "ui/TPanel.h"

#include <QAbstractNativeEventFilter>
#include <QAccessible>
#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QStyleHints>
#include <QTimer>
#include <QtTest>
#include <QtTest/qtestspontaneevent.h>

#include <limits>
#include <memory>

using IntList = QList<std::int32_t>;

namespace {

// A clock window with a recording sound service, and handles on its parts.
struct TClock
{
    TClock() : Window(std::make_unique<TfrmMain>(Sound))
    {
        // As at start-up: the dialog is made after the clock window.
        frmSettings = new TfrmSettings(Window.get());
        Window->show();
    }
    ~TClock() { frmSettings = nullptr; }
    Q_DISABLE_COPY_MOVE(TClock)

    // Opens the settings by the settings button and lets AAction answer them.
    void Settings(std::function<void(TfrmSettings &)> AAction)
    {
        WhenDialogOpens(std::move(AAction));
        Click("btnSettings");
    }
    void SetLevelLength(const QString &AHours, const QString &AMinutes, const QString &ASeconds)
    {
        Settings([=](TfrmSettings &ADialog) { SetLengthAndAccept(ADialog, AHours, AMinutes, ASeconds); });
    }

    template <typename T = QWidget>
    T *Find(const char *AName) const
    {
        auto *found = Window->findChild<T *>(QString::fromLatin1(AName));
        if (found == nullptr)
            qFatal("no child %s", AName);
        return found;
    }

    QString Text(const char *AName) const { return Find<QLabel>(AName)->text(); }
    QString Blinds() const { return Text("lblBigBlind") + QLatin1Char('/') + Text("lblSmallBlind"); }
    bool Waiting() const { return Find("pnMsg")->isVisible(); }
    bool Counting() const { return Find<QTimer>("tmTimeLeft")->isActive(); }
    QColor WindowColor() const { return Window->palette().color(QPalette::Window); }

    void Tick(int ACount = 1)
    {
        for (int i = 0; i < ACount; ++i)
            Window->tmTimeLeftTimer();
    }
    void Click(const char *AName) { QTest::mouseClick(Find(AName), Qt::LeftButton); }
    // What a mouse sends for a double-click: press, release, the second press
    // as a double-click, release.
    static void DoubleClick(QWidget *AWidget, Qt::MouseButton AButton)
    {
        QTest::mouseClick(AWidget, AButton);
        QTest::mouseDClick(AWidget, AButton);
        QTest::mouseRelease(AWidget, AButton);
    }
    void StepUp() { DoubleClick(Find("lblBigBlind"), Qt::LeftButton); }
    void StepDownHoldingRight()
    {
        QWidget *figure = Find("lblBigBlind");
        QTest::mousePress(figure, Qt::RightButton);
        DoubleClick(figure, Qt::LeftButton);
        QTest::mouseRelease(figure, Qt::RightButton);
    }
    // Runs a level out: start, then every tick of the level.
    void RunLevelOut()
    {
        if (Window->ClockState() != TClockState::Running)
            Click("btnStart");
        Tick(Window->TimeLeft());
    }

    TRecordingSound Sound;
    std::unique_ptr<TfrmMain> Window;
};

const TDuration FifteenMinutes = 15 * 60;

// Notes the left button's events that reach a widget, with their times.
class TEventRecorder : public QObject
{
public:
    TEventRecorder(QWidget *AWidget, QList<QPair<QEvent::Type, quint64>> &AReached) : FReached(AReached)
    {
        AWidget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *AEvent) override
    {
        const QEvent::Type type = AEvent->type();
        if ((type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease
             || type == QEvent::MouseButtonDblClick)
            && static_cast<QMouseEvent *>(AEvent)->button() == Qt::LeftButton)
            FReached << qMakePair(type, static_cast<QMouseEvent *>(AEvent)->timestamp());
        return false;
    }

private:
    QList<QPair<QEvent::Type, quint64>> &FReached;
};

} // namespace

class TestMain : public QObject
{
    Q_OBJECT

private slots:
    void layout_data();
    void layout();
    void colours();
    void resizingMovesNothing();
    void onlyBigBlindHasHint();
    void timersAsDesigned();
    void startsAtFirstLevelIdle();
    void readableByScreenReader();

    void stepping_data();
    void stepping();
    void twentyStepsUp();

    void startButton_data();
    void startButton();
    void pauseAndResumeKeepTimeLeft();
    void lastTickShowsFullLength();
    void levelEndInOrder();
    void waitingCounterAndAlerts();
    void outputAwakeAheadOfAlerts_data();
    void outputAwakeAheadOfAlerts();
    void flash();
    void alertDuringFlashLeavesItAlone();
    void reset_data();
    void reset();
    void resetMidFlashLetsFlashFinish();
    void continueKeepsLevelChosenByHand();
    void clickOnStartIsOneClickOnly();
    void buttonsArePushButtonsToScreenReaders();
    void screenReaderPressComesAfterItsAnswer_data();
    void screenReaderPressComesAfterItsAnswer();
    void clickIsPressAndReleaseOnOneControl_data();
    void clickIsPressAndReleaseOnOneControl();
    void rightHeldDoubleClickKeepsItsTime_data();
    void rightHeldDoubleClickKeepsItsTime();
    void doubleClickOnlyOnTheFirstControl_data();
    void doubleClickOnlyOnTheFirstControl();
    void longBlockMakesNoBurst();

    void whatOpensSettings_data();
    void whatOpensSettings();
    void settingsWhileIdle();
    void settingsWhileRunning();
    void settingsWhileWaiting();
    void newListShowsFromNextLevelChange();
    void settingsNotAcceptedChangeNothing();
    void autoRestart();

    void closeFilterWithoutXConnection();
};

void TestMain::layout_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("pixelSize");

    const QString window = QStringLiteral("frmMain");
    QTest::newRow("grpBigBlind") << "grpBigBlind" << window << QRect(4, 12, 277, 141) << "Big Blind" << 24;
    QTest::newRow("lblBigBlind") << "lblBigBlind"
                                 << "grpBigBlind" << QRect(8, 28, 260, 108) << "50" << 93;
    QTest::newRow("grpSmallBlind") << "grpSmallBlind" << window << QRect(284, 44, 201, 109) << "Small Blind" << 24;
    QTest::newRow("lblSmallBlind") << "lblSmallBlind"
                                   << "grpSmallBlind" << QRect(8, 28, 185, 78) << "25" << 67;
    QTest::newRow("grpTimeLeft") << "grpTimeLeft" << window << QRect(4, 172, 481, 161)
                                 << QString::fromUtf8("Tid till höjning") << 24;
    QTest::newRow("pnMsg") << "pnMsg"
                           << "grpTimeLeft" << QRect(2, 31, 477, 128) << QString::fromUtf8("Blindshöjning!") << 61;
    QTest::newRow("lblTimer") << "lblTimer"
                              << "pnMsg" << QRect(0, 109, 477, 19)
                              << QString::fromUtf8("Väntat på att fortsätta i 00 min 00 sek") << 16;
    QTest::newRow("lblTimeLeft") << "lblTimeLeft"
                                 << "grpTimeLeft" << QRect(2, 31, 477, 128) << "00:15:00" << 107;
    QTest::newRow("btnStart") << "btnStart" << window << QRect(108, 348, 257, 53) << "Starta" << 40;
    QTest::newRow("btnSettings") << "btnSettings" << window << QRect(372, 8, 113, 25)
                                 << QString::fromUtf8("Inställningar") << 16;
    QTest::newRow("btnReset") << "btnReset" << window << QRect(288, 8, 81, 25) << QString::fromUtf8("Nollställ") << 16;
}

void TestMain::layout()
{
    QFETCH(QString, name);
    QFETCH(QString, parent);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    QFETCH(int, pixelSize);

    TClock clock;
    QCOMPARE(clock.Window->windowTitle(), QStringLiteral("Blindvakten"));
    QCOMPARE(clock.Window->size(), QSize(489, 414));
    QCOMPARE(clock.Window->pos(), QPoint(192, 114));

    auto *widget = clock.Window->findChild<QWidget *>(name);
    QVERIFY(widget);
    QCOMPARE(widget->parentWidget()->objectName(), parent);
    QCOMPARE(widget->geometry(), geometry);
    if (auto *box = qobject_cast<QGroupBox *>(widget))
        QCOMPARE(box->title(), text);
    else
        QCOMPARE(qobject_cast<QLabel *>(widget)->text(), text);
    QCOMPARE(widget->font().pixelSize(), pixelSize);
    QVERIFY(widget->font().bold());
    QCOMPARE(widget->font().family(), QStringLiteral("Arial"));
    QCOMPARE(widget->palette().color(QPalette::WindowText), QColor(Qt::white));
    if (auto *label = qobject_cast<QLabel *>(widget))
        QCOMPARE(label->alignment(), Qt::Alignment(Qt::AlignCenter));
}

void TestMain::colours()
{
    TClock clock;
    QCOMPARE(clock.WindowColor(), ClockGreen);
    for (const char *name : {"btnStart", "btnSettings", "btnReset"}) {
        auto *button = clock.Find<TPanel>(name);
        QVERIFY2(button->autoFillBackground(), name);
        QCOMPARE(button->palette().color(QPalette::Window), ButtonGreen);
        QCOMPARE(button->frameShape(), QFrame::Panel);
        QCOMPARE(button->frameShadow(), QFrame::Raised);
        QCOMPARE(button->focusPolicy(), Qt::NoFocus);
    }
    // The figures and boxes show the window's colour, so a flash recolours them.
    clock.Window->tmFlashTimer();
    for (const char *name : {"lblBigBlind", "lblSmallBlind", "lblTimeLeft", "pnMsg", "lblTimer"}) {
        QVERIFY2(!clock.Find(name)->testAttribute(Qt::WA_SetPalette), name);
        QCOMPARE(clock.Find(name)->palette().color(QPalette::Window), FlashLime);
        QCOMPARE(clock.Find<QFrame>(name)->frameShape(), QFrame::NoFrame);
    }
    for (const char *name : {"grpBigBlind", "grpSmallBlind", "grpTimeLeft"})
        QVERIFY2(!clock.Find(name)->autoFillBackground(), name);
}

void TestMain::resizingMovesNothing()
{
    TClock clock;
    QHash<QWidget *, QRect> designed;
    const auto children = clock.Window->findChildren<QWidget *>();
    for (QWidget *child : children)
        designed.insert(child, child->geometry());
    for (const QSize size : {QSize(900, 700), QSize(200, 150)}) {
        clock.Window->resize(size);
        for (QWidget *child : children)
            QCOMPARE(child->geometry(), designed.value(child));
    }
}

void TestMain::onlyBigBlindHasHint()
{
    TClock clock;
    const auto children = clock.Window->findChildren<QWidget *>();
    for (QWidget *child : children) {
        if (child->objectName() == QLatin1String("lblBigBlind"))
            QCOMPARE(child->toolTip(),
                     QString::fromUtf8(
                         "Dubbelklick för att öka blindsnivå, håll ner höger musknapp + dubbelklick sänker nivån"));
        else
            QVERIFY2(child->toolTip().isEmpty(), qPrintable(child->objectName()));
    }
}

void TestMain::timersAsDesigned()
{
    TClock clock;
    const QList<QPair<const char *, int>> timers{{"tmTimeLeft", 1000}, {"tmWait", 1000}, {"tmFlash", 100}};
    for (const auto &[name, interval] : timers) {
        auto *timer = clock.Find<QTimer>(name);
        QCOMPARE(timer->interval(), interval);
        QCOMPARE(timer->timerType(), Qt::PreciseTimer);
        QVERIFY2(!timer->isActive(), name);
    }
}

void TestMain::startsAtFirstLevelIdle()
{
    TClock clock;
    QCOMPARE(clock.Blinds(), QStringLiteral("50/25"));
    QCOMPARE(clock.Text("lblTimeLeft"), QStringLiteral("00:15:00"));
    QCOMPARE(clock.Text("btnStart"), QStringLiteral("Starta"));
    QVERIFY(clock.Find("lblTimeLeft")->isVisible());
    QVERIFY(!clock.Waiting());
    QCOMPARE(clock.Window->ClockState(), TClockState::Idle);
    QCOMPARE(clock.Window->LevelTime(), FifteenMinutes);
    QCOMPARE(IntList(BlindLevels.begin(), BlindLevels.end()), (IntList{50, 100, 200, 400, 600, 800, 1000, 1400, 2000}));
    QVERIFY(clock.Sound.Log.isEmpty());
}

void TestMain::readableByScreenReader()
{
    TClock clock;
    QCOMPARE(clock.Find("lblBigBlind")->accessibleName(), QStringLiteral("Big Blind 50"));
    QCOMPARE(clock.Find("lblSmallBlind")->accessibleName(), QStringLiteral("Small Blind 25"));
    QCOMPARE(clock.Find("lblTimeLeft")->accessibleName(), QString::fromUtf8("Tid till höjning 00:15:00"));
    clock.StepUp();
    clock.Click("btnStart");
    clock.Tick();
    QCOMPARE(clock.Find("lblBigBlind")->accessibleName(), QStringLiteral("Big Blind 100"));
    QCOMPARE(clock.Find("lblSmallBlind")->accessibleName(), QStringLiteral("Small Blind 50"));
    QCOMPARE(clock.Find("lblTimeLeft")->accessibleName(), QString::fromUtf8("Tid till höjning 00:14:59"));

    // Every control has a name a screen reader can say, in both windows.
    QList<QWidget *> widgets = clock.Window->findChildren<QWidget *>();
    widgets << frmSettings->findChildren<QWidget *>();
    for (QWidget *widget : qAsConst(widgets)) {
        if (widget->objectName().isEmpty() || widget->objectName().startsWith(QLatin1String("qt_")))
            continue;
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
        QVERIFY2(accessible, qPrintable(widget->objectName()));
        if (widget->objectName() == QLatin1String("Panel2"))
            continue; // a plain container, no control
        QVERIFY2(!accessible->text(QAccessible::Name).isEmpty(), qPrintable(widget->objectName()));
    }
    // The window icon is square at each size that a title bar, a taskbar or
    // a window switcher asks for, none stretched from another.
    const QList<QSize> iconSizes = clock.Window->windowIcon().availableSizes();
    for (const int size : {16, 24, 32, 48, 256})
        QVERIFY2(iconSizes.contains(QSize(size, size)), qPrintable(QString::number(size)));
    for (const QSize &size : iconSizes)
        QCOMPARE(size.width(), size.height());
}

void TestMain::stepping_data()
{
    // U: left double-click; D: left double-click while the right button is held;
    // R: right double-click alone; P: right pressed on the figure and released elsewhere.
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("blinds");

    QTest::newRow("one up") << "U"
                            << "100/50";
    QTest::newRow("up then down") << "UD"
                                  << "50/25";
    QTest::newRow("down at level 0 stays") << "D"
                                           << "50/25";
    QTest::newRow("down twice while held") << "UUUDD"
                                           << "100/50";
    QTest::newRow("past the table") << "UUUUUUUUU"
                                    << "3000/1500";
    QTest::newRow("right double-click alone") << "UR"
                                              << "100/50";
    QTest::newRow("right released elsewhere") << "UUPU"
                                              << "400/200";
    QTest::newRow("up after down") << "UUDU"
                                   << "200/100";
}

void TestMain::stepping()
{
    QFETCH(QString, steps);
    QFETCH(QString, blinds);

    TClock clock;
    QWidget *figure = clock.Find("lblBigBlind");
    for (const QChar step : steps) {
        switch (step.toLatin1()) {
        case 'U':
            clock.StepUp();
            break;
        case 'D':
            clock.StepDownHoldingRight();
            break;
        case 'R':
            TClock::DoubleClick(figure, Qt::RightButton);
            break;
        case 'P':
            QTest::mousePress(figure, Qt::RightButton);
            QTest::mouseRelease(clock.Find("grpTimeLeft"), Qt::RightButton);
            break;
        }
    }
    QCOMPARE(clock.Blinds(), blinds);
    QCOMPARE(clock.Window->ClockState(), TClockState::Idle);
    QVERIFY(clock.Sound.Log.isEmpty());
}

void TestMain::twentyStepsUp()
{
    TClock clock;
    for (int i = 0; i < 20; ++i)
        clock.StepUp();
    QCOMPARE(clock.Window->Level(), 20);
    QCOMPARE(clock.Blinds(), QStringLiteral("14000/7000"));
}

void TestMain::startButton_data()
{
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("after");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("counting");
    QTest::addColumn<bool>("waiting");

    QTest::newRow("idle starts") << 0 << 1 << "Pausa" << true << false;
    QTest::newRow("running pauses") << 1 << 2 << "Starta" << false << false;
    QTest::newRow("paused resumes") << 2 << 1 << "Pausa" << true << false;
    QTest::newRow("waiting continues") << 3 << 1 << "Pausa" << true << false;
}

void TestMain::startButton()
{
    QFETCH(int, before);
    QFETCH(int, after);
    QFETCH(QString, caption);
    QFETCH(bool, counting);
    QFETCH(bool, waiting);

    TClock clock;
    if (before == 3)
        clock.RunLevelOut();
    else
        for (int i = 0; i < before; ++i)
            clock.Click("btnStart");
    QCOMPARE(int(clock.Window->ClockState()), before);

    clock.Click("btnStart");
    QCOMPARE(int(clock.Window->ClockState()), after);
    QCOMPARE(clock.Text("btnStart"), caption);
    QCOMPARE(clock.Counting(), counting);
    QCOMPARE(clock.Find<QTimer>("tmWait")->isActive(), waiting);
    QCOMPARE(clock.Waiting(), waiting);
    QCOMPARE(clock.Find("lblTimeLeft")->isVisible(), !waiting);
}

void TestMain::pauseAndResumeKeepTimeLeft()
{
    TClock clock;
    clock.Click("btnStart");
    QCOMPARE(clock.Text("lblTimeLeft"), QStringLiteral("00:15:00"));
    clock.Tick(10);
    clock.Click("btnStart");
    QCOMPARE(clock.Text("lblTimeLeft"), QStringLiteral("00:14:50"));
    QVERIFY(!clock.Counting());

    clock.Click("btnStart");
    QVERIFY(clock.Counting());
    // A resumed countdown's next tick is one whole interval away.
    QVERIFY(clock.Find<QTimer>("tmTimeLeft")->remainingTime() > 900);
    clock.Tick();
    QCOMPARE(clock.Text("lblTimeLeft"), QStringLiteral("00:14:49"));
}

void TestMain::lastTickShowsFullLength()
{
    TClock clock;
    clock.Click("btnStart");
    clock.Tick(FifteenMinutes - 1);
    QCOMPARE(clock.Text("lblTimeLeft"), QStringLiteral("00:00:01"));
    QCOMPARE(clock.Blinds(), QStringLiteral("50/25"));
    QVERIFY(clock.Sound.Log.isEmpty());

    clock.Sound.Snapshot = [&clock] { return clock.Text("lblTimeLeft"); };
    clock.Tick();
    QCOMPARE(clock.Text("lblTimeLeft"), QStringLiteral("00:15:00"));
    QCOMPARE(clock.Window->TimeLeft(), FifteenMinutes);
    // Not even the alert, which comes inside the last tick, sees "00:00:00".
    for (const QString &entry : qAsConst(clock.Sound.Log))
        QVERIFY2(entry.endsWith(QLatin1String("[00:15:00]")), qPrintable(entry));
}

void TestMain::levelEndInOrder()
{
    TClock clock;
    clock.Sound.Snapshot = [&clock] {
        return QStringList{clock.Text("btnStart"), clock.Blinds(), clock.Text("lblTimer"),
                           clock.Find<QTimer>("tmFlash")->isActive() ? QStringLiteral("flashing")
                                                                     : QStringLiteral("still")}
            .join(QLatin1Char(' '));
    };
    clock.RunLevelOut();

    const QString waited = QString::fromUtf8("Väntat på att fortsätta i 00 min 00 sek");
    QCOMPARE(clock.Sound.Log,
             (QStringList{
                 BeepEntry(AlertFirstTone) + QStringLiteral(" [Pausa 100/50 ") + waited + QStringLiteral(" still]"),
                 BeepEntry(AlertSecondTone) + QStringLiteral(" [Pausa 100/50 ") + waited + QStringLiteral(" still]"),
                 FanfareEntry() + QString::fromUtf8(" [Fortsätt 100/50 ") + waited + QStringLiteral(" flashing]")}));
    QCOMPARE(clock.Window->ClockState(), TClockState::Waiting);
    QCOMPARE(clock.Text("btnStart"), QString::fromUtf8("Fortsätt"));
    QVERIFY(clock.Waiting());
    QVERIFY(!clock.Find("lblTimeLeft")->isVisible());
    QVERIFY(!clock.Counting());
    QVERIFY(clock.Find<QTimer>("tmWait")->isActive());
    QCOMPARE(clock.Window->SecondsWaited(), 1);

    // "Fortsätt" runs the new level from its full length.
    clock.Click("btnStart");
    QVERIFY(clock.Counting());
    QVERIFY(!clock.Waiting());
    QCOMPARE(clock.Text("lblTimeLeft"), QStringLiteral("00:15:00"));
    QCOMPARE(clock.Window->SecondsWaited(), 0);
    clock.Tick();
    QCOMPARE(clock.Text("lblTimeLeft"), QStringLiteral("00:14:59"));
    QCOMPARE(clock.Sound.Log.size(), 3);
}

void TestMain::waitingCounterAndAlerts()
{
    TClock clock;
    clock.RunLevelOut();
    clock.Sound.Log.clear();
    QStringList alertsAt;
    clock.Sound.Snapshot = [&clock] { return QString::number(clock.Window->SecondsWaited()); };

    // The first waiting tick ran on entering; these are the seconds after it.
    for (int second = 1; second <= 90; ++second) {
        clock.Window->tmWaitTimer();
        if (second == 1)
            QCOMPARE(clock.Text("lblTimer"), QString::fromUtf8("Väntat på att fortsätta i 00 min 01 sek"));
        if (second == 61)
            QCOMPARE(clock.Text("lblTimer"), QString::fromUtf8("Väntat på att fortsätta i 01 min 01 sek"));
    }
    QCOMPARE(clock.Sound.Log,
             (QStringList{BeepEntry(AlertFirstTone) + QStringLiteral(" [30]"),
                          BeepEntry(AlertSecondTone) + QStringLiteral(" [30]"),
                          BeepEntry(AlertFirstTone) + QStringLiteral(" [60]"),
                          BeepEntry(AlertSecondTone) + QStringLiteral(" [60]"),
                          BeepEntry(AlertFirstTone) + QStringLiteral(" [90]"),
                          BeepEntry(AlertSecondTone) + QStringLiteral(" [90]")}));
}

// The sound output is woken shortly before every alert and let sleep once it
// has sounded; never while the clock is stopped or paused. Each step is
// "<action> [<count>|<seconds>] <awake|asleep>", the output's state after it; every
// sound an alert makes must find the output awake.
void TestMain::outputAwakeAheadOfAlerts_data()
{
    QTest::addColumn<QString>("seconds");
    QTest::addColumn<QStringList>("steps");

    QTest::newRow("level end: awake two seconds ahead, asleep after the fanfare")
        << "05" << QStringList{"start asleep", "tick 2 asleep", "tick awake", "tick awake", "tick asleep"};
    QTest::newRow("waiting: awake two seconds ahead of each alert only")
        << "03"
        << QStringList{"start asleep", "tick awake",     "tick 2 asleep", "wait 27 asleep", "wait awake", "wait awake",
                       "wait asleep",  "wait 27 asleep", "wait awake",    "wait awake",     "wait asleep"};
    QTest::newRow("paused in the last seconds: asleep, awake again when it runs on")
        << "05" << QStringList{"start asleep", "tick 3 awake", "pause asleep", "continue awake", "tick 2 asleep"};
    QTest::newRow("reset in the last seconds: asleep")
        << "05" << QStringList{"start asleep", "tick 3 awake", "reset asleep", "start asleep"};
    QTest::newRow("continued just before a waiting alert: asleep")
        << "03" << QStringList{"start asleep", "tick 3 asleep", "wait 28 awake", "continue asleep", "tick awake"};
    QTest::newRow("a level of one second: awake from its start")
        << "01" << QStringList{"start awake", "tick asleep", "continue awake", "tick asleep"};
    QTest::newRow("a level of two seconds: awake from its start")
        << "02" << QStringList{"start awake", "tick awake", "tick asleep"};
    QTest::newRow("restarting by itself: asleep after the fanfare, awake before the next level end")
        << "05" << QStringList{"start asleep",  "autorestart asleep", "tick 3 awake", "tick 2 asleep",
                               "tick 2 asleep", "tick awake",         "tick awake",   "tick asleep"};
    QTest::newRow("the level length changed in the last seconds: still awake for this level's end")
        << "05" << QStringList{"start asleep", "tick 3 awake", "length 10 awake", "tick awake", "tick asleep"};
}

void TestMain::outputAwakeAheadOfAlerts()
{
    QFETCH(QString, seconds);
    QFETCH(QStringList, steps);

    TClock clock;
    clock.SetLevelLength(QStringLiteral("0"), QStringLiteral("0"), seconds);
    clock.Sound.Log.clear();
    clock.Sound.Snapshot = [&clock] { return clock.Sound.Awake ? QStringLiteral("awake") : QStringLiteral("asleep"); };
    for (const QString &step : steps) {
        const QStringList words = step.split(QLatin1Char(' '));
        const QString action = words.first();
        const bool settings = action == QLatin1String("length") || action == QLatin1String("autorestart");
        const int count = words.size() == 3 && !settings ? words[1].toInt() : 1;
        const QByteArray where = QStringLiteral("at step \"%1\"").arg(step).toUtf8();
        const qsizetype soundsBefore = clock.Sound.Log.size();
        for (int i = 0; i < count; ++i) {
            if (action == QLatin1String("tick"))
                clock.Tick();
            else if (action == QLatin1String("wait"))
                clock.Window->tmWaitTimer();
            else if (action == QLatin1String("reset"))
                clock.Click("btnReset");
            else if (action == QLatin1String("length"))
                clock.SetLevelLength(QStringLiteral("0"), QStringLiteral("0"), words[1]);
            else if (action == QLatin1String("autorestart"))
                clock.Settings([](TfrmSettings &ADialog) {
                    ADialog.findChild<QCheckBox *>(QStringLiteral("chkAutoRestartClock"))->setChecked(true);
                    ADialog.accept();
                });
            else
                clock.Click("btnStart");
        }
        QVERIFY2(clock.Sound.Awake == (words.last() == QLatin1String("awake")), where);
        if (action == QLatin1String("tick") || action == QLatin1String("wait"))
            for (qsizetype i = soundsBefore; i < clock.Sound.Log.size(); ++i)
                QVERIFY2(clock.Sound.Log[i].endsWith(QLatin1String("[awake]")),
                         qPrintable(QString::fromUtf8(where) + QStringLiteral(": ") + clock.Sound.Log[i]));
    }
    // Only changes are sent.
    for (qsizetype i = 1; i < clock.Sound.AwakeLog.size(); ++i)
        QVERIFY(clock.Sound.AwakeLog[i] != clock.Sound.AwakeLog[i - 1]);
}

void TestMain::flash()
{
    TClock clock;
    clock.RunLevelOut();
    auto *flashTimer = clock.Find<QTimer>("tmFlash");
    QVERIFY(flashTimer->isActive());
    QCOMPARE(clock.WindowColor(), ClockGreen);

    QList<QColor> colours;
    for (int i = 0; i < 12; ++i) {
        QVERIFY(flashTimer->isActive());
        clock.Window->tmFlashTimer();
        colours << clock.WindowColor();
        for (const char *button : {"btnStart", "btnSettings", "btnReset"})
            QCOMPARE(clock.Find(button)->palette().color(QPalette::Window), ButtonGreen);
        // Children without a colour of their own show the flash.
        QCOMPARE(clock.Find("lblBigBlind")->palette().color(QPalette::Window), colours.last());
    }
    const QList<QColor> expected{FlashLime, ClockGreen, FlashLime, ClockGreen, FlashLime, ClockGreen,
                                 FlashLime, ClockGreen, FlashLime, ClockGreen, FlashLime, ClockGreen};
    QCOMPARE(colours, expected);
    QVERIFY(!flashTimer->isActive());
    QCOMPARE(clock.Window->FlashStep(), 0);
}

void TestMain::alertDuringFlashLeavesItAlone()
{
    TClock clock;
    clock.RunLevelOut();
    auto *flashTimer = clock.Find<QTimer>("tmFlash");
    for (int i = 0; i < 5; ++i)
        clock.Window->tmFlashTimer();
    const int remaining = flashTimer->remainingTime();
    // Seconds 1 to 30 of waiting: the last of them alerts again.
    for (int i = 0; i < 30; ++i)
        clock.Window->tmWaitTimer();
    QCOMPARE(clock.Sound.Log.count(BeepEntry(AlertFirstTone)), 2);
    QVERIFY(flashTimer->isActive());
    QCOMPARE(clock.Window->FlashStep(), 5);
    QVERIFY(flashTimer->remainingTime() <= remaining);
}

void TestMain::reset_data()
{
    QTest::addColumn<int>("state");
    QTest::newRow("idle") << 0;
    QTest::newRow("running") << 1;
    QTest::newRow("paused") << 2;
    QTest::newRow("waiting") << 3;
}

void TestMain::reset()
{
    QFETCH(int, state);

    TClock clock;
    clock.StepUp();
    clock.StepUp();
    if (state == 3) {
        clock.RunLevelOut();
    } else {
        for (int i = 0; i < state; ++i)
            clock.Click("btnStart");
        clock.Tick(state > 0 ? 5 : 0);
    }
    QCOMPARE(int(clock.Window->ClockState()), state);
    clock.Sound.Log.clear();

    clock.Click("btnReset");
    QCOMPARE(clock.Sound.Log, QStringList{BeepEntry(AlertFirstTone)});
    QCOMPARE(clock.Window->ClockState(), TClockState::Idle);
    QCOMPARE(clock.Blinds(), QStringLiteral("50/25"));
    QCOMPARE(clock.Text("lblTimeLeft"), QStringLiteral("00:15:00"));
    QCOMPARE(clock.Text("btnStart"), QStringLiteral("Starta"));
    QVERIFY(!clock.Waiting());
    QVERIFY(clock.Find("lblTimeLeft")->isVisible());
    QVERIFY(!clock.Counting());
    QVERIFY(!clock.Find<QTimer>("tmWait")->isActive());
    QCOMPARE(clock.Window->SecondsWaited(), 0);

    // A start after a reset counts the first level from its full length.
    clock.Click("btnStart");
    clock.Tick();
    QCOMPARE(clock.Text("lblTimeLeft"), QStringLiteral("00:14:59"));
    QCOMPARE(clock.Blinds(), QStringLiteral("50/25"));
}

void TestMain::resetMidFlashLetsFlashFinish()
{
    TClock clock;
    clock.RunLevelOut();
    for (int i = 0; i < 3; ++i)
        clock.Window->tmFlashTimer();
    clock.Click("btnReset");
    auto *flashTimer = clock.Find<QTimer>("tmFlash");
    QVERIFY(flashTimer->isActive());
    QCOMPARE(clock.Window->FlashStep(), 3);
    for (int i = 3; i < 12; ++i)
        clock.Window->tmFlashTimer();
    QVERIFY(!flashTimer->isActive());
    QCOMPARE(clock.WindowColor(), ClockGreen);
}

void TestMain::continueKeepsLevelChosenByHand()
{
    TClock clock;
    clock.RunLevelOut();
    QCOMPARE(clock.Blinds(), QStringLiteral("100/50"));
    clock.StepUp();
    clock.StepUp();
    clock.StepDownHoldingRight();
    QCOMPARE(clock.Window->ClockState(), TClockState::Waiting);
    clock.Click("btnStart");
    QCOMPARE(clock.Blinds(), QStringLiteral("200/100"));
    clock.Tick(FifteenMinutes);
    QCOMPARE(clock.Blinds(), QStringLiteral("400/200"));
}

void TestMain::clickOnStartIsOneClickOnly()
{
    // A double-click on a button is one click: the second press of a
    // double-click does not pause what the first started.
    TClock clock;
    TClock::DoubleClick(clock.Find("btnStart"), Qt::LeftButton);
    QCOMPARE(clock.Window->ClockState(), TClockState::Running);
    // A release outside the button is no click.
    QWidget *start = clock.Find("btnStart");
    QTest::mousePress(start, Qt::LeftButton);
    QTest::mouseRelease(start, Qt::LeftButton, {}, QPoint(-5, -5));
    QCOMPARE(clock.Window->ClockState(), TClockState::Running);
    // The right button does nothing.
    QTest::mouseClick(start, Qt::RightButton);
    QCOMPARE(clock.Window->ClockState(), TClockState::Running);
}

// The panels that act on a click are push buttons to assistive technology,
// named by their captions as these change, and pressing one acts as a click.
void TestMain::buttonsArePushButtonsToScreenReaders()
{
    TClock clock;
    const auto accessible = [&](const char *AName) { return QAccessible::queryAccessibleInterface(clock.Find(AName)); };
    for (const char *name : {"btnStart", "btnReset", "btnSettings"}) {
        QAccessibleInterface *button = accessible(name);
        QVERIFY2(button != nullptr, name);
        QCOMPARE(button->role(), QAccessible::Button);
        QCOMPARE(button->text(QAccessible::Name), clock.Text(name));
        QVERIFY(button->actionInterface() != nullptr);
        QCOMPARE(button->actionInterface()->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
    }
    // The figures are no buttons.
    QVERIFY(accessible("lblBigBlind")->actionInterface() == nullptr
            || accessible("lblBigBlind")->actionInterface()->actionNames().isEmpty());

    QAccessibleActionInterface *start = accessible("btnStart")->actionInterface();
    start->doAction(QAccessibleActionInterface::pressAction());
    QTRY_COMPARE(clock.Window->ClockState(), TClockState::Running);
    QCOMPARE(accessible("btnStart")->text(QAccessible::Name), QStringLiteral("Pausa"));
    start->doAction(QAccessibleActionInterface::pressAction());
    QTRY_COMPARE(clock.Window->ClockState(), TClockState::Paused);
    clock.StepUp();
    accessible("btnReset")->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QTRY_COMPARE(clock.Window->ClockState(), TClockState::Idle);
    QCOMPARE(clock.Blinds(), QStringLiteral("50/25"));
}

void TestMain::screenReaderPressComesAfterItsAnswer_data()
{
    QTest::addColumn<QString>("button");
    // What stands between the press and the click: nothing, the panel
    // disabled, a modal dialog shown before the press, or one shown after the
    // press and before its click.
    QTest::addColumn<QString>("hindrance");
    QTest::addColumn<bool>("acts");

    for (const char *button : {"btnStart", "btnReset", "btnSettings"}) {
        const QString name = QString::fromLatin1(button);
        QTest::addRow("%s, free", button) << name << QString() << true;
        QTest::addRow("%s, disabled", button) << name << "disabled" << false;
        QTest::addRow("%s, window blocked", button) << name << "blocked" << false;
        QTest::addRow("%s, blocked before the click", button) << name << "blocked later" << false;
    }
}

// A screen reader waits for the answer to its press; the click comes after
// it, so that a click that opens the settings does not hold the answer until
// they close. A panel that takes no mouse clicks takes no press either, and
// says so: it is unavailable and offers no press while it cannot act.
void TestMain::screenReaderPressComesAfterItsAnswer()
{
    QFETCH(QString, button);
    QFETCH(QString, hindrance);
    QFETCH(bool, acts);

    TClock clock;
    clock.StepUp();
    TPanel *panel = clock.Find<TPanel>(qPrintable(button));
    QAccessibleActionInterface *action = QAccessible::queryAccessibleInterface(panel)->actionInterface();
    QVERIFY(action != nullptr);
    QDialog blocker(clock.Window.get());
    blocker.setObjectName(QStringLiteral("blocker"));
    blocker.setWindowModality(Qt::ApplicationModal);
    if (hindrance == QLatin1String("disabled"))
        panel->setEnabled(false);
    if (hindrance == QLatin1String("blocked"))
        blocker.show();
    // What a screen reader is told before it presses: a button that cannot
    // act is unavailable and offers no press.
    const QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(panel);
    const bool canActNow = hindrance.isEmpty() || hindrance == QLatin1String("blocked later");
    QCOMPARE(accessible->state().disabled, !canActNow);
    QCOMPARE(action->actionNames().isEmpty(), !canActNow);
    QSignalSpy clicks(panel, &TPanel::clicked);
    // The settings opened by the click are answered at once, and noted.
    bool opened = false;
    QTimer answer;
    connect(&answer, &QTimer::timeout, qApp, [&opened] {
        if (auto *dialog = qobject_cast<TfrmSettings *>(QApplication::activeModalWidget())) {
            opened = true;
            dialog->reject();
        }
    });
    answer.start(0);

    action->doAction(QAccessibleActionInterface::pressAction());
    // Answered before anything was clicked.
    QCOMPARE(clicks.count(), 0);
    QCOMPARE(clock.Window->ClockState(), TClockState::Idle);
    QCOMPARE(clock.Blinds(), QStringLiteral("100/50"));
    if (hindrance == QLatin1String("blocked later")) {
        blocker.show();
        QVERIFY(accessible->state().disabled);
        QVERIFY(action->actionNames().isEmpty());
    }

    const TClockState after = button == QLatin1String("btnStart") ? TClockState::Running : TClockState::Idle;
    const QString blindsAfter =
        button == QLatin1String("btnReset") ? QStringLiteral("50/25") : QStringLiteral("100/50");
    if (acts) {
        QTRY_COMPARE(clicks.count(), 1);
        QCOMPARE(clock.Window->ClockState(), after);
        QCOMPARE(clock.Blinds(), blindsAfter);
        QCOMPARE(opened, button == QLatin1String("btnSettings"));
    } else {
        // The queued click, had there been one, comes with the next round of
        // the event loop: what one round after the press shows is final.
        bool roundDone = false;
        QTimer::singleShot(0, qApp, [&roundDone] { roundDone = true; });
        QTRY_VERIFY(roundDone);
        QCOMPARE(clicks.count(), 0);
        QCOMPARE(clock.Window->ClockState(), TClockState::Idle);
        QCOMPARE(clock.Blinds(), QStringLiteral("100/50"));
        QVERIFY(!opened);
    }
}

void TestMain::clickIsPressAndReleaseOnOneControl_data()
{
    QTest::addColumn<QString>("rightOn");
    QTest::addColumn<QString>("pressOn");
    QTest::addColumn<QString>("releaseOn");
    // The order of the buttons: R and L go down, r and l up.
    QTest::addColumn<QString>("order");
    // A control that got a left press, with the right held, whose release
    // went to the window while a modal dialog blocked it (a double-click
    // that opens the settings).
    QTest::addColumn<QString>("lostOn");
    QTest::addColumn<bool>("clicked");

    // The window's background: inside the window, on no control.
    const QString background = QStringLiteral("background");
    const QString none;
    QTest::newRow("right held, a click on Starta") << background << "btnStart"
                                                   << "btnStart"
                                                   << "RLlr" << none << true;
    QTest::newRow("right held on Starta, a click on Starta") << "btnStart"
                                                             << "btnStart"
                                                             << "btnStart"
                                                             << "RLlr" << none << true;
    QTest::newRow("right held, slid from Starta onto Nollställ") << background << "btnStart"
                                                                 << "btnReset"
                                                                 << "RLlr" << none << false;
    QTest::newRow("right held on Starta, slid from there onto Nollställ") << "btnStart"
                                                                          << "btnStart"
                                                                          << "btnReset"
                                                                          << "RLlr" << none << false;
    QTest::newRow("right held, slid from the background onto Starta") << background << background << "btnStart"
                                                                      << "RLlr" << none << false;
    QTest::newRow("right held on Nollställ, slid from the figure onto Starta") << "btnReset"
                                                                               << "lblBigBlind"
                                                                               << "btnStart"
                                                                               << "RLlr" << none << false;
    QTest::newRow("no right button, slid from Starta onto Nollställ") << QString() << "btnStart"
                                                                      << "btnReset"
                                                                      << "Ll" << none << false;
    QTest::newRow("right held, a click on Starta, the right up first") << background << "btnStart"
                                                                       << "btnStart"
                                                                       << "RLrl" << none << true;
    QTest::newRow("right held on Starta, slid onto Nollställ, the right up first") << "btnStart"
                                                                                   << "btnStart"
                                                                                   << "btnReset"
                                                                                   << "RLrl" << none << false;
    QTest::newRow("left down first, right pressed on the figure, a click on Starta") << "lblBigBlind"
                                                                                     << "btnStart"
                                                                                     << "btnStart"
                                                                                     << "LRlr" << none << true;
    QTest::newRow("left down first, right pressed on the figure, slid onto Nollställ") << "lblBigBlind"
                                                                                       << "btnStart"
                                                                                       << "btnReset"
                                                                                       << "LRlr" << none << false;
    QTest::newRow("left down first, a click on Starta, the right up first") << background << "btnStart"
                                                                            << "btnStart"
                                                                            << "LRrl" << none << true;
    QTest::newRow("release lost to a blocked window, then a click on Starta") << QString() << "btnStart"
                                                                              << "btnStart"
                                                                              << "Ll"
                                                                              << "lblTimeLeft" << true;
    QTest::newRow("release lost to a blocked window, then a click on Starta with the right held")
        << background << "btnStart"
        << "btnStart"
        << "RLlr"
        << "lblBigBlind" << true;
    QTest::newRow("release lost to a blocked window, then a click on Starta, the right up first")
        << background << "btnStart"
        << "btnStart"
        << "RLrl"
        << "lblTimeLeft" << true;
    QTest::newRow("release lost to a blocked window, then a slide from Starta onto Nollställ")
        << QString() << "btnStart"
        << "btnReset"
        << "Ll"
        << "lblTimeLeft" << false;
}

// With the right button held, the left button's presses go to the control
// under the pointer; a click is still a press and a release on one control,
// in every order of the buttons, and a release that never came is forgotten.
// The events come from the window, as the window system's do.
void TestMain::clickIsPressAndReleaseOnOneControl()
{
    QFETCH(QString, rightOn);
    QFETCH(QString, pressOn);
    QFETCH(QString, releaseOn);
    QFETCH(QString, order);
    QFETCH(QString, lostOn);
    QFETCH(bool, clicked);

    TClock clock;
    QVERIFY(QTest::qWaitForWindowExposed(clock.Window.get()));
    QWindow *window = clock.Window->windowHandle();
    const auto at = [&](const QString &AName) {
        if (AName == QLatin1String("background"))
            return QPoint(4, clock.Window->height() - 4);
        const QWidget *control = clock.Find(AName.toLatin1().constData());
        return control->mapTo(clock.Window.get(), control->rect().center());
    };
    QCOMPARE(clock.Window->childAt(at(QStringLiteral("background"))), nullptr);
    clock.StepUp();
    clock.StepUp();
    const QString blinds = clock.Blinds();

    if (!lostOn.isEmpty()) {
        QTest::mousePress(window, Qt::RightButton, {}, at(QStringLiteral("background")));
        QTest::mousePress(window, Qt::LeftButton, {}, at(lostOn));
        QDialog blocker(clock.Window.get());
        blocker.setWindowModality(Qt::ApplicationModal);
        blocker.show();
        QTest::mouseRelease(window, Qt::LeftButton, {}, at(lostOn));
        QTest::mouseRelease(window, Qt::RightButton, {}, at(lostOn));
        blocker.hide();
        QCOMPARE(clock.Window->ClockState(), TClockState::Idle);
    }
    for (const QChar step : order) {
        switch (step.toLatin1()) {
        case 'R':
            QTest::mousePress(window, Qt::RightButton, {}, at(rightOn));
            break;
        case 'L':
            QTest::mousePress(window, Qt::LeftButton, {}, at(pressOn));
            QTest::mouseMove(window, at(releaseOn));
            break;
        case 'l':
            QTest::mouseRelease(window, Qt::LeftButton, {}, at(releaseOn));
            break;
        case 'r':
            QTest::mouseRelease(window, Qt::RightButton, {}, at(releaseOn));
            break;
        }
    }

    QCOMPARE(clock.Window->ClockState(), clicked ? TClockState::Running : TClockState::Idle);
    QCOMPARE(clock.Blinds(), blinds);
}

void TestMain::rightHeldDoubleClickKeepsItsTime_data()
{
    QTest::addColumn<QString>("rightOn");
    // Qt sends the second press as a double-click when it has timed the
    // presses itself; a Qt that has not sends it as a press.
    QTest::addColumn<bool>("qtMadeIt");
    QTest::addColumn<int>("apartMs");
    // Where the first left press went: the figure, or the small blind's.
    QTest::addColumn<QString>("firstOn");
    QTest::addColumn<bool>("stepsDown");

    const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    const QString background = QStringLiteral("background");
    const QString figure = QStringLiteral("lblBigBlind");
    const QString small = QStringLiteral("lblSmallBlind");
    QTest::newRow("Qt's double-click, right held on the background") << background << true << 100 << figure << true;
    QTest::newRow("Qt's double-click, right held on Starta") << "btnStart" << true << 100 << figure << true;
    QTest::newRow("Qt's double-click, right held on the figure") << figure << true << 100 << figure << true;
    QTest::newRow("two presses, right held on the background") << background << false << 100 << figure << true;
    QTest::newRow("two presses, right held on the figure") << figure << false << 100 << figure << true;
    QTest::newRow("two presses too far apart, right held on the background")
        << background << false << interval + 50 << figure << false;
    QTest::newRow("two presses too far apart, right held on the figure")
        << figure << false << interval + 50 << figure << false;
    // The first click on another control: Qt's double-click on the figure
    // is a press there, as any second click on another control is.
    QTest::newRow("Qt's double-click after a click on the small blind, right held on the background")
        << background << true << 100 << small << false;
    QTest::newRow("Qt's double-click after a click on the small blind, right held on the figure")
        << figure << true << 100 << small << false;
}

// With the right button held, a left double-click on the figure steps down
// once, whether Qt made the double-click or left the two presses as they
// were; the presses reach the figure with the times they had.
void TestMain::rightHeldDoubleClickKeepsItsTime()
{
    QFETCH(QString, rightOn);
    QFETCH(bool, qtMadeIt);
    QFETCH(int, apartMs);
    QFETCH(QString, firstOn);
    QFETCH(bool, stepsDown);

    TClock clock;
    QVERIFY(QTest::qWaitForWindowExposed(clock.Window.get()));
    QWidget *figure = clock.Find("lblBigBlind");
    QWidget *firstControl = clock.Find(qPrintable(firstOn));
    // Qt gives every event to the control where the right button went down.
    QWidget *holder = rightOn == QLatin1String("background") ? clock.Window.get() : clock.Find(qPrintable(rightOn));
    const QPoint holderAt =
        rightOn == QLatin1String("background") ? QPoint(4, clock.Window->height() - 4) : holder->rect().center();
    const QPoint figureAt = figure->mapToGlobal(figure->rect().center());
    const QPoint firstAt = firstControl->mapToGlobal(firstControl->rect().center());
    // As the window system sends them: spontaneous, with their own times.
    quint64 time = 1'000'000;
    Qt::MouseButtons held;
    const auto send = [&](QEvent::Type AType, Qt::MouseButton AButton, const QPoint &AGlobal) {
        if (AType == QEvent::MouseButtonRelease)
            held.setFlag(AButton, false);
        else
            held.setFlag(AButton, true);
        QMouseEvent event(AType, holder->mapFromGlobal(QPointF(AGlobal)), QPointF(AGlobal), AButton, held,
                          Qt::NoModifier, QPointingDevice::primaryPointingDevice());
        event.setTimestamp(time);
        QSpontaneKeyEvent::setSpontaneous(&event);
        qApp->notify(holder, &event);
    };
    clock.StepUp();
    clock.StepUp();
    QList<QPair<QEvent::Type, quint64>> reached;
    TEventRecorder recorder(figure, reached);
    send(QEvent::MouseButtonPress, Qt::RightButton, holder->mapToGlobal(holderAt));
    time += 50;
    const quint64 first = time;
    send(QEvent::MouseButtonPress, Qt::LeftButton, firstAt);
    time += 30;
    send(QEvent::MouseButtonRelease, Qt::LeftButton, firstAt);
    time = first + apartMs;
    send(qtMadeIt ? QEvent::MouseButtonDblClick : QEvent::MouseButtonPress, Qt::LeftButton, figureAt);
    time += 30;
    send(QEvent::MouseButtonRelease, Qt::LeftButton, figureAt);
    time += 50;
    send(QEvent::MouseButtonRelease, Qt::RightButton, holder->mapToGlobal(holderAt));

    QCOMPARE(clock.Blinds(), stepsDown ? QStringLiteral("100/50") : QStringLiteral("200/100"));
    const QEvent::Type second = stepsDown ? QEvent::MouseButtonDblClick : QEvent::MouseButtonPress;
    QList<QPair<QEvent::Type, quint64>> expected;
    if (firstControl == figure)
        expected << qMakePair(QEvent::MouseButtonPress, first) << qMakePair(QEvent::MouseButtonRelease, first + 30);
    expected << qMakePair(second, first + apartMs) << qMakePair(QEvent::MouseButtonRelease, first + apartMs + 30);
    QCOMPARE(reached, expected);
}

void TestMain::doubleClickOnlyOnTheFirstControl_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QPoint>("firstAt");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QPoint>("secondAt");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<bool>("resets");

    // Nollställ's right edge and Inställningar's left edge, 3 px apart: well
    // within Qt's double-click distance.
    QTest::newRow("a click on Nollställ, then one on Inställningar")
        << "btnReset" << QPoint(80, 12) << "btnSettings" << QPoint(0, 12) << true << true;
    QTest::newRow("a double-click on the time display")
        << "lblTimeLeft" << QPoint(200, 60) << "lblTimeLeft" << QPoint(202, 60) << true << false;
}

// Qt makes a double-click of two presses close in time and place wherever
// they went; a double-click counts only on the control that took the first
// click, and anywhere else is a click of its own.
void TestMain::doubleClickOnlyOnTheFirstControl()
{
    QFETCH(QString, first);
    QFETCH(QPoint, firstAt);
    QFETCH(QString, second);
    QFETCH(QPoint, secondAt);
    QFETCH(bool, opens);
    QFETCH(bool, resets);

    TClock clock;
    QVERIFY(QTest::qWaitForWindowExposed(clock.Window.get()));
    clock.StepUp();
    clock.Click("btnStart");
    QWindow *window = clock.Window->windowHandle();
    const auto at = [&](const QString &AName, const QPoint &AAt) {
        return clock.Find(qPrintable(AName))->mapTo(clock.Window.get(), AAt);
    };
    // Made after the clock's own filter, so told before it: what Qt made.
    bool qtDoubleClicked = false;
    struct TDoubleClickSeen : QObject
    {
        bool &Seen;
        explicit TDoubleClickSeen(bool &ASeen) : Seen(ASeen) {}
        bool eventFilter(QObject *, QEvent *AEvent) override
        {
            Seen = Seen || AEvent->type() == QEvent::MouseButtonDblClick;
            return false;
        }
    } seen(qtDoubleClicked);
    qApp->installEventFilter(&seen);

    // Through the window system's way in, with the times a mouse gives.
    const int start = QTest::lastMouseTimestamp + QTest::mouseDoubleClickInterval;
    const auto send = [&](const QPoint &APoint, QEvent::Type AType, int ATime) {
        const QPoint global = clock.Window->mapToGlobal(APoint);
        qt_handleMouseEvent(window, APoint, global, AType == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                            Qt::LeftButton, AType, Qt::NoModifier, ATime);
    };
    send(at(first, firstAt), QEvent::MouseButtonPress, start);
    send(at(first, firstAt), QEvent::MouseButtonRelease, start + 30);
    bool opened = false;
    QTimer::singleShot(0, qApp, [&opened] {
        if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
            opened = true;
            dialog->reject();
        }
    });
    send(at(second, secondAt), QEvent::MouseButtonPress, start + 100);
    send(at(second, secondAt), QEvent::MouseButtonRelease, start + 130);
    QCoreApplication::processEvents();
    QTest::lastMouseTimestamp = start + 130 + QTest::mouseDoubleClickInterval;
    qApp->removeEventFilter(&seen);

    QVERIFY2(qtDoubleClicked, "Qt made no double-click of the two presses: the test shows nothing");
    QCOMPARE(opened, opens);
    QCOMPARE(clock.Blinds(), resets ? QStringLiteral("50/25") : QStringLiteral("100/50"));
    QCOMPARE(clock.Window->ClockState(), resets ? TClockState::Idle : TClockState::Running);
}

void TestMain::longBlockMakesNoBurst()
{
    // A short interval stands for the real one: the countdown ticks every
    // 50 ms while a handler holds the thread for 3.5 intervals.
    constexpr int intervalMs = 50;
    constexpr int ticksAfterBlock = 5;
    TRecordingSound sound;
    TfrmMain window(sound);
    auto *countdown = window.findChild<QTimer *>(QStringLiteral("tmTimeLeft"));
    countdown->setInterval(intervalMs);

    QElapsedTimer clock;
    QList<qint64> ticks;
    qint64 blockEnded = 0;
    QObject::connect(countdown, &QTimer::timeout, &window, [&] { ticks << clock.elapsed(); });
    clock.start();
    window.btnStartClick();
    QTRY_VERIFY_WITH_TIMEOUT(ticks.size() >= 2, 5000);
    QTimer::singleShot(0, &window, [&] {
        QThread::msleep(7 * intervalMs / 2);
        blockEnded = clock.elapsed();
    });
    const auto afterBlock = [&] {
        QList<qint64> after;
        for (const qint64 at : qAsConst(ticks))
            if (blockEnded > 0 && at >= blockEnded)
                after << at - blockEnded;
        return after;
    };
    QTRY_VERIFY_WITH_TIMEOUT(afterBlock().size() >= ticksAfterBlock, 5000);

    const QList<qint64> after = afterBlock();
    QStringList seen;
    for (const qint64 at : after)
        seen << QString::number(at);
    const QString report = QStringLiteral("ticks at ms after the block: ") + seen.join(QLatin1Char(' '));
    // The three ticks that fell due during the block are not made up: the
    // tick that is overdue comes once, and the next ones keep their interval,
    // so five ticks take about four intervals. A burst would deliver the
    // missed ticks back to back and reach the fifth about three intervals early.
    QVERIFY2(after[ticksAfterBlock - 1] >= (ticksAfterBlock - 2) * intervalMs, qPrintable(report));
    // Each tick took exactly one second off, and only ticks did.
    QCOMPARE(window.TimeLeft(), window.LevelTime() - TDuration(ticks.size()));
}

void TestMain::whatOpensSettings_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("waiting");
    QTest::addColumn<bool>("opens");

    QTest::newRow("settings button") << "click btnSettings" << false << true;
    QTest::newRow("settings button while waiting") << "click btnSettings" << true << true;
    QTest::newRow("double-click on time display") << "double-click lblTimeLeft" << false << true;
    QTest::newRow("double-click on waiting panel") << "double-click pnMsg" << true << false;
    QTest::newRow("double-click on waiting counter") << "double-click lblTimer" << true << false;
    QTest::newRow("single click on time display") << "click lblTimeLeft" << false << false;
}

void TestMain::whatOpensSettings()
{
    QFETCH(QString, action);
    QFETCH(bool, waiting);
    QFETCH(bool, opens);

    TClock clock;
    if (waiting)
        clock.RunLevelOut();
    bool opened = false;
    QTimer::singleShot(0, qApp, [&opened] {
        if (QWidget *dialog = QApplication::activeModalWidget()) {
            opened = true;
            qobject_cast<QDialog *>(dialog)->reject();
        }
    });
    const QStringList words = action.split(QLatin1Char(' '));
    QWidget *target = clock.Find(qPrintable(words[1]));
    if (words[0] == QLatin1String("click"))
        QTest::mouseClick(target, Qt::LeftButton);
    else
        TClock::DoubleClick(target, Qt::LeftButton);
    QCoreApplication::processEvents();
    QCOMPARE(opened, opens);
    QCOMPARE(clock.Window->ClockState(), waiting ? TClockState::Waiting : TClockState::Idle);
}

void TestMain::settingsWhileIdle()
{
    TClock clock;
    clock.SetLevelLength(QStringLiteral("00"), QStringLiteral("20"), QStringLiteral("00"));
    QCOMPARE(clock.Window->LevelTime(), 20 * 60);
    QCOMPARE(clock.Text("lblTimeLeft"), QStringLiteral("00:20:00"));
    QCOMPARE(clock.Window->ClockState(), TClockState::Idle);
    clock.Click("btnStart");
    clock.Tick();
    QCOMPARE(clock.Text("lblTimeLeft"), QStringLiteral("00:19:59"));
}

void TestMain::settingsWhileRunning()
{
    TClock clock;
    clock.Click("btnStart");
    clock.Tick(5 * 60);
    QCOMPARE(clock.Text("lblTimeLeft"), QStringLiteral("00:10:00"));

    clock.SetLevelLength(QStringLiteral("00"), QStringLiteral("20"), QStringLiteral("00"));
    QCOMPARE(clock.Text("lblTimeLeft"), QStringLiteral("00:20:00"));
    QCOMPARE(clock.Window->ClockState(), TClockState::Running);
    QVERIFY(clock.Counting());
    clock.Tick();
    QCOMPARE(clock.Text("lblTimeLeft"), QStringLiteral("00:09:59"));

    // The level after this one is 20 minutes long.
    clock.Tick(10 * 60 - 1);
    QCOMPARE(clock.Window->ClockState(), TClockState::Waiting);
    clock.Click("btnStart");
    clock.Tick();
    QCOMPARE(clock.Text("lblTimeLeft"), QStringLiteral("00:19:59"));
}

void TestMain::settingsWhileWaiting()
{
    TClock clock;
    clock.RunLevelOut();
    clock.SetLevelLength(QStringLiteral("00"), QStringLiteral("05"), QStringLiteral("00"));
    QCOMPARE(clock.Window->ClockState(), TClockState::Waiting);
    QVERIFY(clock.Waiting());
    QVERIFY(clock.Find<QTimer>("tmWait")->isActive());

    clock.Click("btnStart");
    QCOMPARE(clock.Text("lblTimeLeft"), QStringLiteral("00:05:00"));
    // This level was loaded with its length at the raise; the new one applies after it.
    clock.Tick();
    QCOMPARE(clock.Text("lblTimeLeft"), QStringLiteral("00:14:59"));
    clock.Tick(FifteenMinutes - 1);
    clock.Click("btnStart");
    clock.Tick();
    QCOMPARE(clock.Text("lblTimeLeft"), QStringLiteral("00:04:59"));
}

void TestMain::newListShowsFromNextLevelChange()
{
    TClock clock;
    for (int i = 0; i < 3; ++i)
        clock.StepUp();
    QCOMPARE(clock.Blinds(), QStringLiteral("400/200"));
    clock.Settings([](TfrmSettings &ADialog) {
        TypeInto(ADialog, "edBlindLevels", QStringLiteral("10,20,30,40,50"));
        TypeInto(ADialog, "edBlindRaise", QStringLiteral("5"));
        QTest::keyClick(Field(ADialog, "edBlindRaise"), Qt::Key_Return);
    });
    QCOMPARE(clock.Window->BlindRaise(), 5);
    QCOMPARE(IntList(BlindLevels.begin(), BlindLevels.end()), (IntList{10, 20, 30, 40, 50}));
    QCOMPARE(clock.Blinds(), QStringLiteral("400/200"));
    QCOMPARE(clock.Window->Level(), 3);
    QCOMPARE(clock.Text("lblTimeLeft"), QStringLiteral("00:15:00"));

    clock.StepUp();
    QCOMPARE(clock.Blinds(), QStringLiteral("50/25"));
    clock.StepUp();
    QCOMPARE(clock.Blinds(), QStringLiteral("55/27"));
}

void TestMain::settingsNotAcceptedChangeNothing()
{
    TClock clock;
    clock.Click("btnStart");
    clock.Tick(3);
    clock.Settings([](TfrmSettings &ADialog) {
        TypeInto(ADialog, "edMin", QStringLiteral("01"));
        TypeInto(ADialog, "edBlindLevels", QStringLiteral("1,2"));
        TypeInto(ADialog, "edBlindRaise", QStringLiteral("9"));
        ADialog.findChild<QCheckBox *>(QStringLiteral("chkAutoRestartClock"))->setChecked(true);
        QTest::mouseClick(ADialog.findChild<QWidget *>(QStringLiteral("btnCancel")), Qt::LeftButton);
    });
    QCOMPARE(clock.Window->LevelTime(), FifteenMinutes);
    QCOMPARE(clock.Window->BlindRaise(), 1000);
    QVERIFY(!clock.Window->AutoRestart());
    QCOMPARE(IntList(BlindLevels.begin(), BlindLevels.end()), (IntList{50, 100, 200, 400, 600, 800, 1000, 1400, 2000}));
    QCOMPARE(clock.Text("lblTimeLeft"), QStringLiteral("00:14:57"));
    QCOMPARE(clock.Window->ClockState(), TClockState::Running);
}

void TestMain::autoRestart()
{
    TClock clock;
    clock.RunLevelOut();
    clock.Settings([](TfrmSettings &ADialog) {
        ADialog.findChild<QCheckBox *>(QStringLiteral("chkAutoRestartClock"))->setChecked(true);
        ADialog.accept();
    });
    QVERIFY(clock.Window->AutoRestart());
    // Turning it on does not end the wait under way.
    QCOMPARE(clock.Window->ClockState(), TClockState::Waiting);
    QVERIFY(clock.Waiting());

    clock.Click("btnStart");
    clock.Sound.Log.clear();
    clock.Tick(FifteenMinutes);
    QCOMPARE(clock.Sound.Log, (QStringList{BeepEntry(AlertFirstTone), BeepEntry(AlertSecondTone), FanfareEntry()}));
    QCOMPARE(clock.Blinds(), QStringLiteral("200/100"));
    QCOMPARE(clock.Window->ClockState(), TClockState::Running);
    QCOMPARE(clock.Text("btnStart"), QStringLiteral("Pausa"));
    QVERIFY(!clock.Waiting());
    QVERIFY(clock.Find("lblTimeLeft")->isVisible());
    QCOMPARE(clock.Text("lblTimeLeft"), QStringLiteral("00:15:00"));
    QVERIFY(clock.Counting());
    QVERIFY(!clock.Find<QTimer>("tmWait")->isActive());
    QVERIFY(clock.Find<QTimer>("tmFlash")->isActive());
    clock.Tick();
    QCOMPARE(clock.Text("lblTimeLeft"), QStringLiteral("00:14:59"));
}

// A platform can offer the X11 interface with no X server behind it (the
// offscreen one, which these tests run on, does): the filter that closes the
// clock window over an open dialog is still made, and takes nothing.
void TestMain::closeFilterWithoutXConnection()
{
    TClock clock;
    const std::unique_ptr<QAbstractNativeEventFilter> filter = MakeModalCloseFilter(clock.Window.get());
    if (!filter)
        QSKIP("this platform closes over a dialog without a filter");
    qintptr result = 0;
    QVERIFY(!filter->nativeEventFilter(QByteArrayLiteral("xcb_generic_event_t"), nullptr, &result));
}

QTEST_MAIN(TestMain)
#include "tst_Main.moc"
