// SPDX-FileCopyrightText: 2026 Blindvakten developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/TPanel.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QMouseEvent>

namespace {

// Whether a click on APanel is one it acts on: not while it is disabled, nor
// while a modal dialog keeps input from its window, as Qt keeps the mouse.
bool TakesClicks(const TPanel *APanel)
{
    if (!APanel->isEnabled())
        return false;
    const QWidget *modal = QApplication::activeModalWidget();
    if (modal == nullptr)
        return true;
    const QWidget *own = APanel->window();
    if (own == modal)
        return true;
    if (modal->windowModality() == Qt::ApplicationModal)
        return false;
    // A window-modal dialog blocks the windows it stands on, and no other.
    for (const QWidget *under = modal->parentWidget(); under != nullptr; under = under->parentWidget())
        if (under->window() == own)
            return false;
    return true;
}

// To assistive technology a panel that acts on a click is a push button,
// named by its caption, that a screen reader can press.
class TPanelButtonAccessible : public QAccessibleWidget
{
public:
    explicit TPanelButtonAccessible(TPanel *APanel) : QAccessibleWidget(APanel, QAccessible::Button) {}

    QString text(QAccessible::Text AText) const override
    {
        const QString own = QAccessibleWidget::text(AText);
        if (AText == QAccessible::Name && own.isEmpty())
            return Panel()->text();
        return own;
    }
    // A panel that cannot act now (disabled, or its window blocked by a
    // dialog) offers no press and is unavailable: a screen reader's press on
    // it is answered as failed, as a press on a missing action is.
    QStringList actionNames() const override
    {
        return TakesClicks(Panel()) ? QStringList{pressAction()} : QStringList();
    }
    QAccessible::State state() const override
    {
        QAccessible::State value = QAccessibleWidget::state();
        if (!TakesClicks(Panel()))
            value.disabled = true;
        return value;
    }
    void doAction(const QString &AAction) override
    {
        TPanel *panel = Panel();
        if (AAction != pressAction() || !TakesClicks(panel))
            return;
        // The click comes after the screen reader has its answer, as Qt's own
        // buttons do it: a click may open the settings and run their event
        // loop until they close, and the press would not return till then.
        // A dialog opened meanwhile blocks it as it blocks the mouse.
        QMetaObject::invokeMethod(
            panel,
            [panel] {
                if (TakesClicks(panel))
                    emit panel->clicked();
            },
            Qt::QueuedConnection);
    }

private:
    TPanel *Panel() const { return static_cast<TPanel *>(widget()); }
};

QAccessibleInterface *PanelButtonAccessible(const QString &, QObject *AObject)
{
    auto *panel = qobject_cast<TPanel *>(AObject);
    if (panel != nullptr && panel->IsButton())
        return new TPanelButtonAccessible(panel);
    return nullptr;
}

} // namespace

TPanel::TPanel(QWidget *AParent) : QLabel(AParent)
{
    setAlignment(Qt::AlignCenter);
    setFocusPolicy(Qt::NoFocus);
}

void TPanel::SetButtonLook(const QColor &AColor)
{
    static const bool accessibleAsButtons = [] {
        QAccessible::installFactory(PanelButtonAccessible);
        return true;
    }();
    Q_UNUSED(accessibleAsButtons);
    FButton = true;
    // Qt made the panel's interface as a label's when its caption was first
    // set; it is made anew, as a button's, when next asked for.
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(QAccessible::queryAccessibleInterface(this)));
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, AColor);
    setPalette(pal);
    setAutoFillBackground(true);
}

void TPanel::mousePressEvent(QMouseEvent *AEvent)
{
    // A press starts a click of its own, also when the release of the last
    // one went elsewhere (to the settings that a double-click here opened).
    if (AEvent->button() == Qt::LeftButton) {
        FLeftDown = true;
        FDoubleClicking = false;
    }
    emit mousePressed(AEvent->button());
    AEvent->accept();
}

void TPanel::mouseReleaseEvent(QMouseEvent *AEvent)
{
    emit mouseReleased(AEvent->button());
    if (AEvent->button() == Qt::LeftButton) {
        // A click is a press and a release both on this panel.
        if (FLeftDown && !FDoubleClicking && rect().contains(AEvent->position().toPoint()))
            emit clicked();
        FLeftDown = false;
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
