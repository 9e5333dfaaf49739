#pragma once

#include "BoundedReply.h"
#include "UpdateFeed.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace kovela {

// Our small software updater. The feed is the setting [updates] feedUrl, which the program never writes;
// without a valid one no check can start. Nothing is ever downloaded but the feed: a newer version is
// announced with a button that opens its page in the browser.
class Updater : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY canCheckForUpdatesChanged)

public:
    explicit Updater(QObject *parent = nullptr);
    ~Updater() override;

    // Reads the feed setting; from then on checks can start when it is valid.
    void start();
    bool isStarted() const { return m_started; }
    QUrl feedUrl() const { return m_feedUrl; }

    // True when a check can start now: started, with a feed, and no check running.
    bool canCheckForUpdates() const;
    // Calls receiver with the current value at once, then with every new value while context lives.
    QMetaObject::Connection observeCanCheckForUpdates(QObject *context, std::function<void(bool)> receiver);

    // A check the user asked for: reads the feed and says in a dialog what it found. Ignored while no
    // check can start.
    void checkForUpdates();

    // The feed is one small object: a larger answer is refused as it arrives, and the whole transfer must end
    // within the limit (default 60 s; tests shorten it), else the check ends as with an unreadable feed.
    static constexpr qint64 maxFeedBytes = 1024 * 1024;
    void setTransferLimit(std::chrono::milliseconds limit) { m_transferLimit = limit; }

Q_SIGNALS:
    void canCheckForUpdatesChanged(bool canCheck);
    // After the outcome's dialog has been answered.
    void checkFinished();

private:
    void feedReceived(QNetworkReply *reply, const QByteArray &body, ReplyLimit limit);
    void setChecking(bool checking);

    QNetworkAccessManager *m_network = nullptr;
    QUrl m_feedUrl;
    bool m_started = false;
    bool m_checking = false;
    std::chrono::milliseconds m_transferLimit = std::chrono::seconds(60);
};

// The standard controller, made once at launch; it owns the updater.
class UpdaterController : public QObject
{
    Q_OBJECT

public:
    explicit UpdaterController(bool startingUpdater, QObject *parent = nullptr);

    Updater *updater() const { return m_updater; }
    void startUpdater();

private:
    Updater *m_updater;
};

// The process-wide controller: set once at launch (not owned), absent before. Tests set their own and
// reset it with nullptr.
UpdaterController *updaterController();
void setUpdaterController(UpdaterController *controller);

// Mirrors one updater's flag for a command or a button; false until the first value arrives.
class CheckForUpdatesViewModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY canCheckForUpdatesChanged)

public:
    explicit CheckForUpdatesViewModel(Updater *updater, QObject *parent = nullptr);

    bool canCheckForUpdates() const { return m_canCheckForUpdates; }

Q_SIGNALS:
    void canCheckForUpdatesChanged(bool canCheck);

private:
    bool m_canCheckForUpdates = false;
};

} // namespace kovela
