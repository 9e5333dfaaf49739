/*
 * Reads the [service] settings group into a ServiceConfig, checks the form of each value, and
 * keeps the outcome in one process-wide State. serviceConfig() reads the settings when they have
 * never been read or when the settings file name has changed. Each read replaces the cached
 * configuration and errors, prints every message to the console, and registers the three secret
 * values with the console mask. setServiceConfigForTesting resets that State and, when given a
 * configuration, marks it as coming from tests, so the settings are ignored until it is called
 * again with nullopt.
 */
#include "ServiceConfig.h"

#include "Console.h"
#include "Defaults.h"
#include "TextCompare.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QUrl>

namespace kovela {

namespace {

const QString group = QStringLiteral("service");

QString problem(const QString &key, const QString &expected)
{
    // Produces, for example, "Réglage manquant ou invalide : service/apiKey (…)" with the expected
    // form in parentheses.
    return QStringLiteral("Réglage manquant ou invalide : %1/%2 (%3)").arg(group, key, expected);
}

bool matchesWhole(const QString &text, const char *pattern)
{
    // The anchored pattern has to match the entire text, so "ab" passes "[A-Za-z]{2}" but "abc"
    // does not; the expression is compiled again on every call.
    const QRegularExpression expression(QRegularExpression::anchoredPattern(QLatin1String(pattern)));
    return expression.match(text).hasMatch();
}

bool isLoopbackHost(const QString &host)
{
    return host == QLatin1String("localhost") || QHostAddress(host).isLoopback();
}

// https, or plain http for the local stand-in services; always ending in "/" so a key can follow.
bool isBaseUrl(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !text.endsWith(QLatin1Char('/')) || url.hasQuery() ||
        url.hasFragment() || !url.userInfo().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    return url.scheme() == QLatin1String("http") && isLoopbackHost(url.host());
}

// notRead makes the next serviceConfig() load the settings; testing makes it skip them entirely.
enum class Source { notRead, settings, testing };

struct State
{
    Source source = Source::notRead;
    QString settingsFile;
    std::optional<ServiceConfig> config;
    QStringList errors;
};

State &state()
{
    static State current;
    return current;
}

void registerSecrets(const ServiceConfig &config)
{
    addConsoleSecret(config.apiKey);
    addConsoleSecret(config.sharedCalendarKey);
    addConsoleSecret(config.calendarPassword);
}

} // namespace

std::optional<ServiceConfig> ServiceConfig::fromSettings(QSettings &settings, QStringList *errorMessages)
{
    ServiceConfig config;
    // A missing key reads as an empty string, which then fails its form check, so a missing
    // setting and a malformed one give the same message.
    settings.beginGroup(group);
    config.apiBaseUrl = settings.value(QStringLiteral("apiBaseUrl")).toString();
    config.webBaseUrl = settings.value(QStringLiteral("webBaseUrl")).toString();
    config.apiKey = settings.value(QStringLiteral("apiKey")).toString();
    config.calendarKeyPrefix = settings.value(QStringLiteral("calendarKeyPrefix")).toString();
    config.sharedCalendarKey = settings.value(QStringLiteral("sharedCalendarKey")).toString();
    config.calendarPassword = settings.value(QStringLiteral("calendarPassword")).toString();
    settings.endGroup();

    // On success errorMessages is still overwritten, with an empty list.
    const QStringList errors = config.validate();
    if (errorMessages)
        *errorMessages = errors;
    if (!errors.isEmpty())
        return std::nullopt;
    return config;
}

QStringList ServiceConfig::validate() const
{
    const QString urlForm = QStringLiteral("URL https se terminant par « / » attendue ; http seulement sur 127.0.0.1, "
                                           "::1 ou localhost");
    QStringList errors;
    if (!isBaseUrl(apiBaseUrl))
        errors.append(problem(QStringLiteral("apiBaseUrl"), urlForm));
    if (!isBaseUrl(webBaseUrl))
        errors.append(problem(QStringLiteral("webBaseUrl"), urlForm));
    if (!matchesWhole(apiKey, "[0-9a-f]{64}"))
        errors.append(
            problem(QStringLiteral("apiKey"), QStringLiteral("64 caractères hexadécimaux minuscules attendus")));
    // The prefix check is kept apart so that a bad prefix is reported once and is not also
    // compared against sharedCalendarKey; with prefix "Ab", "Ab0123456789abcdef" passes but
    // "Xy0123456789abcdef" fails.
    const bool prefixValid = matchesWhole(calendarKeyPrefix, "[A-Za-z]{2}");
    if (!prefixValid)
        errors.append(problem(QStringLiteral("calendarKeyPrefix"), QStringLiteral("deux lettres attendues")));
    if (!matchesWhole(sharedCalendarKey, "[A-Za-z]{2}[0-9a-f]{16}") ||
        (prefixValid && !sharedCalendarKey.startsWith(calendarKeyPrefix)))
        errors.append(problem(QStringLiteral("sharedCalendarKey"),
                              QStringLiteral("le préfixe calendarKeyPrefix suivi de 16 caractères hexadécimaux "
                                             "minuscules attendu")));
    if (!matchesWhole(calendarPassword, "[a-z]{7}"))
        errors.append(problem(QStringLiteral("calendarPassword"), QStringLiteral("7 lettres minuscules attendues")));
    return errors;
}

QString ServiceConfig::userKey(const QString &userUrl) const
{
    if (userUrl.startsWith(webBaseUrl))
        return userUrl.mid(webBaseUrl.size());
    // A URL stored for another base still loses as many user-perceived characters as the base has.
    return graphemeMid(userUrl, graphemeCount(webBaseUrl));
}

const ServiceConfig *serviceConfig()
{
    State &current = state();
    // A test configuration, or its absence, is final until it is reset, whatever the settings file
    // holds.
    if (current.source == Source::testing)
        return current.config ? &*current.config : nullptr;
    QSettings &settings = settingsFor(group);
    const QString file = settings.fileName();
    // A change in the settings file name, for instance after settingsFor switches files, causes a
    // full reread that replaces the configuration and the errors.
    if (current.source == Source::notRead || current.settingsFile != file) {
        current.source = Source::settings;
        current.settingsFile = file;
        current.config = ServiceConfig::fromSettings(settings, &current.errors);
        if (current.config)
            registerSecrets(*current.config);
        for (const QString &message : std::as_const(current.errors))
            consolePrint(message);
    }
    return current.config ? &*current.config : nullptr;
}

QStringList serviceConfigErrors()
{
    // Called only for its side effect, so the errors match the configuration currently in force.
    serviceConfig();
    return state().errors;
}

void setServiceConfigForTesting(const std::optional<ServiceConfig> &config)
{
    State &current = state();
    // Clearing to notRead first is what lets nullopt send the next read back to the settings.
    current = State{};
    if (!config)
        return;
    current.source = Source::testing;
    // The errors are kept for serviceConfigErrors(), while config stays empty, so serviceConfig()
    // returns nullptr.
    current.errors = config->validate();
    // A malformed one behaves like a malformed file: no configuration at all.
    if (current.errors.isEmpty()) {
        current.config = config;
        registerSecrets(*config);
    }
}

} // namespace kovela
