// Runs the local Dropbox service on 127.0.0.1 until interrupted.
// Usage: kovela-dropbox-service <fixture folder> [access token]
#include "DropboxService.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QTextStream out(stdout);
    if (args.size() < 2) {
        QTextStream(stderr) << "usage: kovela-dropbox-service <fixture folder> [access token]\n";
        return 2;
    }
    kovela::DropboxService service(args.at(1));
    if (args.size() > 2)
        service.setAccessToken(args.at(2));
    if (!service.start()) {
        QTextStream(stderr) << "could not listen on 127.0.0.1\n";
        return 1;
    }
    out << "apiHost=" << service.apiUrl().toString() << "\ncontentHost=" << service.contentUrl().toString()
        << "\nroot namespace " << service.rootNamespaceId() << ", home namespace " << service.homeNamespaceId()
        << Qt::endl;
    return app.exec();
}
