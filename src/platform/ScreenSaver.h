#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

// Asks the desktop not to blank the screen while the clock needs to be seen,
// through the freedesktop ScreenSaver service on the D-Bus session bus. Where
// there is no session bus or no such service, nothing happens but one line in
// the log. At most one request is held at a time, and it is released when it
// is no longer wanted or the inhibitor goes.
class TScreenSaverInhibitor : public QObject
{
    Q_OBJECT

public:
    explicit TScreenSaverInhibitor(const QString &AApplication,
                                   const QDBusConnection &ABus = QDBusConnection::sessionBus(),
                                   QObject *AParent = nullptr);
    ~TScreenSaverInhibitor() override;
    Q_DISABLE_COPY_MOVE(TScreenSaverInhibitor)

    bool Held() const { return FCookie != 0; }
    // Whether a request is on its way and not answered yet.
    bool Asking() const { return FPending; }

public slots:
    void SetInhibited(bool AValue);

private:
    void Request();
    void Release(bool AWait);
    void WarnOnce(const QString &AWhy);

    QDBusConnection FBus;
    QString FApplication;
    bool FWanted = false;
    bool FPending = false;
    uint FCookie = 0;
    bool FWarned = false;
};
