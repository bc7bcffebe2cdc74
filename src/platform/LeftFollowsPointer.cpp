/*
 * Sends left-button presses and releases made while the right button is held to the widget under
 * the pointer, since Qt keeps delivering mouse events to the widget that took the first press
 * until all buttons are up. A redirected event is consumed and a copy is delivered in its place;
 * others pass through untouched. The last redirected press is remembered, so that a second one can
 * be delivered as a double-click.
 */
#include "platform/LeftFollowsPointer.h"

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
        || mouse->button() != Qt::LeftButton || !mouse->buttons().testFlag(Qt::RightButton))
        return false;
    const QPoint global = mouse->globalPosition().toPoint();
    // Null over the window's bare background or outside it; the window itself then stands in.
    QWidget *underPointer = FWindow->childAt(FWindow->mapFromGlobal(global));
    if (underPointer == nullptr)
        underPointer = FWindow;
    if (underPointer == receiver)
        return false;
    // Double-clicks are made here from the presses, once.
    if (type == QEvent::MouseButtonDblClick)
        return true;

    QEvent::Type deliver = type;
    if (type == QEvent::MouseButtonPress) {
        const QStyleHints *hints = QGuiApplication::styleHints();
        // With limits of 400 ms and 10 pixels, a press 250 ms later, 3 right and 2 down (length
        // 5), counts as second.
        const bool second = FPressedOn == underPointer && FPressedSince.isValid()
            && FPressedSince.elapsed() < hints->mouseDoubleClickInterval()
            && (global - FPressedAt).manhattanLength() <= hints->mouseDoubleClickDistance();
        if (second) {
            deliver = QEvent::MouseButtonDblClick;
            // Forgotten, so that a third quick press starts a new pair.
            FPressedOn = nullptr;
        } else {
            FPressedOn = underPointer;
            FPressedAt = global;
            FPressedSince.start();
        }
    }
    QMouseEvent redirected(deliver, underPointer->mapFromGlobal(mouse->globalPosition()), mouse->scenePosition(),
                           mouse->globalPosition(), mouse->button(), mouse->buttons(), mouse->modifiers(),
                           mouse->pointingDevice());
    QCoreApplication::sendEvent(underPointer, &redirected);
    return true;
}
