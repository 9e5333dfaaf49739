/*
 * Builds the preferences panel. A user section (agency picker and team list) and a new-project
 * section share one expanded state, so only one of them is open. A preferences section holds a
 * settings button, an optional update view and a sign-in button. Each setter stores its value,
 * shows it in its widget and emits a signal only on a real change; m_showingSelection keeps list
 * changes made by code from feeding back into setSelectPeople. On the first showing the stored
 * entity is stored and loaded, and the team is fetched asynchronously, after which the stored user
 * is selected. Picking another user or creating a project flips the needReload binding; the
 * settings sheet is a window-modal dialog kept in step with GoToAdmin.
 */
#include "PrefView.h"

#include "AssignState.h"
#include "ColorSwatchView.h"
#include "Console.h"
#include "Defaults.h"
#include "Dialogs.h"
#include "DropboxSignIn.h"
#include "EntityData.h"
#include "PrefWebView.h"
#include "ServiceConfig.h"
#include "UpdateCommand.h"

#include <QButtonGroup>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace kovela {

namespace {

// A section's header: its title beside its symbol, 10 pixels above and below. A collapsible one is a checkable
// button whose check is the section's expanded state, with a disclosure arrow.
struct SectionHeader
{
    // The outer widget the caller lays out; title and arrow sit in its layout.
    QWidget *row;
    QToolButton *title;
    // Null for a non-collapsible header, so showExpanded must only be given collapsible ones.
    QToolButton *arrow;
};

SectionHeader makeHeader(const QString &title, const char *icon, const QString &name, bool collapsible)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 10, 0, 10);
    auto *button = new QToolButton;
    button->setObjectName(name);
    button->setText(title);
    button->setIcon(QIcon::fromTheme(QLatin1String(icon)));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    // A header, not a pressed button: the arrow shows whether the section is open.
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 2px 0; }"));
    QFont font = button->font();
    font.setBold(true);
    button->setFont(font);
    button->setCheckable(collapsible);
    // A non-collapsible header is neither checkable nor focusable, so neither a click nor the
    // keyboard can toggle it.
    button->setFocusPolicy(collapsible ? Qt::StrongFocus : Qt::NoFocus);
    layout->addWidget(button);
    layout->addStretch();
    QToolButton *arrow = nullptr;
    if (collapsible) {
        arrow = new QToolButton;
        arrow->setAutoRaise(true);
        arrow->setFocusPolicy(Qt::NoFocus);
        // The arrow only toggles the title button, so the title's toggled signal is the one place
        // a section's state changes.
        QObject::connect(arrow, &QToolButton::clicked, button, &QToolButton::toggle);
        layout->addWidget(arrow);
    }
    return {row, button, arrow};
}

void showExpanded(const SectionHeader &header, QWidget *content, bool expanded)
{
    // Signals are blocked while the check is set, so showing a state does not emit toggled and
    // loop back into setIsExpandedPeople.
    const QSignalBlocker blocker(header.title);
    header.title->setChecked(expanded);
    header.arrow->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
    header.arrow->setAccessibleName(expanded ? QStringLiteral("Replier") : QStringLiteral("Déplier"));
    content->setVisible(expanded);
}

// A sunken horizontal rule with 30 pixels above it, between two sections.
QWidget *divider()
{
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 30, 0, 0);
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line);
    return box;
}

QString settingsPageUrl()
{
    const ServiceConfig *config = serviceConfig();
    if (!config)
        return {};
    // Empty without a valid configuration; otherwise base URL, shared calendar key and settings
    // path joined as they stand, with no separator added.
    return config->webBaseUrl + config->sharedCalendarKey + QStringLiteral("/settings/general/list");
}

} // namespace

PrefView::PrefView(const QList<KovelaPeople> &teamPeople, const QStringList &idAgence, Binding<bool> needReload,
                   Binding<bool> isDropbox, bool GoToAdmin, const QString &urlTemp, const QString &projectName,
                   bool isExpandedPeople, QWidget *parent)
    : QWidget(parent), m_teamPeople(teamPeople), m_idAgence(idAgence), m_needReload(std::move(needReload)),
      m_isDropbox(std::move(isDropbox)), m_GoToAdmin(GoToAdmin), m_urlTemp(urlTemp), m_projectName(projectName),
      m_isExpandedPeople(isExpandedPeople)
{
    auto *layout = new QVBoxLayout(this);
    layout->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

    const SectionHeader users =
        makeHeader(QStringLiteral("UTILISATEUR"), "system-users", QStringLiteral("userSection"), true);
    QWidget *userContent = makeUserSection();
    const SectionHeader project =
        makeHeader(QStringLiteral("NOUVEAU PROJET"), "folder-new", QStringLiteral("projectSection"), true);
    QWidget *projectContent = makeProjectSection();
    const SectionHeader preferences =
        makeHeader(QStringLiteral("PRÉFÉRENCES"), "preferences-system", QStringLiteral("preferencesSection"), false);
    // The two dividers are created here; the layout takes ownership of every widget in the list.
    for (QWidget *widget : {users.row, userContent, divider(), project.row, projectContent, divider(), preferences.row,
                            makePreferencesSection()})
        layout->addWidget(widget);
    layout->addStretch();

    // One expanded state for both: opening either section closes the other.
    connect(users.title, &QToolButton::toggled, this, [this](bool expanded) { setIsExpandedPeople(expanded); });
    // Checking the project title emits toggled(true), which sets isExpandedPeople to false;
    // showSections then checks the project title and unchecks the users title with their signals
    // blocked.
    connect(project.title, &QToolButton::toggled, this, [this](bool expanded) { setIsExpandedPeople(!expanded); });
    const auto showSections = [users, userContent, project, projectContent](bool expanded) {
        showExpanded(users, userContent, expanded);
        showExpanded(project, projectContent, !expanded);
    };
    // Applied directly, because the signal connected below fires only on changes.
    showSections(m_isExpandedPeople);
    connect(this, &PrefView::isExpandedPeopleChanged, this, showSections);
    // Opened again, the picker and the list are shown again.
    connect(this, &PrefView::isExpandedPeopleChanged, this, [this](bool expanded) {
        // Before the first showing, showEvent does these loads itself; m_appeared keeps state
        // changes made before then from fetching.
        if (expanded && m_appeared) {
            loadAgency();
            loadUsers();
        }
    });
    // Opens the sheet directly, since the constructor bypasses setGoToAdmin.
    if (m_GoToAdmin)
        showSettingsSheet(true);
}

PrefView::~PrefView()
{
    // Removes a sheet still open when the panel is destroyed; its parent is window(), which need
    // not be this panel.
    delete m_settingsDialog;
}

QWidget *PrefView::makeUserSection()
{
    auto *section = new QWidget;
    auto *layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *pickerRow = new QHBoxLayout;
    pickerRow->addWidget(new QLabel(QStringLiteral("Agence")));
    m_agencies = new QButtonGroup(this);
    m_agencies->setExclusive(true);
    // Button ids are indexes into m_idAgence, which idClicked maps back to a code; the option
    // equal to m_selectAgence starts checked.
    for (qsizetype i = 0; i < m_idAgence.size(); ++i) {
        auto *option = new QToolButton;
        option->setObjectName(QStringLiteral("agence_") + m_idAgence.at(i));
        option->setText(m_idAgence.at(i));
        option->setCheckable(true);
        option->setChecked(m_idAgence.at(i) == m_selectAgence);
        option->setToolButtonStyle(Qt::ToolButtonTextOnly);
        m_agencies->addButton(option, int(i));
        pickerRow->addWidget(option);
    }
    pickerRow->addStretch();
    connect(m_agencies, &QButtonGroup::idClicked, this, [this](int id) { setSelectAgence(m_idAgence.at(id)); });
    layout->addLayout(pickerRow);

    m_userList = new QListWidget;
    m_userList->setObjectName(QStringLiteral("userList"));
    m_userList->setAccessibleName(QStringLiteral("Utilisateurs"));
    m_userList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_userList->setMinimumSize(200, 360);
    // Selections made by code are ignored through m_showingSelection; a user's pick maps the row
    // back to the person at the same index.
    connect(m_userList, &QListWidget::itemSelectionChanged, this, [this] {
        if (m_showingSelection)
            return;
        const QList<QListWidgetItem *> selected = m_userList->selectedItems();
        if (selected.isEmpty())
            setSelectPeople(std::nullopt);
        else
            setSelectPeople(m_teamPeople.value(m_userList->row(selected.first())));
    });
    layout->addWidget(m_userList);
    // Fills the list from the constructor's team and shows the current selection.
    setTeamPeople(m_teamPeople);
    return section;
}

QWidget *PrefView::makeProjectSection()
{
    auto *section = new QWidget;
    auto *layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);

    // The swatch view reads m_selectColor and writes through setSelectColor, so the panel holds
    // the one copy of the chosen color.
    m_swatches = new ColorSwatchView({[this] { return m_selectColor; }, [this](const int &n) { setSelectColor(n); }});
    m_swatches->setObjectName(QStringLiteral("colorSwatches"));
    layout->addWidget(m_swatches);

    m_projectField = new QLineEdit(m_projectName);
    m_projectField->setObjectName(QStringLiteral("projectName"));
    m_projectField->setPlaceholderText(QStringLiteral("Nom du projet : "));
    m_projectField->setAccessibleName(QStringLiteral("Nom du projet"));
    // Every change of the text, however it came (typed, pasted, an input method, assistive technology).
    connect(m_projectField, &QLineEdit::textChanged, this, &PrefView::setProjectName);
    layout->addWidget(m_projectField);

    auto *create = new QPushButton(QStringLiteral("Créer le projet"));
    create->setObjectName(QStringLiteral("createProject"));
    create->setAutoDefault(false);
    connect(create, &QPushButton::clicked, this, &PrefView::createProject);
    layout->addWidget(create);
    return section;
}

QWidget *PrefView::makePreferencesSection()
{
    auto *section = new QWidget;
    auto *layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *settings = new QPushButton(QStringLiteral("Préférences Kovela"));
    settings->setObjectName(QStringLiteral("openSettings"));
    // Toggles GoToAdmin, whose setter opens or closes the sheet.
    connect(settings, &QPushButton::clicked, this, [this] { setGoToAdmin(!m_GoToAdmin); });
    layout->addWidget(settings);

    // A null return adds no update view.
    if (CheckForUpdatesView *update = makeCheckForUpdatesView(section)) {
        update->setObjectName(QStringLiteral("checkForUpdates"));
        layout->addWidget(update);
    }

    m_dropboxButton = new QPushButton;
    m_dropboxButton->setObjectName(QStringLiteral("dropbox"));
    connect(m_dropboxButton, &QPushButton::clicked, this, &signInDropbox);
    layout->addWidget(m_dropboxButton);
    // Gives the button its first text and enabled state from the binding.
    isDropboxChanged();
    return section;
}

void PrefView::isDropboxChanged()
{
    const bool signedIn = m_isDropbox.get();
    m_dropboxButton->setText(signedIn ? QStringLiteral("Connection à Dropbox OK")
                                      : QStringLiteral("Connection à Dropbox"));
    // Once signed in, the button shows a confirming text and is disabled.
    m_dropboxButton->setEnabled(!signedIn);
}

void PrefView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Loads happen on the first showing only; later showings rely on the expanded-state handler to
    // load again.
    if (m_appeared)
        return;
    m_appeared = true;
    // On what was configured before this showing: a default entity stored now is shown in its open section.
    collapseUserSection();
    loadAgency();
    loadUsers();
}

void PrefView::setTeamPeople(const QList<KovelaPeople> &people)
{
    // Rebuilds one row per person in order with selection signals suppressed, then restores the
    // selection by value; teamPeopleChanged fires only when the list differs.
    const bool changed = m_teamPeople != people;
    m_teamPeople = people;
    m_showingSelection = true;
    m_userList->clear();
    for (const KovelaPeople &person : m_teamPeople)
        m_userList->addItem(person.name);
    m_showingSelection = false;
    showSelection();
    if (changed)
        Q_EMIT teamPeopleChanged();
}

void PrefView::setSelectPeople(const std::optional<KovelaPeople> &person)
{
    // An equal person returns early, so selecting the stored user again triggers no signal and no
    // reload.
    if (m_selectPeople == person)
        return;
    m_selectPeople = person;
    showSelection();
    Q_EMIT selectPeopleChanged(person);
    userChanged(person);
}

void PrefView::showSelection()
{
    // Rows stand for whole users: the selected row is the first one equal to the selection.
    const qsizetype row = m_selectPeople ? m_teamPeople.indexOf(*m_selectPeople) : -1;
    m_showingSelection = true;
    if (row < 0)
        m_userList->clearSelection();
    else
        m_userList->setCurrentRow(int(row));
    m_showingSelection = false;
}

void PrefView::setSelectAgence(const QString &code)
{
    if (m_selectAgence == code)
        return;
    m_selectAgence = code;
    // An unknown code gives index -1; no button has that id, so button() returns null and the
    // branch below runs.
    const qsizetype index = m_idAgence.indexOf(code);
    if (QAbstractButton *option = m_agencies->button(int(index)))
        option->setChecked(true);
    else if (QAbstractButton *checked = m_agencies->checkedButton()) {
        // A code the picker does not offer leaves no option chosen.
        m_agencies->setExclusive(false);
        checked->setChecked(false);
        m_agencies->setExclusive(true);
    }
    Q_EMIT selectAgenceChanged(code);
    // Each new code is stored and its data loaded at once.
    entityChanged(code);
}

void PrefView::setGoToAdmin(bool value)
{
    if (m_GoToAdmin == value)
        return;
    m_GoToAdmin = value;
    Q_EMIT GoToAdminChanged(value);
    // The sheet follows the new value right after the signal.
    showSettingsSheet(value);
}

void PrefView::setProjectName(const QString &name)
{
    if (m_projectName == name)
        return;
    m_projectName = name;
    // Writes the field only when it differs, so a change coming from the field is not written back
    // into it.
    if (m_projectField->text() != name)
        m_projectField->setText(name);
    Q_EMIT projectNameChanged(name);
}

void PrefView::setSelectColor(int number)
{
    if (m_selectColor == number)
        return;
    m_selectColor = number;
    // Repaints the swatches so the new choice shows.
    m_swatches->update();
    Q_EMIT selectColorChanged(number);
}

void PrefView::setIsExpandedPeople(bool value)
{
    assignState(this, m_isExpandedPeople, value, &PrefView::isExpandedPeopleChanged);
}

void PrefView::loadAgency()
{
    const std::optional<QString> stored = userEntity();
    // Without a stored entity the default code is used.
    const QString code = stored.value_or(QStringLiteral("QMX"));
    // The entity shown is the one in force: a newcomer's default is stored and loaded as a choice would be.
    if (!stored && m_selectAgence == code)
        entityChanged(code);
    else
        setSelectAgence(code);
    consolePrint("loading agency", m_selectAgence);
}

void PrefView::entityChanged(const QString &code)
{
    setUserEntity(code);
    loadCurrentEntityData(code);
}

void PrefView::loadUsers()
{
    // The QPointer drops a reply that arrives after the panel is destroyed; the subcalendar list
    // is ignored.
    fetchUsers([view = QPointer<PrefView>(this)](const QList<KovelaPeople> &users, const QList<SubCalStruct> &) {
        if (view)
            view->usersLoaded(users);
    });
}

void PrefView::usersLoaded(const QList<KovelaPeople> &users)
{
    setTeamPeople(users);
    // A missing stored id becomes 0; with no match the selection left by setTeamPeople stands.
    const qint64 stored = userId().value_or(0);
    for (const KovelaPeople &person : users) {
        if (person.id == stored) {
            setSelectPeople(person);
            return;
        }
    }
}

void PrefView::userChanged(const std::optional<KovelaPeople> &person)
{
    if (!person) {
        // The calendar shown stays as it is.
        defaults().remove(QStringLiteral("userId"));
        return;
    }
    // The stored user, selected again as the list arrives: a reload would lose what is typed in the page.
    if (userId() == person->id && userUrl() == person->url)
        return;
    setUserId(person->id);
    setUserUrl(person->url);
    // needReload is a toggle: flipping it, whatever its value, signals that the calendar must
    // reload.
    m_needReload.set(!m_needReload.get());
}

void PrefView::collapseUserSection()
{
    // With an entity and a nonzero user stored, the expanded state is flipped: a panel opened with
    // users expanded shows the project section instead.
    if (userEntity() && userId().value_or(0) != 0)
        setIsExpandedPeople(!m_isExpandedPeople);
}

void PrefView::createProject()
{
    // An empty name creates nothing.
    if (m_projectName.isEmpty())
        return;
    // The subcalendar is named with a "Projets > " prefix and gets the color number as text; the
    // reply reaches projectCreated only while the panel exists.
    createSubcalendar(QStringLiteral("Projets > ") + m_projectName, QString::number(m_selectColor),
                      [view = QPointer<PrefView>(this)](bool success) {
                          if (view)
                              view->projectCreated(success);
                      });
}

void PrefView::projectCreated(bool success)
{
    if (!success)
        return;
    // Taken before the alert, whose own event loop can delete this panel.
    const QPointer<PrefView> self(this);
    const bool confirmed = showAlert(QStringLiteral("Kovela"),
                                     QStringLiteral("le projet\n\"") + m_projectName + QStringLiteral("\"\na été créé"),
                                     QStringLiteral("OK"));
    // The panel may have been closed while the alert was up.
    if (!confirmed || !self)
        return;
    // Reloads so the new project shows, then clears the name, which also empties the field.
    m_needReload.set(!m_needReload.get());
    setProjectName(QString());
}

QWidget *PrefView::settingsSheet()
{
    auto *sheet = new QWidget;
    auto *layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *model = new WebViewModel(settingsPageUrl());
    auto *web = new PrefWebView(model, sheet);
    // Created unparented, the model is handed to the web view so it lives as long as the view.
    model->setParent(web);
    web->setObjectName(QStringLiteral("settingsWebView"));
    web->setFixedSize(900, 700);
    layout->addWidget(web, 0, Qt::AlignTop | Qt::AlignLeft);

    // Drawn over the page's top-leading corner.
    auto *close = new QToolButton(sheet);
    close->setObjectName(QStringLiteral("closeSettings"));
    close->setIcon(QIcon::fromTheme(QStringLiteral("window-close")));
    close->setIconSize(QSize(20, 20));
    close->setAutoRaise(true);
    close->setToolTip(QStringLiteral("Fermer"));
    close->setAccessibleName(QStringLiteral("Fermer"));
    // Placed by hand at (18, 18), outside the layout, and raised so it stays above the web view.
    close->move(18, 18);
    close->raise();
    // While the sheet is open GoToAdmin is true, so this toggle closes it.
    connect(close, &QToolButton::clicked, this, [this] { setGoToAdmin(!m_GoToAdmin); });
    return sheet;
}

void PrefView::showSettingsSheet(bool shown)
{
    if (!shown) {
        if (m_settingsDialog)
            m_settingsDialog->close();
        return;
    }
    // At most one sheet exists; a request while one is open does nothing.
    if (m_settingsDialog)
        return;
    auto *dialog = new QDialog(window());
    dialog->setObjectName(QStringLiteral("settingsSheet"));
    dialog->setWindowTitle(QStringLiteral("Préférences Kovela"));
    dialog->setWindowModality(Qt::WindowModal);
    // The dialog deletes itself once closed; finished, connected below, resets GoToAdmin whatever
    // closed it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(settingsSheet());
    // The page holds the keyboard focus and keeps Escape to itself; the sheet takes it first, as a dialog does.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), dialog, dialog, &QDialog::reject);
    escape->setContext(Qt::WindowShortcut);
    // Closed by its button, Escape or the window system, the sheet ends GoToAdmin either way.
    connect(dialog, &QDialog::finished, this, [this] { setGoToAdmin(false); });
    m_settingsDialog = dialog;
    // open() shows the sheet window-modal without blocking, so the constructor can call this and
    // go on.
    dialog->open();
}

} // namespace kovela
