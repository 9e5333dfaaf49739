#include "Updater.h"

#include "Console.h"
#include "Defaults.h"
#include "Dialogs.h"
#include "UrlOpener.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>

namespace kovela {

namespace {

const QString feedSetting = QStringLiteral("updates/feedUrl");
constexpr int feedTimeoutMs = 30000;

UpdaterController *&controllerSlot()
{
    static UpdaterController *controller = nullptr;
    return controller;
}

bool isVersion(const QString &text)
{
    static const QRegularExpression form(QStringLiteral("^[0-9]{1,9}(\\.[0-9]{1,9})*$"));
    return form.match(text).hasMatch();
}

} // namespace

bool isAllowedUpdateUrl(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    return url.scheme() == QLatin1String("http") &&
           (url.host() == QLatin1String("localhost") || QHostAddress(url.host()).isLoopback());
}

std::optional<UpdateFeedEntry> parseUpdateFeed(const QByteArray &json)
{
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    UpdateFeedEntry entry;
    entry.version = object.value(QLatin1String("version")).toString();
    entry.url = QUrl(object.value(QLatin1String("url")).toString(), QUrl::StrictMode);
    entry.notes = object.value(QLatin1String("notes")).toString();
    if (!isVersion(entry.version) || !isAllowedUpdateUrl(entry.url))
        return std::nullopt;
    return entry;
}

int compareVersions(const QString &a, const QString &b)
{
    const QStringList left = a.split(QLatin1Char('.'));
    const QStringList right = b.split(QLatin1Char('.'));
    for (qsizetype i = 0; i < std::max(left.size(), right.size()); ++i) {
        const qint64 x = i < left.size() ? left.at(i).toLongLong() : 0;
        const qint64 y = i < right.size() ? right.at(i).toLongLong() : 0;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

Updater::Updater(QObject *parent) : QObject(parent) {}

Updater::~Updater() = default;

void Updater::start()
{
    if (m_started)
        return;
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
    setChecking(true);
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    QNetworkRequest request(m_feedUrl);
    request.setTransferTimeout(feedTimeoutMs);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    QNetworkReply *reply = m_network->get(request);
    connect(reply, &QNetworkReply::finished, this, [this, reply] { feedReceived(reply); });
}

void Updater::feedReceived(QNetworkReply *reply)
{
    reply->deleteLater();
    std::optional<UpdateFeedEntry> entry;
    // The feed's address stays off the console: it may carry a token.
    if (reply->error() != QNetworkReply::NoError)
        consolePrint("Update feed unreadable:",
                     QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(reply->error()));
    else if (!isAllowedUpdateUrl(reply->url())) // a redirect may not leave the allowed schemes either
        consolePrint("Update feed unreadable: redirected off https");
    else if (!(entry = parseUpdateFeed(reply->readAll())))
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
    setChecking(false);
    Q_EMIT checkFinished();
}

UpdaterController::UpdaterController(bool startingUpdater, QObject *parent)
    : QObject(parent), m_updater(new Updater(this))
{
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
    updater->observeCanCheckForUpdates(this, [this](bool canCheck) {
        if (canCheck == m_canCheckForUpdates)
            return;
        m_canCheckForUpdates = canCheck;
        Q_EMIT canCheckForUpdatesChanged(canCheck);
    });
}

} // namespace kovela
