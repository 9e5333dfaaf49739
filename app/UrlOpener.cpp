/*
 * Holds one process-wide UrlOpener pointer; openUrl forwards to it and does nothing while none is
 * set.
 */
#include "UrlOpener.h"

namespace kovela {

namespace {
UrlOpener *g_opener = nullptr;
}

void setUrlOpener(UrlOpener *opener)
{
    g_opener = opener;
}

UrlOpener *urlOpener()
{
    return g_opener;
}

void openUrl(const QUrl &url)
{
    if (g_opener)
        g_opener->open(url);
}

} // namespace kovela
