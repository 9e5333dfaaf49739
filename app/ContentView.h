#pragma once

#include "DropboxClient.h"
#include "DropboxClientRegistry.h"
#include "FolderView.h"
#include "WebView.h"

#include <QKeyCombination>
#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <utility>

class QToolBar;
class QAction;
class QScrollArea;

namespace kovela {

class PrefView;

// The content of the main window: the shared calendar web view, the window's states and the toolbar.
// Each state's change reactions run only when its value actually changes.
class ContentView : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(bool isDropbox READ isDropbox WRITE setIsDropbox NOTIFY isDropboxChanged)
    Q_PROPERTY(bool showingDetail READ showingDetail WRITE setShowingDetail NOTIFY showingDetailChanged)
    Q_PROPERTY(bool showingFolders READ showingFolders WRITE setShowingFolders NOTIFY showingFoldersChanged)
    Q_PROPERTY(bool isLoading READ isLoading WRITE setIsLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(bool needReload READ needReload WRITE setNeedReload NOTIFY needReloadChanged)
    Q_PROPERTY(QString dateToGo READ dateToGo WRITE setDateToGo NOTIFY dateToGoChanged)

public:
    // (picked name or event text to type into the event form, "•• " + activity)
    using PasteTitle = std::pair<QString, QString>;

    explicit ContentView(QWidget *parent = nullptr);
    ~ContentView() override;

    bool isDropbox() const { return m_isDropbox; }
    bool showingDetail() const { return m_showingDetail; }
    bool showingFolders() const { return m_showingFolders; }
    bool isLoading() const { return m_isLoading; }
    bool needReload() const { return m_needReload; }
    QString dateToGo() const { return m_dateToGo; }
    PasteTitle pasteTitle() const { return m_pasteTitle; }

    void setIsDropbox(bool value);
    void setShowingDetail(bool value);
    void setShowingFolders(bool value);
    void setIsLoading(bool value);
    void setNeedReload(bool value);
    void setDateToGo(const QString &value);
    void setPasteTitle(const PasteTitle &value);

    // The toolbar to place in the window; its hidden navigation items work through their shortcuts.
    QToolBar *toolbar() const { return m_toolbar; }
    // The picker sheet while showingFolders is true.
    FolderView *folderView() const { return m_folderView; }
    // The preferences inspector on the right, shown while showingDetail is true.
    QWidget *inspector() const { return m_inspector; }
    // The preferences it shows, made anew each time it opens; null while it is closed.
    PrefView *prefView() const;

    // Every URL the window receives: an .ics file starts the import, any other is the Dropbox sign-in's redirect.
    void handleOpenURL(const QUrl &url);

    // The Dropbox account checks; checkDropbox runs when the view is first shown.
    void handleSignInResult(const std::optional<DropboxSignInResult> &result);
    void checkDropbox();
    void accountChecked(const DropboxResult<DropboxAccount> &result);
    void accountCheckedAfterSignIn(const DropboxResult<DropboxAccount> &result);
    // Shows the calendar at day ("yyyy-MM-dd"); may be called from any thread, applied on the GUI thread.
    void goToDate(const QString &day);

Q_SIGNALS:
    void isDropboxChanged(bool value);
    void showingDetailChanged(bool value);
    void showingFoldersChanged(bool value);
    void isLoadingChanged(bool value);
    void needReloadChanged(bool value);
    void dateToGoChanged(const QString &value);
    void pasteTitleFirstChanged(const QString &value);
    void pasteTitleSecondChanged(const QString &value);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void buildToolbar();
    // A new sheet for every showing, so each starts from its initial values.
    void updateFolderSheet(bool showing);
    // Makes the signed-in client current and asks for its account; the answer goes to checked.
    void startAccountCheck(void (ContentView::*checked)(const DropboxResult<DropboxAccount> &));
    // Makes the client of a checked account current, with the stored entity's settings, and sets isDropbox;
    // false, once said on the console, when the check failed.
    bool takeAccount(const DropboxResult<DropboxAccount> &result);
    QWidget *buildInspector();
    void showInspector(bool shown);
    // Coalesces state changes into one update of the web view on the next turn of the event loop.
    void scheduleWebViewUpdate();

    bool m_isDropbox = false;
    bool m_showingDetail = false;
    bool m_showingFolders = false;
    bool m_isLoading = false;
    bool m_needReload = false;
    PasteTitle m_pasteTitle;
    QString m_dateToGo;

    WebView m_webView;
    bool m_updatePending = false;
    bool m_shownOnce = false;
    QToolBar *m_toolbar = nullptr;
    QWidget *m_inspector = nullptr;
    QScrollArea *m_inspectorContent = nullptr;
    QList<QKeyCombination> m_shortcutKeys;
    QPointer<FolderView> m_folderView;
};

} // namespace kovela
