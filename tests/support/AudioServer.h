// SPDX-FileCopyrightText: 2026 Blindvakten developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// A sound server of a test's own, PulseAudio or PipeWire with its pulse
// server, with two null sinks ("first", the default, and "second") and the
// faults a desktop's sound meets: an output removed, the default switched, the
// server stopped, killed or started late. Every process it starts dies with
// the test, also when the test is killed outright.

#include "AudioAnalysis.h"
#include "ChildProcess.h"
#include "PrivateBus.h"
#include "SoundTiming.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <csignal>
#include <functional>
#include <memory>

// Runs a short client command (pactl) and gives its output; empty on failure.
inline QString RunClient(const QString &AProgram, const QStringList &AArguments, bool *AOk = nullptr)
{
    QProcess process;
    DiesWithUs(process);
    process.start(AProgram, AArguments);
    const bool ok =
        process.waitForFinished(5000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (!ok && process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(1000);
    }
    if (AOk != nullptr)
        *AOk = ok;
    return ok ? QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed() : QString();
}

class TTestAudioServer
{
public:
    enum class TKind { PulseAudio, PipeWire };

    TTestAudioServer(TKind AKind, const QString &AFolder) : FKind(AKind), FFolder(AFolder)
    {
        QDir().mkpath(Path(QStringLiteral("xdg")));
        QFile::setPermissions(Path(QStringLiteral("xdg")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QFile clientConfig(Path(QStringLiteral("client.conf")));
        if (clientConfig.open(QIODevice::WriteOnly))
            clientConfig.write("autospawn = no\n");
    }
    ~TTestAudioServer() { Stop(); }
    Q_DISABLE_COPY_MOVE(TTestAudioServer)

    static QString Name(TKind AKind)
    {
        return AKind == TKind::PulseAudio ? QStringLiteral("PulseAudio") : QStringLiteral("PipeWire");
    }

    // The programs each kind needs; empty when all are installed.
    static QStringList Missing(TKind AKind)
    {
        QStringList programs{QStringLiteral("pactl"), QStringLiteral("parec")};
        if (AKind == TKind::PulseAudio)
            programs << QStringLiteral("pulseaudio");
        else
            programs << QStringLiteral("pipewire") << QStringLiteral("wireplumber") << QStringLiteral("pipewire-pulse")
                     << QStringLiteral("dbus-daemon");
        QStringList missing;
        for (const QString &program : programs)
            if (QStandardPaths::findExecutable(program).isEmpty())
                missing << program;
        return missing;
    }

    // Points this process (and so the clients it starts) at the server, which
    // need not run yet: libpulse reads these when it connects.
    void UseFromHere() const
    {
        qputenv("PULSE_SERVER", ("unix:" + Socket()).toLocal8Bit());
        qputenv("PULSE_COOKIE", Path(QStringLiteral("cookie")).toLocal8Bit());
        qputenv("PULSE_CLIENTCONFIG", Path(QStringLiteral("client.conf")).toLocal8Bit());
        qputenv("XDG_RUNTIME_DIR", Path(QStringLiteral("xdg")).toLocal8Bit());
        qputenv("PIPEWIRE_RUNTIME_DIR", Path(QStringLiteral("xdg")).toLocal8Bit());
        qputenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + Path(QStringLiteral("bus"))).toLocal8Bit());
    }

    QString Socket() const
    {
        return FKind == TKind::PulseAudio ? Path(QStringLiteral("native")) : Path(QStringLiteral("xdg/pulse/native"));
    }

    // Starts the server with its two sinks, "first" the default. Call
    // UseFromHere first.
    bool Start(QString &AError)
    {
        if (FKind == TKind::PipeWire && !StartPipeWireBase(AError))
            return false;
        if (!StartPulseServer(AError))
            return false;
        return AddSinks(AError);
    }

    // The process that speaks the pulse protocol.
    qint64 ServerPid() const { return FPulse ? FPulse->processId() : 0; }
    void Pause() const { ::kill(pid_t(ServerPid()), SIGSTOP); }
    void Continue() const { ::kill(pid_t(ServerPid()), SIGCONT); }

    // Kills the pulse server outright, as a crash would.
    void Kill()
    {
        if (!FPulse)
            return;
        ::kill(pid_t(FPulse->processId()), SIGCONT);
        FPulse->kill();
        FPulse->waitForFinished(5000);
        FPulse.reset();
        FSinkModules.clear();
    }

    // A new server on the same socket, with the same two sinks.
    bool Restart(QString &AError)
    {
        Kill();
        if (FKind == TKind::PulseAudio)
            QFile::remove(Socket());
        return StartPulseServer(AError) && AddSinks(AError);
    }

    bool Answers() const
    {
        bool ok = false;
        RunClient(QStringLiteral("pactl"), {QStringLiteral("info")}, &ok);
        return ok;
    }

    QString DefaultSink() const { return RunClient(QStringLiteral("pactl"), {QStringLiteral("get-default-sink")}); }

    // Asked again until it holds: PipeWire's session manager may come up
    // after its pulse server answers, and only then follows the choice.
    bool SetDefaultSink(const QString &ASink) const
    {
        return WaitUntil(
            [&] {
                RunClient(QStringLiteral("pactl"), {QStringLiteral("set-default-sink"), ASink});
                return DefaultSink() == ASink;
            },
            10000);
    }

    // Takes an output away, as pulling out a projector's cable does.
    bool RemoveSink(const QString &ASink)
    {
        bool ok = false;
        RunClient(QStringLiteral("pactl"), {QStringLiteral("unload-module"), FSinkModules.value(ASink)}, &ok);
        FSinkModules.remove(ASink);
        return ok && WaitUntil([&] { return !Sinks().contains(ASink) && DefaultSink() != ASink; }, 5000);
    }

    QStringList Sinks() const
    {
        QStringList names;
        const QString listing = RunClient(QStringLiteral("pactl"),
                                          {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sinks")});
        for (const QString &line : listing.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            names << line.section(QLatin1Char('\t'), 1, 1);
        return names;
    }

    void Stop()
    {
        for (std::unique_ptr<QProcess> *process : {&FPulse, &FWirePlumber, &FPipeWire, &FBus}) {
            if (!*process)
                continue;
            ::kill(pid_t((*process)->processId()), SIGCONT);
            (*process)->terminate();
            if (!(*process)->waitForFinished(3000)) {
                (*process)->kill();
                (*process)->waitForFinished(3000);
            }
            process->reset();
        }
        FSinkModules.clear();
    }

private:
    QString Path(const QString &AName) const { return QDir(FFolder).filePath(AName); }

    std::unique_ptr<QProcess> Launch(const QString &AProgram, const QStringList &AArguments, const QString &ALog)
    {
        auto process = std::make_unique<QProcess>();
        DiesWithUs(*process);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        // Nothing from the real home: state and configuration stay in our folder.
        env.insert(QStringLiteral("HOME"), FFolder);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), Path(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_STATE_HOME"), Path(QStringLiteral("state")));
        if (FKind == TKind::PulseAudio) {
            env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), Path(QStringLiteral("runtime")));
            env.insert(QStringLiteral("PULSE_STATE_PATH"), Path(QStringLiteral("state")));
        }
        process->setProcessEnvironment(env);
        process->setStandardOutputFile(Path(ALog), QIODevice::Append);
        process->setStandardErrorFile(Path(ALog), QIODevice::Append);
        process->start(AProgram, AArguments);
        if (!process->waitForStarted(5000))
            return nullptr;
        return process;
    }

    bool StartPipeWireBase(QString &AError)
    {
        const QString bus = Path(QStringLiteral("bus"));
        // WirePlumber would start a desktop's permission store, were one installed.
        FBus = Launch(QStringLiteral("dbus-daemon"),
                      PrivateBusArguments(Path(QStringLiteral("bus.conf")))
                          + QStringList{QStringLiteral("--address=unix:path=") + bus},
                      QStringLiteral("dbus.log"));
        if (!FBus || !WaitUntil([&] { return QFileInfo::exists(bus); }, 10000)) {
            AError = QStringLiteral("the session bus did not start");
            return false;
        }
        // Its clients give up at once when it is not there yet.
        FPipeWire = Launch(QStringLiteral("pipewire"), {}, QStringLiteral("pipewire.log"));
        if (!FPipeWire
            || !WaitUntil([&] { return QFileInfo::exists(Path(QStringLiteral("xdg/pipewire-0"))); }, 10000)) {
            AError = QStringLiteral("pipewire did not start");
            return false;
        }
        FWirePlumber = Launch(QStringLiteral("wireplumber"), {}, QStringLiteral("wireplumber.log"));
        if (!FWirePlumber) {
            AError = QStringLiteral("wireplumber did not start");
            return false;
        }
        return true;
    }

    bool StartPulseServer(QString &AError)
    {
        if (FKind == TKind::PulseAudio) {
            // Its own folders, nothing from $HOME, anonymous access on a
            // socket in our folder.
            FPulse = Launch(
                QStringLiteral("pulseaudio"),
                {QStringLiteral("--daemonize=no"), QStringLiteral("--use-pid-file=no"), QStringLiteral("-n"),
                 QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--disallow-exit"),
                 QStringLiteral("--log-level=error"),
                 QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 auth-cookie-enabled=0 socket=")
                     + Socket()},
                QStringLiteral("pulseaudio.log"));
        } else {
            FPulse = Launch(QStringLiteral("pipewire-pulse"), {}, QStringLiteral("pipewire-pulse.log"));
        }
        if (!FPulse || !WaitUntil([&] { return Answers(); }, 10000)) {
            AError = Name(FKind) + QStringLiteral(": the pulse server did not answer");
            return false;
        }
        return true;
    }

    bool AddSinks(QString &AError)
    {
        for (const QString &sink : {QStringLiteral("first"), QStringLiteral("second")}) {
            QStringList arguments{QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                                  QStringLiteral("sink_name=") + sink, QStringLiteral("rate=48000"),
                                  QStringLiteral("channels=2")};
            // Without rewinds the monitor records every sample of a sound's start.
            if (FKind == TKind::PulseAudio)
                arguments << QStringLiteral("norewinds=1");
            bool ok = false;
            const QString module = RunClient(QStringLiteral("pactl"), arguments, &ok);
            if (!ok) {
                AError = QStringLiteral("could not add the sink ") + sink;
                return false;
            }
            FSinkModules.insert(sink, module);
        }
        if (!WaitUntil([&] { return Sinks().contains(QStringLiteral("second")); }, 10000)
            || !SetDefaultSink(QStringLiteral("first"))) {
            AError = QStringLiteral("the sinks did not come up: sinks %1, default '%2'")
                         .arg(Sinks().join(QLatin1Char(' ')), DefaultSink());
            return false;
        }
        return true;
    }

public:
    // An output as the server makes it by default (PulseAudio's own "Dummy
    // Output" is one), made the default output. On PulseAudio it buffers
    // deeply: the server reports a sound played only once the sink has taken
    // all of it in, up to 2 s later, unless a recorder asks it for less.
    bool AddPlainSink(const QString &ASink, QString &AError)
    {
        bool ok = false;
        const QString module = RunClient(
            QStringLiteral("pactl"),
            {QStringLiteral("load-module"), QStringLiteral("module-null-sink"), QStringLiteral("sink_name=") + ASink},
            &ok);
        if (!ok || !WaitUntil([&] { return Sinks().contains(ASink); }, 10000) || !SetDefaultSink(ASink)) {
            AError = QStringLiteral("could not add the sink ") + ASink;
            return false;
        }
        FSinkModules.insert(ASink, module);
        return true;
    }

    // An output that suspends after a second of silence, as PulseAudio and
    // WirePlumber suspend an HDMI sink or a Bluetooth speaker after 5 s,
    // made the default output.
    bool AddSleepySink(const QString &ASink, QString &AError)
    {
        QStringList arguments{QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                              QStringLiteral("sink_name=") + ASink, QStringLiteral("rate=48000"),
                              QStringLiteral("channels=2")};
        if (FKind == TKind::PipeWire)
            arguments << QStringLiteral("sink_properties=session.suspend-timeout-seconds=1");
        bool ok = false;
        const QString module = RunClient(QStringLiteral("pactl"), arguments, &ok);
        if (ok && FKind == TKind::PulseAudio)
            RunClient(
                QStringLiteral("pactl"),
                {QStringLiteral("load-module"), QStringLiteral("module-suspend-on-idle"), QStringLiteral("timeout=1")},
                &ok);
        if (!ok || !WaitUntil([&] { return Sinks().contains(ASink); }, 10000) || !SetDefaultSink(ASink)) {
            AError = QStringLiteral("could not add the sleepy sink ") + ASink;
            return false;
        }
        FSinkModules.insert(ASink, module);
        return true;
    }

    // What the server says a sink is doing: "RUNNING", "IDLE" or "SUSPENDED".
    QString SinkState(const QString &ASink) const
    {
        const QString listing = RunClient(QStringLiteral("pactl"),
                                          {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sinks")});
        for (const QString &line : listing.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QStringList fields = line.split(QLatin1Char('\t'));
            if (fields.value(1) == ASink)
                return fields.value(fields.size() - 1);
        }
        return QString();
    }

    // How many streams of this name play on the server now.
    int Streams(const QString &AMediaName) const
    {
        const QString listing =
            RunClient(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("sink-inputs")});
        return int(listing.count(QStringLiteral("media.name = \"%1\"").arg(AMediaName)));
    }

private:
    TKind FKind;
    QString FFolder;
    std::unique_ptr<QProcess> FBus;
    std::unique_ptr<QProcess> FPipeWire;
    std::unique_ptr<QProcess> FWirePlumber;
    std::unique_ptr<QProcess> FPulse;
    QMap<QString, QString> FSinkModules;
};

// Records a sink's monitor into a file as signed 16-bit mono at 48 kHz.
class TRecorder
{
public:
    static constexpr int Rate = 48000;

    // A short latency keeps a later sound from overtaking an earlier one;
    // ALatencyMs 0 is parec's own, which leaves the sink's latency alone.
    TRecorder(const QString &ASink, const QString &AFile, int ALatencyMs = 10) : FFile(AFile)
    {
        DiesWithUs(FProcess);
        FProcess.setStandardOutputFile(AFile);
        FProcess.setStandardErrorFile(QProcess::nullDevice());
        QStringList arguments{QStringLiteral("-d"), ASink + QStringLiteral(".monitor"),
                              QStringLiteral("--format=s16le"), QStringLiteral("--rate=48000"),
                              QStringLiteral("--channels=1")};
        if (ALatencyMs > 0)
            arguments << QStringLiteral("--latency-msec=%1").arg(ALatencyMs);
        FProcess.start(QStringLiteral("parec"), arguments);
    }
    ~TRecorder() { Stop(); }
    Q_DISABLE_COPY_MOVE(TRecorder)

    // The monitor delivers silence as soon as the recording runs.
    bool WaitRunning()
    {
        return FProcess.waitForStarted(5000) && WaitUntil([this] { return QFileInfo(FFile).size() > 0; }, 5000);
    }

    QList<std::int16_t> Samples() const
    {
        QFile file(FFile);
        return file.open(QIODevice::ReadOnly) ? PcmSamples(file.readAll()) : QList<std::int16_t>();
    }
    QList<TSoundSpan> Spans() const { return SoundSpans(Samples(), Rate / 100); }

    void Stop()
    {
        if (FProcess.state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(FProcess.processId()), SIGINT);
        if (!FProcess.waitForFinished(3000)) {
            FProcess.kill();
            FProcess.waitForFinished(3000);
        }
    }

private:
    QString FFile;
    QProcess FProcess;
};
