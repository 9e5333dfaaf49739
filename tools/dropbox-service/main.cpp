// Starts the local Dropbox service on its own, for the run command and for trying the application by hand.
#include "DropboxService.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QSettings>

#include <cstdio>

int main(int argc, char *argv[])
{
    // The application object must exist before the parser processes its arguments, and its event
    // loop serves the service once main reaches exec.
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kovela-dropbox-service"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Local stand-in for Dropbox (127.0.0.1): sign-in, account, "
                                                    "folder listings and downloads."));
    parser.addHelpOption();
    const QCommandLineOption filesOption(
        QStringLiteral("files"),
        QStringLiteral("Folder holding one sub-folder per namespace (default: the sample team space)."),
        QStringLiteral("DIR"), QStringLiteral(KOVELA_DROPBOX_SAMPLE));
    const QCommandLineOption configOption(
        QStringLiteral("config-out"),
        QStringLiteral("Writes the [dropbox] settings pointing at this service into FILE."), QStringLiteral("FILE"));
    const QCommandLineOption stateOption(
        QStringLiteral("keep-tokens"),
        QStringLiteral("Keeps the issued tokens' fingerprints in FILE, so a sign-in outlives a restart."),
        QStringLiteral("FILE"));
    const QCommandLineOption denyOption(QStringLiteral("deny"),
                                        QStringLiteral("The authorisation page answers that the user refused."));
    parser.addOption(filesOption);
    parser.addOption(configOption);
    parser.addOption(stateOption);
    parser.addOption(denyOption);
    // Qt's process() prints help and exits for --help, and reports an error and exits for unknown
    // options, so nothing below runs in those cases.
    parser.process(application);

    const QString files = parser.value(filesOption);
    // A missing files folder ends with exit code 2, which sets it apart from the code 1 that later
    // failures return.
    if (!QDir(files).exists()) {
        std::fprintf(stderr, "kovela-dropbox-service: no folder %s\n", qPrintable(files));
        return 2;
    }
    kovela::DropboxService service(files);
    service.setDenyAuthorization(parser.isSet(denyOption));
    // The token file is only read when --keep-tokens is given, and a failed read stops the program
    // before it starts listening.
    if (parser.isSet(stateOption) && !service.keepTokensIn(parser.value(stateOption))) {
        std::fprintf(stderr, "kovela-dropbox-service: cannot read %s\n", qPrintable(parser.value(stateOption)));
        return 1;
    }
    if (!service.start()) {
        std::fprintf(stderr, "kovela-dropbox-service: cannot listen on 127.0.0.1\n");
        return 1;
    }

    // The settings file is written only after start() has succeeded, so its URLs come from a
    // service that is already listening.
    if (parser.isSet(configOption)) {
        QSettings settings(parser.value(configOption), QSettings::IniFormat);
        settings.beginGroup(QStringLiteral("dropbox"));
        settings.setValue(QStringLiteral("appKey"), service.appKey());
        settings.setValue(QStringLiteral("apiHost"), service.apiUrl().toString());
        settings.setValue(QStringLiteral("contentHost"), service.contentUrl().toString());
        settings.setValue(QStringLiteral("authorizeHost"), service.authorizeUrl().toString());
        // The token host takes the same value as apiHost.
        settings.setValue(QStringLiteral("tokenHost"), service.apiUrl().toString());
        settings.endGroup();
        // sync() writes the file now, so status() reports a failed write and the program exits
        // with code 1 instead of entering the event loop.
        settings.sync();
        if (settings.status() != QSettings::NoError) {
            std::fprintf(stderr, "kovela-dropbox-service: cannot write %s\n", qPrintable(parser.value(configOption)));
            return 1;
        }
    }

    std::printf("kovela-dropbox-service listening on %s (content %s, sign-in page %s), app key %s\n",
                qPrintable(service.apiUrl().toString()), qPrintable(service.contentUrl().toString()),
                qPrintable(service.authorizeUrl().toString()), qPrintable(service.appKey()));
    // Flushing makes this line reach a reader on a pipe at once, before exec blocks.
    std::fflush(stdout);
    return application.exec();
}
