// SPDX-FileCopyrightText: 2026 Blindvakten developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Main.h"
#include "Settings.h"
#include "platform/Language.h"
#include "platform/ModalClose.h"
#include "platform/RunningMark.h"
#include "platform/ScreenAwake.h"
#include "platform/SoundService.h"
#include "ui/FirstPicture.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QLocale>
#include <QTranslator>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // Known to the installer from the start until the program ends.
    const std::unique_ptr<TRunningMark> running = MarkRunning();
    QApplication::setApplicationName(QStringLiteral("Blindvakten"));
    QApplication::setApplicationVersion(QStringLiteral(BLINDVAKTEN_VERSION));
    // Lets the desktop match the window to its menu entry.
    QGuiApplication::setDesktopFileName(QStringLiteral("se.blindvakten.Blindvakten"));
    QTranslator qtTexts;
    const std::unique_ptr<TSoundService> sound = MakeSoundService();
    // The clock window comes first: it is the main window, and it is complete
    // before the settings dialog exists.
    TfrmMain mainWindow(*sound);
    frmMain = &mainWindow;
    TfrmSettings settingsDialog(&mainWindow);
    frmSettings = &settingsDialog;
    // Made once the window is up, after the clock window, whose surface may be
    // what keeps the screen on, and gone before it; until then, what the
    // clock asked for is kept.
    std::unique_ptr<TScreenAwake> screenAwake;
    bool screenAwakeWanted = false;
    QObject::connect(&mainWindow, &TfrmMain::KeepScreenAwake, &mainWindow, [&](bool AValue) {
        screenAwakeWanted = AValue;
        if (screenAwake)
            screenAwake->SetInhibited(AValue);
    });
    const std::unique_ptr<QAbstractNativeEventFilter> closeFilter = MakeModalCloseFilter(&mainWindow);
    if (closeFilter)
        app.installNativeEventFilter(closeFilter.get());

    mainWindow.show();
    // What the first picture does not need waits until the clock window has
    // shown it: Qt's own texts (an edit field's context menu, in the settings
    // dialog, which the person opens later) in the user's language, the
    // screen request (the session bus on Linux), and the sound output (the
    // audio server on Linux, the audio driver on Windows).
    new TAfterFirstPicture(&mainWindow, [&] {
        if (LoadQtTranslations(qtTexts, QLocale()))
            QApplication::installTranslator(&qtTexts);
        screenAwake = MakeScreenAwake(QApplication::applicationName(), &mainWindow);
        if (screenAwakeWanted)
            screenAwake->SetInhibited(true);
        sound->Prepare();
    });
    const int exitCode = QApplication::exec();
    frmSettings = nullptr;
    frmMain = nullptr;
    return exitCode;
}
