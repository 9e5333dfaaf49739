// Feeds arbitrary URLs to the sign-in's redirect reader, with a sign-in in progress. The text "STATE" in the input
// stands for that sign-in's own state, so the fuzzer gets past the state check to the code and error readers; a
// code is then exchanged with a token endpoint that refuses the connection (nothing listens on port 1).
#include "DropboxClientRegistry.h"

#include <QCoreApplication>
#include <QUrlQuery>

#include <cstddef>
#include <cstdint>

namespace {
const QString appKey = QStringLiteral("kovelalocaltest");
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication application(*argc, *argv);
    const QUrl nowhere(QStringLiteral("http://127.0.0.1:1"));
    kovela::DropboxClientRegistry::setupWithAppKeyDesktop(
        appKey, kovela::DropboxHosts{nowhere, nowhere, nowhere, nowhere}, nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QString state;
    kovela::DropboxClientRegistry::authorizeFromControllerDesktop([&state](const QUrl &page) {
        state = QUrlQuery(page).queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
    });
    QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    text.replace(QLatin1String("STATE"), state);

    bool delivered = false;
    const bool handled = kovela::DropboxClientRegistry::handleRedirectURL(
        QUrl(text), [&delivered](const std::optional<kovela::DropboxSignInResult> &result) {
            // Nothing listens for the code, so no redirect may end in a signed-in client.
            if (delivered || (result && result->kind == kovela::DropboxSignInResult::Kind::success))
                __builtin_trap();
            delivered = true;
        });
    while (!delivered)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // No event loop runs here to delete the finished replies.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (!handled && kovela::DropboxClientRegistry::authorizedClient())
        __builtin_trap();
    return 0;
}
