#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <unistd.h>

namespace kovela::test {

// A user's desktop folders in a temporary home (data, configuration, and a private runtime folder for the launch
// socket), and what the desktop's xdg tools see of them.
class DesktopHome
{
public:
    DesktopHome()
    {
        QDir().mkpath(runtime());
        QFile::setPermissions(runtime(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    QString filePath(const QString &name) const { return m_home.filePath(name); }
    QString data() const { return filePath(QStringLiteral("data")); }
    QString config() const { return filePath(QStringLiteral("config")); }
    QString runtime() const { return filePath(QStringLiteral("run")); }
    // Where a launch finds the running instance.
    QString socketPath() const { return QDir(runtime()).filePath(QStringLiteral("kovela-%1.socket").arg(getuid())); }

    // The environment of a program started on this desktop: no desktop session, so the xdg tools read the files.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_DATA_HOME"), data());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime());
        environment.remove(QStringLiteral("XDG_CURRENT_DESKTOP"));
        return environment;
    }

    // Starts an xdg tool (xdg-open, xdg-mime) on this desktop; the caller waits for it to end.
    void start(QProcess &process, const QString &program, const QStringList &arguments,
               QProcess::ProcessChannelMode channels = QProcess::MergedChannels) const
    {
        process.setProcessEnvironment(environment());
        process.setProcessChannelMode(channels);
        process.start(program, arguments);
    }

private:
    QTemporaryDir m_home;
};

} // namespace kovela::test
