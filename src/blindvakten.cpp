#include "Main.h"
#include "Settings.h"
#include "platform/Language.h"
#include "platform/ModalClose.h"
#include "platform/RunningMark.h"
#include "platform/ScreenAwake.h"
#include "platform/SoundService.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QLocale>
#include <QTimer>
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
    // Qt's own texts (an edit field's context menu) in the user's language.
    QTranslator qtTexts;
    if (LoadQtTranslations(qtTexts, QLocale()))
        QApplication::installTranslator(&qtTexts);

    const std::unique_ptr<TSoundService> sound = MakeSoundService();
    // The clock window comes first: it is the main window, and it is complete
    // before the settings dialog exists.
    TfrmMain mainWindow(*sound);
    TfrmSettings settingsDialog(&mainWindow);
    frmSettings = &settingsDialog;
    // Made after the clock window, whose surface may be what keeps the screen
    // on, and gone before it.
    const std::unique_ptr<TScreenAwake> screenAwake = MakeScreenAwake(QApplication::applicationName(), &mainWindow);
    QObject::connect(&mainWindow, &TfrmMain::KeepScreenAwake, screenAwake.get(), &TScreenAwake::SetInhibited);
    const std::unique_ptr<QAbstractNativeEventFilter> closeFilter = MakeModalCloseFilter(&mainWindow);
    if (closeFilter)
        app.installNativeEventFilter(closeFilter.get());

    mainWindow.show();
    // The audio server is reached once the window is up, not before.
    QTimer::singleShot(0, &mainWindow, [&sound] { sound->Prepare(); });
    const int exitCode = QApplication::exec();
    frmSettings = nullptr;
    return exitCode;
}
