#include "ui/LeftFollowsPointer.h"

#include <QApplication>
#include <QMouseEvent>
#include <QStyleHints>
#include <QWidget>

TLeftFollowsPointer::TLeftFollowsPointer(QWidget *AWindow) : QObject(AWindow), FWindow(AWindow) {}

void TLeftFollowsPointer::Forget()
{
    FLeftDownOn = nullptr;
    FPressedOn = nullptr;
}

bool TLeftFollowsPointer::eventFilter(QObject *AWatched, QEvent *AEvent)
{
    const QEvent::Type type = AEvent->type();
    // A release that never comes here: a dialog blocks the window before it
    // (a double-click that opens the settings), or the pointer left the
    // window and the button went up elsewhere. Expecting it still would send
    // the next click's release to the wrong control.
    if (AWatched == FWindow
        && (type == QEvent::WindowBlocked
            || (type == QEvent::Leave && !QGuiApplication::mouseButtons().testFlag(Qt::LeftButton)))) {
        Forget();
        return false;
    }
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::MouseButtonDblClick)
        return false;
    auto *receiver = qobject_cast<QWidget *>(AWatched);
    const auto *mouse = static_cast<QMouseEvent *>(AEvent);
    // Only what the window system sends: not what this sends on.
    if (receiver == nullptr || receiver->window() != FWindow || !AEvent->spontaneous()
        || mouse->button() != Qt::LeftButton)
        return false;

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
        return false;
    }
    const QPoint global = mouse->globalPosition().toPoint();
    QWidget *underPointer = FWindow->childAt(FWindow->mapFromGlobal(global));
    if (underPointer == nullptr)
        underPointer = FWindow;
    FLeftDownOn = underPointer;

    // Qt sends a double-click in place of the second press when it has timed
    // the presses itself; when it has not, the two presses come as they are,
    // and are timed here by the same rule from their own timestamps.
    bool second = type == QEvent::MouseButtonDblClick;
    if (!second) {
        const QStyleHints *hints = QGuiApplication::styleHints();
        second = FPressedOn == underPointer
            && mouse->timestamp() - FPressedTime < quint64(hints->mouseDoubleClickInterval())
            && (global - FPressedAt).manhattanLength() <= hints->mouseDoubleClickDistance();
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
