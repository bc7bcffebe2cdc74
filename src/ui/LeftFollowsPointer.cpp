// SPDX-FileCopyrightText: 2026 Blindvakten developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/LeftFollowsPointer.h"

#include <QApplication>
#include <QMouseEvent>
#include <QStyleHints>
#include <QWidget>

TLeftFollowsPointer::TLeftFollowsPointer(QWidget *AWindow) : QObject(AWindow), FWindow(AWindow) {}

bool TLeftFollowsPointer::OnlyOnFirstControl(QWidget *AReceiver, QEvent::Type AType, const QMouseEvent &AMouse)
{
    const QPoint global = AMouse.globalPosition().toPoint();
    // The same press handed on to a parent: it was judged where it came first.
    if (AMouse.timestamp() == FFirstTime && global == FFirstAt)
        return false;
    const bool elsewhere = AType == QEvent::MouseButtonDblClick && FFirstReached != AReceiver;
    FFirstReached = AReceiver;
    FFirstTime = AMouse.timestamp();
    FFirstAt = global;
    if (!elsewhere)
        return false;
    Deliver(AReceiver, QEvent::MouseButtonPress, AMouse);
    return true;
}

bool TLeftFollowsPointer::eventFilter(QObject *AWatched, QEvent *AEvent)
{
    const QEvent::Type type = AEvent->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::MouseButtonDblClick)
        return false;
    auto *receiver = qobject_cast<QWidget *>(AWatched);
    const auto *mouse = static_cast<QMouseEvent *>(AEvent);
    // Only what the window system sends: not what this sends on.
    if (receiver == nullptr || !AEvent->spontaneous() || mouse->button() != Qt::LeftButton)
        return false;
    if (receiver->window() != FWindow) {
        if (type == QEvent::MouseButtonRelease)
            return false;
        // A press elsewhere starts a click of its own.
        FLeftDownOn = nullptr;
        FPressedOn = nullptr;
        return OnlyOnFirstControl(receiver, type, *mouse);
    }

    // A click is a press and a release on one control: the release goes to
    // the control that got the press, wherever the pointer is now, also when
    // the right button went up first. A release whose press this did not see
    // (the left went down before the right) is Qt's to deliver, to the
    // control that got that press.
    if (type == QEvent::MouseButtonRelease) {
        if (FLeftDownOn.isNull())
            return false;
        QWidget *target = FLeftDownOn;
        FLeftDownOn = nullptr;
        if (target == receiver)
            return false;
        Deliver(target, QEvent::MouseButtonRelease, *mouse);
        return true;
    }

    // Every press starts a click of its own.
    FLeftDownOn = nullptr;
    if (!mouse->buttons().testFlag(Qt::RightButton)) {
        FPressedOn = nullptr;
        return OnlyOnFirstControl(receiver, type, *mouse);
    }
    const QPoint global = mouse->globalPosition().toPoint();
    QWidget *underPointer = FWindow->childAt(FWindow->mapFromGlobal(global));
    if (underPointer == nullptr)
        underPointer = FWindow;
    FLeftDownOn = underPointer;
    // What the right button steers is judged here, not by where Qt sent it.
    FFirstReached = underPointer;
    FFirstTime = mouse->timestamp();
    FFirstAt = global;

    // Qt sends a double-click in place of the second press when it has timed
    // the presses itself; when it has not, the two presses come as they are,
    // and are timed here by the same rule from their own timestamps. Either
    // way, only on the control that took the first press.
    bool second = false;
    if (FPressedOn == underPointer) {
        const QStyleHints *hints = QGuiApplication::styleHints();
        second = type == QEvent::MouseButtonDblClick
            || (mouse->timestamp() - FPressedTime < quint64(hints->mouseDoubleClickInterval())
                && (global - FPressedAt).manhattanLength() <= hints->mouseDoubleClickDistance());
    }
    if (second) {
        FPressedOn = nullptr;
    } else {
        FPressedOn = underPointer;
        FPressedAt = global;
        FPressedTime = mouse->timestamp();
    }
    const QEvent::Type deliver = second ? QEvent::MouseButtonDblClick : QEvent::MouseButtonPress;
    if (underPointer == receiver && deliver == type)
        return false;
    Deliver(underPointer, deliver, *mouse);
    return true;
}

void TLeftFollowsPointer::Deliver(QWidget *ATarget, QEvent::Type AType, const QMouseEvent &AMouse)
{
    QMouseEvent redirected(AType, ATarget->mapFromGlobal(AMouse.globalPosition()), AMouse.scenePosition(),
                           AMouse.globalPosition(), AMouse.button(), AMouse.buttons(), AMouse.modifiers(),
                           AMouse.pointingDevice());
    // With the time it happened at: whatever times presses against each
    // other (Qt's double-click, a control's own) needs it, and 0 is no time.
    redirected.setTimestamp(AMouse.timestamp());
    QCoreApplication::sendEvent(ATarget, &redirected);
}
