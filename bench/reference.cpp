// SPDX-FileCopyrightText: 2026 Blindvakten developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// The floor the clock's footprint is measured against: a bare Qt window with
// one large label that changes once a second, and nothing else.
#include <QApplication>
#include <QLabel>
#include <QTimer>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QLabel label;
    label.setWindowTitle(QStringLiteral("Reference"));
    label.resize(489, 414);
    QFont font(QStringLiteral("Arial"));
    font.setBold(true);
    font.setPixelSize(107);
    label.setFont(font);
    label.setAlignment(Qt::AlignCenter);
    int left = 15 * 60;
    const auto show = [&label, &left] {
        label.setText(QStringLiteral("%1:%2:%3")
                          .arg(left / 3600, 2, 10, QLatin1Char('0'))
                          .arg(left / 60 % 60, 2, 10, QLatin1Char('0'))
                          .arg(left % 60, 2, 10, QLatin1Char('0')));
    };
    show();
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, &label, [&] {
        left = left > 0 ? left - 1 : 15 * 60;
        show();
    });
    tick.start(1000);
    label.show();
    return QApplication::exec();
}
