/*
 * Runs update checks the user asks for. start reads the feed URL from the defaults once, and
 * canCheckForUpdates is true only when started, with a feed, and with no check running; each
 * change of that flag is emitted. checkForUpdates marks a check as running and fetches the feed
 * within a byte and time bound. feedReceived then answers in a dialog, clears the flag and emits
 * checkFinished. UpdaterController owns the updater and is reached through a process-wide slot;
 * CheckForUpdatesViewModel mirrors the flag and emits only real changes.
 */
#include "Updater.h"

#include "BoundedReply.h"
#include "Console.h"
#include "Defaults.h"
#include "Dialogs.h"
#include "UrlOpener.h"

#include <QCoreApplication>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace kovela {

namespace {

const QString feedSetting = QStringLiteral("updates/feedUrl");

// A function-local static, so the slot holds nullptr before any use; it is read and written only
// through updaterController and setUpdaterController.
UpdaterController *&controllerSlot()
{
    static UpdaterController *controller = nullptr;
    return controller;
}

} // namespace

Updater::Updater(QObject *parent) : QObject(parent) {}

Updater::~Updater() = default;

void Updater::start()
{
    if (m_started)
        return;
    // The flag is compared before and after, so the signal fires only on a real change; an empty
    // or rejected setting leaves it false and emits nothing.
    const bool before = canCheckForUpdates();
    m_started = true;
    const QString text = defaults().value(feedSetting).toString().trimmed();
    const QUrl url(text, QUrl::StrictMode);
    if (isAllowedUpdateUrl(url))
        m_feedUrl = url;
    else if (!text.isEmpty())
        consolePrint("Update feed ignored: [updates] feedUrl must be https (http only on a loopback host).");
    if (canCheckForUpdates() != before)
        Q_EMIT canCheckForUpdatesChanged(canCheckForUpdates());
}

bool Updater::canCheckForUpdates() const
{
    return m_started && !m_feedUrl.isEmpty() && !m_checking;
}

QMetaObject::Connection Updater::observeCanCheckForUpdates(QObject *context, std::function<void(bool)> receiver)
{
    // The first value is delivered synchronously, before the connection exists, so the receiver
    // knows the state without waiting for a change.
    receiver(canCheckForUpdates());
    return connect(this, &Updater::canCheckForUpdatesChanged, context, std::move(receiver));
}

void Updater::setChecking(bool checking)
{
    const bool before = canCheckForUpdates();
    m_checking = checking;
    if (canCheckForUpdates() != before)
        Q_EMIT canCheckForUpdatesChanged(canCheckForUpdates());
}

void Updater::checkForUpdates()
{
    if (!canCheckForUpdates())
        return;
    // Setting checking first makes canCheckForUpdates false until feedReceived clears it, so a
    // second click during a check is ignored.
    setChecking(true);
    // The manager is created on the first check and parented to this updater; later checks reuse
    // it.
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    QNetworkRequest request(m_feedUrl);
    // AlwaysNetwork bypasses any cache, so each check reads the feed as it is now.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    // The reply belongs to our manager, so it never outlives this updater.
    readBounded(
        m_network->get(request), maxFeedBytes, m_transferLimit,
        [this](QNetworkReply *reply, const QByteArray &body, ReplyLimit limit) { feedReceived(reply, body, limit); });
}

void Updater::feedReceived(QNetworkReply *reply, const QByteArray &body, ReplyLimit limit)
{
    // Each branch below reports one cause and stops the chain; entry is set only in the last test,
    // once the size, time, error and redirect tests have all passed.
    std::optional<UpdateFeedEntry> entry;
    // The feed's address stays off the console: it may carry a token.
    if (limit == ReplyLimit::tooLarge)
        consolePrint("Update feed unreadable: larger than", QString::number(maxFeedBytes >> 10), "KiB");
    else if (limit == ReplyLimit::tooSlow)
        consolePrint("Update feed unreadable: no complete answer within",
                     QString::number(m_transferLimit.count() / 1000.0), "s");
    else if (reply->error() != QNetworkReply::NoError)
        consolePrint("Update feed unreadable:",
                     QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(reply->error()));
    else if (!isAllowedUpdateUrl(reply->url())) // a redirect may not leave the allowed schemes either
        consolePrint("Update feed unreadable: redirected off https");
    else if (!(entry = parseUpdateFeed(body)))
        consolePrint("Update feed unreadable: not a feed entry");

    const QString current = QCoreApplication::applicationVersion();
    if (!entry) {
        showAlert(QStringLiteral("Impossible de vérifier les mises à jour."),
                  QStringLiteral("Le flux des mises à jour n’a pas pu être lu. Réessayez plus tard."),
                  QStringLiteral("OK"));
    } else if (compareVersions(entry->version, current) > 0) {
        QString message =
            QStringLiteral("Kovela %1 est disponible ; vous utilisez la version %2.").arg(entry->version, current);
        if (!entry->notes.isEmpty())
            message += QStringLiteral("\n\n") + entry->notes;
        if (showConfirm(QStringLiteral("Une nouvelle version de Kovela est disponible."), message,
                        QStringLiteral("Voir la page de la version")))
            openUrl(entry->url);
    } else {
        showAlert(QStringLiteral("Kovela est à jour."),
                  QStringLiteral("Vous utilisez la version %1, la plus récente.").arg(current), QStringLiteral("OK"));
    }
    // Cleared only after the dialog returns, so no new check can start while the outcome is still
    // shown.
    setChecking(false);
    Q_EMIT checkFinished();
}

UpdaterController::UpdaterController(bool startingUpdater, QObject *parent)
    : QObject(parent), m_updater(new Updater(this))
{
    // The updater stays unstarted otherwise until startUpdater is called, and no check can start
    // before that.
    if (startingUpdater)
        startUpdater();
}

void UpdaterController::startUpdater()
{
    m_updater->start();
}

UpdaterController *updaterController()
{
    return controllerSlot();
}

void setUpdaterController(UpdaterController *controller)
{
    controllerSlot() = controller;
}

CheckForUpdatesViewModel::CheckForUpdatesViewModel(Updater *updater, QObject *parent) : QObject(parent)
{
    // The lambda runs at once; because m_canCheckForUpdates starts false, an initial true is
    // stored and emitted, while an initial false changes nothing.
    updater->observeCanCheckForUpdates(this, [this](bool canCheck) {
        if (canCheck == m_canCheckForUpdates)
            return;
        m_canCheckForUpdates = canCheck;
        Q_EMIT canCheckForUpdatesChanged(canCheck);
    });
}

} // namespace kovela
