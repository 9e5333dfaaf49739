#pragma once

#include <QUrl>

namespace kovela {

// Seam for opening a URL in the user's default application; the application installs a
// QDesktopServices opener, tests a recorder.
class UrlOpener
{
public:
    virtual ~UrlOpener() = default;
    virtual void open(const QUrl &url) = 0;
};

// Not owned. Without an opener, nothing is opened.
void setUrlOpener(UrlOpener *opener);
UrlOpener *urlOpener();

// Hands url to the installed opener.
void openUrl(const QUrl &url);

} // namespace kovela
