// SPDX-FileCopyrightText: 2026 Blindvakten developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QLabel>

// A panel that shows a centred caption and reports the mouse. With a bevel and
// a colour of its own it is the program's button: it takes no keyboard focus
// and answers a left click only. Without one it is a plain figure or display
// that lets its parent's colour show through.
class TPanel : public QLabel
{
    Q_OBJECT

public:
    explicit TPanel(QWidget *AParent = nullptr);
    Q_DISABLE_COPY_MOVE(TPanel)

    // Turns the panel into a button: raised bevel, its own background colour.
    void SetButtonLook(const QColor &AColor);
    bool IsButton() const { return FButton; }

signals:
    void clicked();
    void mousePressed(Qt::MouseButton AButton);
    void mouseReleased(Qt::MouseButton AButton);
    // A double-click of the left button; AHeld is every button down at that moment.
    void doubleClicked(Qt::MouseButtons AHeld);

protected:
    void mousePressEvent(QMouseEvent *AEvent) override;
    void mouseReleaseEvent(QMouseEvent *AEvent) override;
    void mouseDoubleClickEvent(QMouseEvent *AEvent) override;

private:
    bool FButton = false;
    // The left button went down on this panel and is not up yet.
    bool FLeftDown = false;
    // The release that ends a double-click is not a second click.
    bool FDoubleClicking = false;
};
