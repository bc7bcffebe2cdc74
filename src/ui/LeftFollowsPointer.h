// SPDX-FileCopyrightText: 2026 Blindvakten developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QEvent>
#include <QObject>
#include <QPoint>
#include <QPointer>

class QMouseEvent;
class QWidget;

// Qt gives every mouse event to the widget where the first button went down
// until all buttons are up again, so a right button held down on one control
// would take every left click and double-click elsewhere with it. Installed
// on the application, this sends the left button's presses, releases and
// double-clicks in AWindow to the control under the pointer while the right
// button is held, and each release to the control that got its press.
// Whether Qt makes a double-click of such presses depends on how it times
// them; two presses on one control within the double-click time and
// distance are a double-click here either way.
// Qt times a double-click from the last press wherever it went, in any of
// the program's windows; a double-click counts only on the control that took
// the first press, and anywhere else is the press it was.
class TLeftFollowsPointer : public QObject
{
    Q_OBJECT

public:
    explicit TLeftFollowsPointer(QWidget *AWindow);
    Q_DISABLE_COPY_MOVE(TLeftFollowsPointer)

protected:
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override;

private:
    static void Deliver(QWidget *ATarget, QEvent::Type AType, const QMouseEvent &AMouse);
    // A press or double-click on AReceiver that the right button does not
    // steer: whether it was taken here.
    bool OnlyOnFirstControl(QWidget *AReceiver, QEvent::Type AType, const QMouseEvent &AMouse);

    QWidget *FWindow;
    // The control that the window system's last left press reached first
    // (a control that ignores a press hands it on to its parent), and the
    // time and place that tell that press from the next.
    QPointer<QWidget> FFirstReached;
    quint64 FFirstTime = 0;
    QPoint FFirstAt;
    // The control that got the left button's press while the right was held:
    // the release belongs to it.
    QPointer<QWidget> FLeftDownOn;
    // The last press that was no double-click, for the one that may make it one.
    QPointer<QWidget> FPressedOn;
    QPoint FPressedAt;
    quint64 FPressedTime = 0;
};
