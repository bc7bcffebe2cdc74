// SPDX-FileCopyrightText: 2026 Blindvakten developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/FirstPicture.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <utility>

TAfterFirstPicture::TAfterFirstPicture(QWidget *AWindow, std::function<void()> AWork)
    : QObject(AWindow), FWindow(AWindow), FWork(std::move(AWork)), FFirstPictureTimer(new QTimer(this))
{
    FFirstPictureTimer->setObjectName(QStringLiteral("tmFirstPicture"));
    FFirstPictureTimer->setSingleShot(true);
    FFirstPictureTimer->setInterval(WaitMs);
    connect(FFirstPictureTimer, &QTimer::timeout, this, &TAfterFirstPicture::tmFirstPictureTimer);
    FWindow->installEventFilter(this);
    FFirstPictureTimer->start();
}

bool TAfterFirstPicture::eventFilter(QObject *AWatched, QEvent *AEvent)
{
    // The window paints its own part first, then its controls, and hands the
    // whole picture to the screen before the event loop turns again: work
    // queued now comes after the picture.
    if (AWatched == FWindow && AEvent->type() == QEvent::Paint) {
        StopWaiting();
        QMetaObject::invokeMethod(this, &TAfterFirstPicture::Run, Qt::QueuedConnection);
    }
    return false;
}

void TAfterFirstPicture::tmFirstPictureTimer()
{
    StopWaiting();
    Run();
}

void TAfterFirstPicture::StopWaiting()
{
    FWindow->removeEventFilter(this);
    FFirstPictureTimer->stop();
}

void TAfterFirstPicture::Run()
{
    if (FDone)
        return;
    FDone = true;
    FWork();
}
