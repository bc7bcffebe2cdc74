#include "ui/LeftFollowsPointer.h"

#include <QApplication>
#include <QMouseEvent>
#include <QStyleHints>
#include <QWidget>

TLeftFollowsPointer::TLeftFollowsPointer(QWidget *AWindow) : QObject(AWindow), FWindow(AWindow) {}

bool TLeftFollowsPointer::eventFilter(QObject *AWatched, QEvent *AEvent)
{
    const QEvent::Type type = AEvent->type();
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
    if (!mouse->buttons().testFlag(Qt::RightButton))
        return false;

    const QPoint global = mouse->globalPosition().toPoint();
    QWidget *underPointer = FWindow->childAt(FWindow->mapFromGlobal(global));
    if (underPointer == nullptr)
        underPointer = FWindow;
    FLeftDownOn = underPointer;
    if (underPointer == receiver)
        return false;
    // Double-clicks are made here from the presses, once.
    if (type == QEvent::MouseButtonDblClick)
        return true;

    QEvent::Type deliver = type;
    const QStyleHints *hints = QGuiApplication::styleHints();
    const bool second = FPressedOn == underPointer && FPressedSince.isValid()
        && FPressedSince.elapsed() < hints->mouseDoubleClickInterval()
        && (global - FPressedAt).manhattanLength() <= hints->mouseDoubleClickDistance();
    if (second) {
        deliver = QEvent::MouseButtonDblClick;
        FPressedOn = nullptr;
    } else {
        FPressedOn = underPointer;
        FPressedAt = global;
        FPressedSince.start();
    }
    Deliver(underPointer, deliver, *mouse);
    return true;
}

void TLeftFollowsPointer::Deliver(QWidget *ATarget, QEvent::Type AType, const QMouseEvent &AMouse)
{
    QMouseEvent redirected(AType, ATarget->mapFromGlobal(AMouse.globalPosition()), AMouse.scenePosition(),
                           AMouse.globalPosition(), AMouse.button(), AMouse.buttons(), AMouse.modifiers(),
                           AMouse.pointingDevice());
    QCoreApplication::sendEvent(ATarget, &redirected);
}
