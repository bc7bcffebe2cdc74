// SPDX-FileCopyrightText: 2026 Blindvakten developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QWidget;

// Keeps the display from blanking while the clock needs to be seen. Each
// platform asks its own system; asking never holds the clock.
class TScreenAwake : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // What keeps the screen on now, named for the log ("the X server
    // (MIT-SCREEN-SAVER)"); empty while nothing of this one's does.
    virtual QString Holder() const { return QString(); }

public slots:
    virtual void SetInhibited(bool AValue) = 0;
};

// The platform's way, for the application named and its clock window (the
// window that is to be seen).
std::unique_ptr<TScreenAwake> MakeScreenAwake(const QString &AApplication, QWidget *AWindow);
