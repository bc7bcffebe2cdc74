// SPDX-FileCopyrightText: 2026 Blindvakten developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QFile>
#include <QString>
#include <QStringList>

// The arguments that start dbus-daemon as a session bus of the test's own,
// whose configuration is written to AConfig: it starts on demand only the
// services in AServiceFolder, or none if that is empty. `dbus-daemon
// --session` reads the standard folders, /usr/share/dbus-1/services among
// them whatever $XDG_DATA_DIRS says, so what happens to be installed (a
// desktop portal, say) would decide what a test meets. It listens where the
// arguments that follow (--address, --print-address) say.
inline QStringList PrivateBusArguments(const QString &AConfig, const QString &AServiceFolder = QString())
{
    QFile file(AConfig);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    const QString services =
        AServiceFolder.isEmpty() ? QString() : QStringLiteral("<servicedir>%1</servicedir>").arg(AServiceFolder);
    file.write(
        QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                       " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                       "<busconfig><type>session</type><keep_umask/><listen>unix:tmpdir=/tmp</listen>"
                       "<auth>EXTERNAL</auth>%1<policy context=\"default\"><allow send_destination=\"*\" "
                       "eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n")
            .arg(services)
            .toUtf8());
    return {QStringLiteral("--config-file=") + AConfig, QStringLiteral("--nofork"), QStringLiteral("--nopidfile")};
}
