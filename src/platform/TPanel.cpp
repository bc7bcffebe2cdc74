#include "platform/TPanel.h"

#include <QMouseEvent>

TPanel::TPanel(QWidget *AParent) : QLabel(AParent)
{
    setAlignment(Qt::AlignCenter);
    setFocusPolicy(Qt::NoFocus);
}

void TPanel::SetButtonLook(const QColor &AColor)
{
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, AColor);
    setPalette(pal);
    setAutoFillBackground(true);
}

void TPanel::mousePressEvent(QMouseEvent *AEvent)
{
    emit mousePressed(AEvent->button());
    AEvent->accept();
}

void TPanel::mouseReleaseEvent(QMouseEvent *AEvent)
{
    emit mouseReleased(AEvent->button());
    if (AEvent->button() == Qt::LeftButton) {
        if (!FDoubleClicking && rect().contains(AEvent->position().toPoint()))
            emit clicked();
        FDoubleClicking = false;
    }
    AEvent->accept();
}

void TPanel::mouseDoubleClickEvent(QMouseEvent *AEvent)
{
    // Qt delivers the second press of a double-click as this event; it is a
    // press all the same for anyone who follows the buttons.
    emit mousePressed(AEvent->button());
    if (AEvent->button() == Qt::LeftButton) {
        FDoubleClicking = true;
        emit doubleClicked(AEvent->buttons());
    }
    AEvent->accept();
}
