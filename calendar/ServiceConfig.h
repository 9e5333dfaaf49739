#pragma once

#include <QSettings>
#include <QString>
#include <QStringList>

#include <optional>

namespace kovela {

// The calendar service's constants, read from the configuration instead of being built in.
// Settings, group [service]:
//   apiBaseUrl          https URL ending in "/" (plain http only on loopback addresses)
//   webBaseUrl          https URL ending in "/" (same rule)
//   apiKey              64 lowercase hexadecimal characters ("Kovela-Token")
//   calendarKeyPrefix   the service's two-letter calendar-key prefix
//   sharedCalendarKey   the prefix followed by 16 lowercase hexadecimal characters
//   calendarPassword    7 lowercase letters ("Kovela-Password", typed into the password page)
struct ServiceConfig
{
    QString apiBaseUrl;
    QString webBaseUrl;
    QString apiKey;
    QString calendarKeyPrefix;
    QString sharedCalendarKey;
    QString calendarPassword;

    // Reads and checks every value; on failure, errorMessage holds one French message per faulty setting.
    static std::optional<ServiceConfig> fromSettings(QSettings &settings, QStringList *errorMessages = nullptr);
    // Checks the forms above; returns the French messages, empty when valid.
    QStringList validate() const;
    // The user's key: what follows webBaseUrl in the stored "userUrl" (empty when the URL is no longer).
    QString userKey(const QString &userUrl) const;
};

// The configuration in force, read once on first use from settingsFor("service"); absent when missing or malformed.
// Its secrets are registered with the console mask.
const ServiceConfig *serviceConfig();
// The French messages explaining why serviceConfig() is absent (printed once when first read).
QStringList serviceConfigErrors();
// Tests install a configuration of their own (pointing at the local service); a malformed one makes
// serviceConfig() absent; nullopt forgets it and the next read goes back to the settings.
void setServiceConfigForTesting(const std::optional<ServiceConfig> &config);

} // namespace kovela
