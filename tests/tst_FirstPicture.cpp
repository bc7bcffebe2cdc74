// SPDX-FileCopyrightText: 2026 Blindvakten developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Main.h"
#include "RecordingSound.h"
#include "ui/FirstPicture.h"

#include <QSet>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

// Notes every widget that has been painted, in every window.
class TPaintLog : public QObject
{
public:
    TPaintLog() { qApp->installEventFilter(this); }
    ~TPaintLog() override { qApp->removeEventFilter(this); }
    Q_DISABLE_COPY_MOVE(TPaintLog)

    QSet<const QObject *> Painted;

protected:
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override
    {
        if (AEvent->type() == QEvent::Paint)
            Painted.insert(AWatched);
        return false;
    }
};

// The clock window and its parts that were still unpainted when the work ran.
struct TWorkLog
{
    int Runs = 0;
    bool WindowPainted = false;
    QStringList Unpainted;
};

// The work, for a clock window: notes when it ran and what had been painted by then.
std::function<void()> LoggedWork(const TfrmMain &AWindow, const TPaintLog &APaints, TWorkLog &ALog)
{
    return [&AWindow, &APaints, &ALog] {
        ++ALog.Runs;
        ALog.WindowPainted = APaints.Painted.contains(&AWindow);
        for (const QWidget *control : AWindow.findChildren<QWidget *>())
            if (control->isVisible() && !APaints.Painted.contains(control))
                ALog.Unpainted << control->objectName();
    };
}

// Every event queued so far, and every one that they queue in turn, timers
// of no delay among them; waits for nothing that the window system sends.
void HandlePostedEvents()
{
    for (int i = 0; i < 10; ++i)
        QCoreApplication::sendPostedEvents();
}

} // namespace

class TFirstPictureTest : public QObject
{
    Q_OBJECT

private slots:
    void workRunsOnceAfterTheWholeFirstPicture_data();
    void workRunsOnceAfterTheWholeFirstPicture();
    void unpaintedWindowGetsTheWorkWhenTheWaitEnds();
    void windowGoneBeforeTheWorkTakesItAlong();
};

void TFirstPictureTest::workRunsOnceAfterTheWholeFirstPicture_data()
{
    QTest::addColumn<QString>("afterwards");
    QTest::newRow("painted again") << QStringLiteral("repaint");
    QTest::newRow("hidden and shown again") << QStringLiteral("show again");
    QTest::newRow("the wait ends too") << QStringLiteral("wait over");
}

void TFirstPictureTest::workRunsOnceAfterTheWholeFirstPicture()
{
    QFETCH(QString, afterwards);
    TRecordingSound sound;
    TfrmMain window(sound);
    TPaintLog paints;
    TWorkLog log;
    auto *afterPicture = new TAfterFirstPicture(&window, LoggedWork(window, paints, log));

    // Before the window is shown: queued events and zero timers bring no work.
    HandlePostedEvents();
    QCOMPARE(log.Runs, 0);

    window.show();
    // A zero timer started beside show() comes before the first paint, here
    // as on Windows: the work waits longer than that.
    bool zeroTimerRan = false;
    bool paintedBeforeZeroTimer = false;
    QTimer::singleShot(0, &window, [&] {
        zeroTimerRan = true;
        paintedBeforeZeroTimer = paints.Painted.contains(&window);
    });
    QTRY_VERIFY_WITH_TIMEOUT(afterPicture->Done(), 5000);
    QVERIFY(zeroTimerRan);
    QVERIFY2(!paintedBeforeZeroTimer, "the window was painted before a zero timer: this test tells nothing here");
    QCOMPARE(log.Runs, 1);
    // Not in place of the paint: after it, with every visible control painted.
    QVERIFY(log.WindowPainted);
    QCOMPARE(log.Unpainted, QStringList());
    QVERIFY(!window.findChild<QTimer *>(QStringLiteral("tmFirstPicture"))->isActive());

    paints.Painted.clear();
    if (afterwards == QLatin1String("repaint")) {
        window.repaint();
        QVERIFY(paints.Painted.contains(&window));
    } else if (afterwards == QLatin1String("show again")) {
        window.hide();
        window.show();
        QTRY_VERIFY_WITH_TIMEOUT(paints.Painted.contains(&window), 5000);
    } else {
        afterPicture->tmFirstPictureTimer();
    }
    HandlePostedEvents();
    QCOMPARE(log.Runs, 1);
}

void TFirstPictureTest::unpaintedWindowGetsTheWorkWhenTheWaitEnds()
{
    TRecordingSound sound;
    TfrmMain window(sound);
    TPaintLog paints;
    TWorkLog log;
    auto *afterPicture = new TAfterFirstPicture(&window, LoggedWork(window, paints, log));
    const auto *timer = window.findChild<QTimer *>(QStringLiteral("tmFirstPicture"));
    QVERIFY(timer != nullptr);
    QVERIFY(timer->isActive());
    QVERIFY(timer->isSingleShot());
    QCOMPARE(timer->interval(), TAfterFirstPicture::WaitMs);

    // A window never shown is never painted.
    HandlePostedEvents();
    QCOMPARE(log.Runs, 0);
    afterPicture->tmFirstPictureTimer();
    QCOMPARE(log.Runs, 1);
    QVERIFY(!log.WindowPainted);
    QVERIFY(!timer->isActive());

    // Its first picture, later, brings no second run.
    window.show();
    QTRY_VERIFY_WITH_TIMEOUT(paints.Painted.contains(&window), 5000);
    HandlePostedEvents();
    QCOMPARE(log.Runs, 1);
}

void TFirstPictureTest::windowGoneBeforeTheWorkTakesItAlong()
{
    TRecordingSound sound;
    TPaintLog paints;
    TWorkLog log;
    auto window = std::make_unique<TfrmMain>(sound);
    const QPointer<TAfterFirstPicture> afterPicture =
        new TAfterFirstPicture(window.get(), LoggedWork(*window, paints, log));
    window.reset();
    QVERIFY(afterPicture.isNull());
    HandlePostedEvents();
    QCOMPARE(log.Runs, 0);
}

QTEST_MAIN(TFirstPictureTest)
#include "tst_FirstPicture.moc"
