// SPDX-FileCopyrightText: 2026 Blindvakten developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "Settings.h"

#include <QApplication>
#include <QLineEdit>
#include <QTimer>
#include <QtTest>

#include <functional>

// Acts on the settings dialog while it runs modally: AAction runs as soon as
// the dialog's own event loop does, and must close the dialog.
inline void WhenDialogOpens(std::function<void(TfrmSettings &)> AAction)
{
    QTimer::singleShot(0, qApp, [AAction] {
        auto *dialog = qobject_cast<TfrmSettings *>(QApplication::activeModalWidget());
        if (dialog == nullptr)
            qFatal("the settings dialog is not open");
        AAction(*dialog);
        // A dialog left open would hang the test: close it as not accepted.
        if (dialog->isVisible()) {
            qWarning("the dialog was left open");
            dialog->reject();
        }
    });
}

inline QLineEdit *Field(TfrmSettings &ADialog, const char *AName)
{
    auto *field = ADialog.findChild<QLineEdit *>(QString::fromLatin1(AName));
    if (field == nullptr)
        qFatal("no field %s", AName);
    return field;
}

// Replaces a field's text as a user does: select everything, delete, type.
// In a time field a "_" in AText leaves that position empty.
inline void TypeInto(TfrmSettings &ADialog, const char *AName, const QString &AText)
{
    QLineEdit *field = Field(ADialog, AName);
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Delete);
    field->setCursorPosition(0);
    for (const QChar c : AText) {
        if (c == QLatin1Char('_') && !field->inputMask().isEmpty())
            QTest::keyClick(field, Qt::Key_Right);
        else
            QTest::keyClicks(field, QString(c));
    }
}

// Fills the three time fields and accepts with Enter in the seconds field.
inline void SetLengthAndAccept(TfrmSettings &ADialog, const QString &AHours, const QString &AMinutes,
                               const QString &ASeconds)
{
    TypeInto(ADialog, "edHour", AHours);
    TypeInto(ADialog, "edMin", AMinutes);
    TypeInto(ADialog, "edSec", ASeconds);
    QTest::keyClick(Field(ADialog, "edSec"), Qt::Key_Return);
}

// The same for a level length, typed as the dialog shows it: two digits each.
inline void SetLengthAndAccept(TfrmSettings &ADialog, TDuration ALength)
{
    const TTimeParts parts = DecodeTime(ALength);
    const auto twoDigits = [](int AValue) { return QStringLiteral("%1").arg(AValue, 2, 10, QLatin1Char('0')); };
    SetLengthAndAccept(ADialog, twoDigits(parts.Hours), twoDigits(parts.Minutes), twoDigits(parts.Seconds));
}
