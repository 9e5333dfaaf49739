/*
 * Lays out the main window content: the shared web view, a toolbar, and an inspector panel holding
 * the preferences. Each state has a setter built on assignState, which emits a change signal only
 * on a real change. Those signals drive the page scripts, the folder sheet, the inspector and a
 * single queued web view update. Opened URLs are split between .ics imports and Dropbox sign-in
 * redirects. The account is checked on the first show, and a checked account sets isDropbox and
 * loads the user's entity data. Callbacks that may outlive the window hold a QPointer and do
 * nothing once it is gone.
 */
#include "ContentView.h"

#include "AssignState.h"
#include "CalendarImport.h"
#include "Console.h"
#include "Defaults.h"
#include "DropboxAccount.h"
#include "EntityData.h"
#include "PageScripts.h"
#include "PrefView.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QShortcut>
#include <QThread>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWebEngineView>

#include <functional>

namespace kovela {

using namespace Qt::StringLiterals;

namespace {

// Three horizontal lines, drawn when the icon theme has no menu symbol.
QIcon threeLinesIcon()
{
    // Drawn at 22 pixels, the toolbar's icon size, so it lines up with the theme icons.
    QPixmap pixmap(22, 22);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x3d, 0x3d, 0x3d), 2, Qt::SolidLine, Qt::RoundCap));
    for (int y : {6, 11, 16})
        painter.drawLine(4, y, 18, y);
    return QIcon(pixmap);
}

} // namespace

ContentView::ContentView(QWidget *parent) : QWidget(parent)
{
    // The web view writes through the setters, so its own changes emit the same signals as any
    // other change.
    m_webView.isLoading = {[this] { return m_isLoading; }, [this](const bool &value) { setIsLoading(value); }};
    m_webView.reload = {[this] { return m_needReload; }, [this](const bool &value) { setNeedReload(value); }};
    m_webView.date = {[this] { return m_dateToGo; }, [this](const QString &value) { setDateToGo(value); }};
    m_webView.context = this;

    Coordinator *coordinator = m_webView.makeCoordinator();
    // Parented to this view, so it is deleted with the view.
    coordinator->setParent(this);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_webView.makeNSView(coordinator), 1);
    layout->addWidget(buildInspector());

    // The page scripts run each time loading turns false, that is, after every load and reload.
    connect(this, &ContentView::isLoadingChanged, this, [](bool loading) {
        if (!loading)
            pageLoaded();
    });
    connect(this, &ContentView::pasteTitleFirstChanged, this, [](const QString &text) { fillEventForm(text); });
    connect(this, &ContentView::pasteTitleSecondChanged, this, [](const QString &text) { fillActivity(text); });
    connect(this, &ContentView::showingFoldersChanged, this, &ContentView::updateFolderSheet);
    // The web view's inputs.
    connect(this, &ContentView::isLoadingChanged, this, &ContentView::scheduleWebViewUpdate);
    connect(this, &ContentView::needReloadChanged, this, &ContentView::scheduleWebViewUpdate);
    connect(this, &ContentView::dateToGoChanged, this, &ContentView::scheduleWebViewUpdate);
    connect(this, &ContentView::showingDetailChanged, this, &ContentView::showInspector);
    connect(this, &ContentView::isDropboxChanged, this, [this] {
        if (PrefView *prefs = prefView())
            prefs->isDropboxChanged();
    });
    // A refused refresh token signs the client out: the sign-in is offered again.
    DropboxClientRegistry::onSignedOut(this, [this] { setIsDropbox(false); });

    buildToolbar();
}

ContentView::~ContentView()
{
    // The shared web view outlives every window that shows it.
    if (QWebEngineView *view = sharedWebView(); view->parent() == this) {
        view->hide();
        view->setParent(nullptr);
    }
}

void ContentView::setIsDropbox(bool value)
{
    assignState(this, m_isDropbox, value, &ContentView::isDropboxChanged);
}

void ContentView::setShowingDetail(bool value)
{
    assignState(this, m_showingDetail, value, &ContentView::showingDetailChanged);
}

void ContentView::setShowingFolders(bool value)
{
    assignState(this, m_showingFolders, value, &ContentView::showingFoldersChanged);
}

void ContentView::setIsLoading(bool value)
{
    assignState(this, m_isLoading, value, &ContentView::isLoadingChanged);
}

void ContentView::setNeedReload(bool value)
{
    assignState(this, m_needReload, value, &ContentView::needReloadChanged);
}

void ContentView::setDateToGo(const QString &value)
{
    assignState(this, m_dateToGo, value, &ContentView::dateToGoChanged);
}

void ContentView::setPasteTitle(const PasteTitle &value)
{
    // Each half is compared on its own, so pasting only an activity runs fillActivity without
    // fillEventForm. When both change, the first half's signal is emitted first.
    const PasteTitle old = std::exchange(m_pasteTitle, value);
    if (old.first != value.first)
        Q_EMIT pasteTitleFirstChanged(value.first);
    if (old.second != value.second)
        Q_EMIT pasteTitleSecondChanged(value.second);
}

void ContentView::handleOpenURL(const QUrl &url)
{
    // Only an exact lowercase "ics" suffix counts; every other URL goes to the sign-in redirect
    // handler.
    if (QFileInfo(url.path()).suffix() == QLatin1String("ics")) {
        consolePrint("OPEN ICS", url.toString(QUrl::FullyEncoded));
        importICSFile(url, [view = QPointer<ContentView>(this)](const QString &day) {
            if (view)
                view->goToDate(day);
        });
        return;
    }
    DropboxClientRegistry::handleRedirectURL(
        url, [view = QPointer<ContentView>(this)](const std::optional<DropboxSignInResult> &result) {
            if (view)
                view->handleSignInResult(result);
        });
}

void ContentView::handleSignInResult(const std::optional<DropboxSignInResult> &result)
{
    // No result means nothing to report.
    if (!result)
        return;
    switch (result->kind) {
    case DropboxSignInResult::Kind::success: {
        consolePrint(
            QStringLiteral("Success! User is logged into %1.").arg(QLatin1String(DropboxClientRegistry::typeName)));
        // After a sign-in, a failed account check leaves isDropbox as it was, unlike the check at
        // startup.
        startAccountCheck(&ContentView::accountCheckedAfterSignIn);
        return;
    }
    case DropboxSignInResult::Kind::cancelled:
        consolePrint("Authorization flow was manually canceled by user!");
        return;
    case DropboxSignInResult::Kind::error:
        // The description as a quoted text, or nil when there is none.
        consolePrint("Error:", result->description ? QLatin1Char('"') + *result->description + QLatin1Char('"')
                                                   : QStringLiteral("nil"));
        return;
    }
}

void ContentView::checkDropbox()
{
    consolePrint("checking dropbox");
    // A token kept from an earlier run may still be on its way from the secret store.
    DropboxClientRegistry::whenReady([view = QPointer<ContentView>(this)] {
        if (view)
            view->startAccountCheck(&ContentView::accountChecked);
    });
}

void ContentView::startAccountCheck(void (ContentView::*checked)(const DropboxResult<DropboxAccount> &))
{
    const std::optional<DropboxClient> client = DropboxClientRegistry::authorizedClient();
    // Stored even when empty, so a signed-out registry also clears the stored client.
    setDropboxAccountClient(client);
    if (!client)
        return;
    // The member pointer chooses which handler gets the reply; the QPointer drops it if the view
    // is gone.
    client->getCurrentAccount(
        [view = QPointer<ContentView>(this), checked](const DropboxResult<DropboxAccount> &account) {
            if (view)
                (view->*checked)(account);
        });
}

namespace {

// The signed-in client with its paths resolved from the account's root namespace; nothing when nobody is signed in.
std::optional<DropboxClient> rerootedClient(const DropboxAccount &account)
{
    const std::optional<DropboxClient> client = DropboxClientRegistry::authorizedClient();
    if (!client)
        return std::nullopt;
    return client->withPathRoot(account.rootNamespaceId);
}

} // namespace

bool ContentView::takeAccount(const DropboxResult<DropboxAccount> &result)
{
    if (!result.value) {
        consolePrint("Error, not connected");
        return false;
    }
    // Replaces the client stored by startAccountCheck with one whose paths resolve from the
    // account's root namespace.
    setDropboxAccountClient(rerootedClient(*result.value));
    consolePrint("successful login");
    // A fresh sign-in as well: otherwise the picker's lists would stay empty until the next start.
    if (const std::optional<QString> entity = userEntity())
        loadCurrentEntityData(*entity);
    setIsDropbox(true);
    return true;
}

void ContentView::accountChecked(const DropboxResult<DropboxAccount> &result)
{
    consolePrint("success drop");
    // At startup a failed check also turns isDropbox off, so the preferences offer a sign-in.
    if (!takeAccount(result))
        setIsDropbox(false);
}

void ContentView::accountCheckedAfterSignIn(const DropboxResult<DropboxAccount> &result)
{
    takeAccount(result);
}

void ContentView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // std::exchange returns the old flag, so only the first show checks the account.
    if (!std::exchange(m_shownOnce, true))
        checkDropbox();
}

void ContentView::goToDate(const QString &day)
{
    const auto go = [this, day] {
        setDateToGo(day);
        // Toggling guarantees a change signal: setNeedReload emits only on a real change, so going
        // to the same day again would otherwise do nothing. Both writes give one web view update,
        // through scheduleWebViewUpdate.
        setNeedReload(!m_needReload);
    };
    // The states belong to the GUI thread: a call from a request's thread waits for its event loop.
    if (QThread::currentThread() == thread())
        go();
    else
        QMetaObject::invokeMethod(this, go, Qt::QueuedConnection);
}

void ContentView::updateFolderSheet(bool showing)
{
    if (m_folderView) {
        // Its own handler may be what closes it: it goes once that has returned.
        m_folderView->hide();
        m_folderView->deleteLater();
        m_folderView = nullptr;
    }
    if (!showing)
        return;
    // A new sheet is built each time it opens, bound to the folder and paste states, so it never
    // shows a stale choice.
    m_folderView =
        new FolderView({[this] { return m_showingFolders; }, [this](const bool &value) { setShowingFolders(value); }},
                       {[this] { return m_pasteTitle; }, [this](const PasteTitle &value) { setPasteTitle(value); }},
                       {u"Historique"_s, u"Quarvix"_s, u"Orlenza"_s, u"Divers"_s}, std::nullopt, std::nullopt,
                       QStringList(), u"/ESPACE MISSIONS/BZK - PROJETS"_s, window());
    m_folderView->open();
}

void ContentView::scheduleWebViewUpdate()
{
    // Folds every change made in one turn of the event loop into one updateNSView, which reads all
    // three states at once.
    if (m_updatePending)
        return;
    m_updatePending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_updatePending = false;
            m_webView.updateNSView();
        },
        Qt::QueuedConnection);
}

bool ContentView::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::ShortcutOverride || !watched->isWidgetType())
        return false;
    QWebEngineView *page = sharedWebView();
    auto *widget = static_cast<QWidget *>(watched);
    // Several windows may show the same page; only the view that holds it answers, and only for
    // the page or its inner widgets.
    if ((widget != page && !page->isAncestorOf(widget)) || !isAncestorOf(page))
        return false;
    // Left unaccepted, the key goes to the window's shortcuts instead of the page.
    return m_shortcutKeys.contains(static_cast<QKeyEvent *>(event)->keyCombination());
}

void ContentView::buildToolbar()
{
    m_toolbar = new QToolBar(this);
    m_toolbar->setObjectName(QStringLiteral("kovelaToolbar"));
    m_toolbar->setMovable(false);
    m_toolbar->setFloatable(false);
    m_toolbar->setIconSize(QSize(22, 22));

    // The page's navigation buttons have no visible item: they live on their shortcuts alone,
    // active while the page itself has the keyboard focus.
    const struct
    {
        QKeySequence keys;
        void (*action)();
    } shortcuts[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_Left), clickPrevious}, {QKeySequence(Qt::CTRL | Qt::Key_Up), clickToday},
        {QKeySequence(Qt::CTRL | Qt::Key_T), clickToday},       {QKeySequence(Qt::CTRL | Qt::Key_Right), clickNext},
        {QKeySequence(Qt::CTRL | Qt::Key_Down), clickRefresh},  {QKeySequence(Qt::CTRL | Qt::Key_R), clickRefresh},
    };
    for (const auto &entry : shortcuts) {
        auto *shortcut = new QShortcut(entry.keys, this, entry.action);
        shortcut->setContext(Qt::WindowShortcut);
        // Each sequence here has a single key combination, so keys[0] is all that the filter
        // needs.
        m_shortcutKeys.append(entry.keys[0]);
    }
    // A text field of the page would claim some of them (Ctrl+Right moves by word) before they reach the window.
    qApp->installEventFilter(this);

    const struct
    {
        const char *name;
        const char *themeIcon;
        QString text;
        std::function<void()> action;
    } buttons[] = {
        {"list.dash.header.rectangle", "folder-open", u"Choisir le projet et l'activité de l'événement ouvert"_s,
         [this] { setShowingFolders(!m_showingFolders); }},
        {"calendar", "x-office-calendar", u"Copier la feuille d'heures de la semaine affichée"_s, copyWeekTimesheet},
        {"video", "camera-video", u"Ouvrir le lien de la réunion de l'événement ouvert"_s, openMeetingLink},
        {"line.3.horizontal", "open-menu", u"Afficher ou masquer les préférences"_s,
         [this] { setShowingDetail(!m_showingDetail); }},
    };
    for (const auto &entry : buttons) {
        // The text is also the button's accessible name.
        QAction *action =
            m_toolbar->addAction(QIcon::fromTheme(QLatin1String(entry.themeIcon)), entry.text, this, entry.action);
        action->setObjectName(QLatin1String(entry.name));
        action->setToolTip(entry.text);
    }
    // Not every icon theme has the menu symbol.
    QAction *preferences = m_toolbar->actions().constLast();
    if (preferences->icon().isNull())
        preferences->setIcon(threeLinesIcon());
}

QWidget *ContentView::buildInspector()
{
    m_inspector = new QWidget(this);
    m_inspector->setObjectName(QStringLiteral("inspector"));
    m_inspector->setMaximumWidth(300);
    m_inspector->hide();
    auto *layout = new QVBoxLayout(m_inspector);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(8, 4, 4, 0);
    header->addStretch();
    auto *close = new QToolButton;
    close->setObjectName(QStringLiteral("closeInspector"));
    close->setIcon(QIcon::fromTheme(QStringLiteral("window-close")));
    close->setAutoRaise(true);
    close->setToolTip(QStringLiteral("Fermer les préférences"));
    close->setAccessibleName(QStringLiteral("Fermer les préférences"));
    connect(close, &QToolButton::clicked, this, [this] { setShowingDetail(false); });
    header->addWidget(close);
    layout->addLayout(header);

    m_inspectorContent = new QScrollArea;
    m_inspectorContent->setWidgetResizable(true);
    m_inspectorContent->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_inspectorContent->setFrameShape(QFrame::NoFrame);
    layout->addWidget(m_inspectorContent);
    return m_inspector;
}

PrefView *ContentView::prefView() const
{
    // Null while the inspector is hidden, since the content is deleted then; the isDropbox notice
    // reaches the preferences only while they are open.
    return qobject_cast<PrefView *>(m_inspectorContent->widget());
}

void ContentView::showInspector(bool shown)
{
    if (!shown) {
        m_inspector->hide();
        // takeWidget hands ownership back, so the view is deleted here and rebuilt on the next
        // show with fresh bindings.
        delete m_inspectorContent->takeWidget();
        return;
    }
    auto *prefs = new PrefView({}, {QStringLiteral("QMX"), QStringLiteral("BZK")},
                               {[this] { return m_needReload; }, [this](const bool &value) { setNeedReload(value); }},
                               {[this] { return m_isDropbox; }, [this](const bool &value) { setIsDropbox(value); }},
                               false, QString(), QString(), true);
    m_inspectorContent->setWidget(prefs);
    m_inspector->show();
}

} // namespace kovela
