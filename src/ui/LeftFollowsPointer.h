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
    void Forget();

    QWidget *FWindow;
    // The control that got the left button's press while the right was held:
    // the release belongs to it.
    QPointer<QWidget> FLeftDownOn;
    // The last press that was no double-click, for the one that may make it one.
    QPointer<QWidget> FPressedOn;
    QPoint FPressedAt;
    quint64 FPressedTime = 0;
};
