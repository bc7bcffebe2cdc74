#pragma once

#include <QObject>
#include <QString>

#include <memory>

// Keeps the display from blanking while the clock needs to be seen. Each
// platform asks its own system; asking never holds the clock.
class TScreenAwake : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

public slots:
    virtual void SetInhibited(bool AValue) = 0;
};

// The platform's way, for the application named.
std::unique_ptr<TScreenAwake> MakeScreenAwake(const QString &AApplication);
