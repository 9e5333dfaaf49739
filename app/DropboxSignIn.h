#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

namespace kovela {

class SecretStore;

// The Dropbox sign-in as the application offers it. Settings, group [dropbox]:
//   appKey   the application's Dropbox app key, 15 lowercase letters and digits; there is no built-in key
//   apiHost, contentHost, authorizeHost, tokenHost   see DropboxHosts
// The redirect of the sign-in comes back as a URL "db-<appKey>://2/token?..." that ContentView::handleOpenURL
// receives; ContentView then checks the account and sets its isDropbox.

// Starts the sign-in: the authorisation page opens in the default browser. Without a usable [dropbox]
// configuration one French alert says what is wrong and nothing is sent.
void signInDropbox();

// Opens url in the default browser, through the URL opener seam.
void openInBrowser(const QUrl &url);

// Start-up, once: with a usable configuration, declares this program the handler of the sign-in's URL scheme
// and sets up the client registry with the desktop's secret store, so a token kept from an earlier run gives a
// signed-in client as soon as the store answers.
void setupDropbox();

// The registry's set-up alone, with the given store (not owned); answers the French messages of a configuration
// that cannot be used (then nothing is set up).
QStringList setupDropboxRegistry(SecretStore *store);

// Why the [dropbox] configuration cannot be used; empty when it can.
QStringList dropboxSettingsErrors();

} // namespace kovela
