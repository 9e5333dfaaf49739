/*
 * Reads the [dropbox] settings, turns their problems into French messages and sets up the Dropbox
 * client registry from them. readSettings is the one reader behind dropboxSettingsErrors,
 * setupDropboxRegistry and setupDropbox, and only a configuration without a problem reaches
 * setupRegistry. setupRegistry installs the console's secret observer and the store-failure
 * handler before the registry's own set-up. signInDropbox starts nothing while the registry is not
 * set up, and otherwise opens the authorisation page through openInBrowser.
 */
#include "DropboxSignIn.h"

#include "BoundedSecretStore.h"
#include "Console.h"
#include "Defaults.h"
#include "Dialogs.h"
#include "DropboxClientRegistry.h"
#include "DropboxOAuth.h"
#include "KeychainSecretStore.h"
#include "SchemeHandler.h"
#include "UrlOpener.h"

#include <QCoreApplication>
#include <QStandardPaths>

namespace kovela {

namespace {

const QString signInTitle = QStringLiteral("Connexion à Dropbox");
constexpr std::chrono::seconds keyringAnswerLimit(15);

struct DropboxSettings
{
    QString appKey;
    DropboxHosts hosts;
};

// Collects every problem rather than stopping at the first, and hands the list back through errors
// when that is not null. Dereferencing hosts relies on fromSettings answering a value whenever it
// adds no problem.
std::optional<DropboxSettings> readSettings(QStringList *errors)
{
    QSettings &settings = settingsFor(QStringLiteral("dropbox"));
    QStringList problems;
    const QVariant appKey = settings.value(QStringLiteral("dropbox/appKey"));
    if (!appKey.isValid())
        problems << QStringLiteral("Réglage dropbox/appKey manquant : la clé d'application Dropbox n'est pas "
                                   "configurée.");
    else if (!isValidDropboxAppKey(appKey.toString()))
        problems << QStringLiteral("Réglage dropbox/appKey invalide : 15 lettres minuscules ou chiffres sont "
                                   "attendus.");
    QStringList hostProblems;
    const std::optional<DropboxHosts> hosts = DropboxHosts::fromSettings(settings, &hostProblems);
    problems << hostProblems;
    if (errors)
        *errors = problems;
    if (!problems.isEmpty())
        return std::nullopt;
    return DropboxSettings{appKey.toString(), *hosts};
}

void reportStoreFailure()
{
    showAlert(signInTitle,
              QStringLiteral("Le trousseau du bureau (Secret Service) est indisponible : la connexion à Dropbox "
                             "vaut pour cette session et ne sera pas retenue."),
              QStringLiteral("OK"));
}

void setupRegistry(const DropboxSettings &settings, SecretStore *store)
{
    DropboxClientRegistry::setSecretObserver([](const QString &secret) { addConsoleSecret(secret); });
    // Said once per set-up, that is once per run: every later refusal of the store would say the same.
    DropboxClientRegistry::setStoreFailureHandler([reported = std::make_shared<bool>(false)](const QString &) {
        if (!std::exchange(*reported, true))
            reportStoreFailure();
    });
    DropboxClientRegistry::setupWithAppKeyDesktop(settings.appKey, settings.hosts, store);
}

} // namespace

QStringList dropboxSettingsErrors()
{
    QStringList errors;
    readSettings(&errors);
    return errors;
}

QStringList setupDropboxRegistry(SecretStore *store)
{
    QStringList errors;
    if (const std::optional<DropboxSettings> settings = readSettings(&errors))
        setupRegistry(*settings, store);
    return errors;
}

void setupDropbox()
{
    const std::optional<DropboxSettings> settings = readSettings(nullptr);
    if (!settings)
        return; // said when the user asks for the sign-in
    registerDropboxSchemeHandler(settings->appKey, QCoreApplication::applicationFilePath(),
                                 QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation),
                                 QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    // A keyring that never answers (its unlock prompt on no visible display, no session bus) would hold the
    // sign-in's token write for ever; after this wait it counts as unavailable.
    static KeychainSecretStore keychain;
    // Static, so the store handed to the registry outlives this call; keychain is declared first
    // because store wraps it.
    static BoundedSecretStore store(keychain, keyringAnswerLimit);
    setupRegistry(*settings, &store);
}

void openInBrowser(const QUrl &url)
{
    openUrl(url);
}

void signInDropbox()
{
    if (!DropboxClientRegistry::isSetUp()) {
        // The errors are read again now. When the settings are usable but the registry is still
        // not set up, the generic message keeps the alert from being blank.
        QStringList errors = dropboxSettingsErrors();
        if (errors.isEmpty())
            errors << QStringLiteral("La connexion à Dropbox n'est pas prête.");
        showAlert(signInTitle, errors.join(QLatin1Char('\n')), QStringLiteral("OK"));
        return;
    }
    DropboxClientRegistry::authorizeFromControllerDesktop(openInBrowser);
}

} // namespace kovela
