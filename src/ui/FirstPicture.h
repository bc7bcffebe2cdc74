// SPDX-FileCopyrightText: 2026 Blindvakten developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>

#include <functional>

class QEvent;
class QTimer;
class QWidget;

// Runs a piece of work once, after a window's first picture: queued behind
// the window's first paint, so that the picture is on the screen before the
// work starts. A zero timer would not wait for it: Windows sends WM_PAINT
// only when no posted message is left, so the work would come before the
// picture there. A window that is not painted within WaitMs (started
// minimised, or on a screen that shows it nowhere) gets the work then.
// Owned by the window; gone with it, and the work with it if not yet done.
class TAfterFirstPicture : public QObject
{
    Q_OBJECT

public:
    TAfterFirstPicture(QWidget *AWindow, std::function<void()> AWork);
    Q_DISABLE_COPY_MOVE(TAfterFirstPicture)

    static constexpr int WaitMs = 2000;

    // Whether the work has run.
    bool Done() const { return FDone; }

public slots:
    // The window was not painted in time: the work runs now.
    void tmFirstPictureTimer();

protected:
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override;

private:
    // Stops waiting for the paint and the timer alike.
    void StopWaiting();
    void Run();

    QWidget *FWindow;
    std::function<void()> FWork;
    QTimer *FFirstPictureTimer;
    bool FDone = false;
};
