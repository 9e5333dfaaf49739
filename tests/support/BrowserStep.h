#pragma once

#include <QUrl>

namespace kovela::test {

// What the browser does with an authorisation page of the local Dropbox service: loads it and answers where it
// redirects (an empty URL when it does not).
QUrl authorizationRedirect(const QUrl &page);

} // namespace kovela::test
