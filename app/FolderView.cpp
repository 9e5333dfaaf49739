/*
 * Builds and runs the picker sheet: segment buttons choose a source, the list shows names from it,
 * and a combo box offers activities. segmentChanged fetches events, lists a Dropbox folder or
 * reads the entity's divers list, and the result reaches setDirectoryContents. Each asynchronous
 * answer carries the m_latestRequest it was made under and is dropped when a newer request exists.
 * A picked row fills the first half of pasteTitle and a picked activity the second; both close the
 * sheet through the showingFolders binding, except an Orlenza row, which descends into that
 * subfolder.
 */
#include "FolderView.h"

#include "Clipboard.h"
#include "Clock.h"
#include "Console.h"
#include "Defaults.h"
#include "DropboxAccount.h"
#include "EntityData.h"
#include "FolderEntries.h"
#include "ImportDates.h"
#include "KovelaApi.h"
#include "PickerHelpers.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace kovela {

using namespace Qt::StringLiterals;

namespace {

const QString history = u"Historique"_s;
const QString quarvix = u"Quarvix"_s;
const QString orlenza = u"Orlenza"_s;
const QString divers = u"Divers"_s;
const QString quarvixRoot = u"/ESPACE MISSIONS/QMX - PROJETS"_s;
const QString activityPrefix = u"•• "_s;
// The history spans now minus 14 days to now plus 14; with now on the 15th, that is the 1st to the
// 29th.
constexpr int historyWeeks = 2;

constexpr int contentWidth = 500;
constexpr int contentHeight = 400;
constexpr int padding = 20;
constexpr int extraTopPadding = 25;
constexpr int closePadding = 15;
constexpr int activityTopPadding = 15;

// Arrow keys move the current row only; a row is picked by a click or by Return.
class PickList : public QListWidget
{
public:
    using QListWidget::QListWidget;

protected:
    // Key presses leave the selection alone, so arrows pick nothing; Return picks through
    // activated.
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex &index, const QEvent *event) const override
    {
        if (event && event->type() == QEvent::KeyPress)
            return QItemSelectionModel::NoUpdate;
        return QListWidget::selectionCommand(index, event);
    }
};

} // namespace

// Shows the lists it is given but fetches nothing; the first load waits for the first showEvent.
FolderView::FolderView(Binding<bool> showingFolders, Binding<PasteTitle> pasteTitle, const QStringList &idAgence,
                       const std::optional<QStringList> &directoryContents,
                       const std::optional<QList<Event>> &directoryContents2, const QStringList &directoryActivities,
                       const QString &directoryTemp, QWidget *parent)
    : QDialog(parent), m_showingFolders(std::move(showingFolders)), m_pasteTitle(std::move(pasteTitle)),
      m_selectAgence(history), m_directoryContents(directoryContents), m_directoryContents2(directoryContents2),
      m_directoryActivities(directoryActivities), m_directoryTemp(directoryTemp)
{
    setObjectName(u"folderView"_s);
    setWindowModality(Qt::WindowModal);
    buildLayout(idAgence);
    showDirectoryContents();
    showActivities();
}

void FolderView::buildLayout(const QStringList &idAgence)
{
    auto *content = new QWidget(this);
    content->setFixedSize(contentWidth, contentHeight);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(padding, padding + extraTopPadding, padding, padding);
    outer->addWidget(content);
    outer->setSizeConstraint(QLayout::SetFixedSize);

    auto *rows = new QVBoxLayout(content);
    rows->setContentsMargins(0, 0, 0, 0);

    auto *segmentRow = new QHBoxLayout;
    auto *segmentLabel = new QLabel(u"Recherche dans :"_s, content);
    segmentRow->addWidget(segmentLabel);
    m_segments = new QButtonGroup(this);
    m_segments->setExclusive(true);
    auto *segmentButtons = new QHBoxLayout;
    segmentButtons->setSpacing(0);
    // Only the button equal to m_selectAgence, Historique at first, starts checked; the exclusive
    // group keeps one checked.
    for (const QString &title : idAgence) {
        auto *button = new QPushButton(title, content);
        button->setCheckable(true);
        button->setAutoDefault(false);
        button->setChecked(title == m_selectAgence);
        m_segments->addButton(button);
        segmentButtons->addWidget(button);
    }
    segmentRow->addLayout(segmentButtons, 1);
    rows->addLayout(segmentRow);
    connect(m_segments, &QButtonGroup::buttonClicked, this,
            [this](QAbstractButton *button) { setSelectAgence(button->text()); });

    m_list = new PickList(content);
    m_list->setObjectName(u"directoryContents"_s);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setAccessibleName(u"Dossiers, titres et éléments"_s);
    rows->addWidget(m_list, 1);
    // Every selection change counts as a pick unless m_refillingList marks it as the code's own.
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (m_refillingList)
            return;
        const QList<QListWidgetItem *> selected = m_list->selectedItems();
        setSelectItem(selected.isEmpty() ? std::nullopt : std::optional<QString>(selected.first()->text()));
    });
    // Activating a row that is already selected changes no selection, so it picks nothing again.
    connect(m_list, &QAbstractItemView::activated, this, [this](const QModelIndex &index) {
        m_list->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
    });

    auto *activityRow = new QHBoxLayout;
    activityRow->setContentsMargins(0, activityTopPadding, 0, 0);
    auto *activityLabel = new QLabel(u"Activité Sorbel :"_s, content);
    m_activities = new QComboBox(content);
    m_activities->setObjectName(u"directoryActivities"_s);
    m_activities->setPlaceholderText(u"Choisir l'activité"_s);
    activityLabel->setBuddy(m_activities);
    activityRow->addWidget(activityLabel);
    activityRow->addWidget(m_activities, 1);
    rows->addLayout(activityRow);
    connect(m_activities, &QComboBox::activated, this, &FolderView::setSelectActivity);

    m_closeButton = new QToolButton(this);
    m_closeButton->setObjectName(u"xmark"_s);
    m_closeButton->setIcon(QIcon::fromTheme(u"window-close"_s, style()->standardIcon(QStyle::SP_TitleBarCloseButton)));
    m_closeButton->setIconSize(QSize(20, 20));
    m_closeButton->setAutoRaise(true);
    m_closeButton->setToolTip(u"Fermer"_s);
    m_closeButton->setAccessibleName(u"Fermer"_s);
    connect(m_closeButton, &QToolButton::clicked, this, [this] { m_showingFolders.set(!m_showingFolders.get()); });
}

// Runs once, on the first showing only.
void FolderView::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_appeared)
        return;
    m_appeared = true;
    selectUserEntity();
    loadActivities();
}

void FolderView::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    m_closeButton->adjustSize();
    // The close button is outside the layout, so it is placed by hand at the top right,
    // closePadding in from both edges, and raised above the content.
    m_closeButton->move(width() - closePadding - m_closeButton->width(), closePadding);
    m_closeButton->raise();
}

// Escape goes through the binding instead of QDialog's own hide.
void FolderView::reject()
{
    closeSheet();
}

void FolderView::closeSheet()
{
    m_showingFolders.set(false);
}

void FolderView::setSelectAgence(const QString &segment)
{
    if (assignSelectAgence(segment))
        segmentChanged(segment);
}

// Changes the state and the buttons without running the reaction, and answers whether anything
// changed, so each caller decides when to react.
bool FolderView::assignSelectAgence(const QString &segment)
{
    if (segment == m_selectAgence)
        return false;
    m_selectAgence = segment;
    for (QAbstractButton *button : m_segments->buttons())
        button->setChecked(button->text() == segment);
    return true;
}

// nullopt and an empty string count as the same pick; the reaction runs only when the text
// changes.
void FolderView::setSelectItem(const std::optional<QString> &item)
{
    const QString previous = m_selectItem.value_or(QString());
    m_selectItem = item;
    showSelectedItem();
    const QString current = item.value_or(QString());
    if (current != previous)
        itemSelected(current);
}

void FolderView::setSelectActivity(int position)
{
    if (position == m_selectActivity)
        return;
    m_selectActivity = position;
    m_activities->setCurrentIndex(position);
    activityChanged(position);
}

void FolderView::selectUserEntity()
{
    // A QMX entity opens on Quarvix and any other on Orlenza; if that segment was already
    // selected, nothing is fetched.
    const bool changed = assignSelectAgence(userEntity() == u"QMX"_s ? quarvix : orlenza);
    consolePrint("loading agency", m_selectAgence);
    // The change reaction comes after the step that made the change.
    if (changed)
        segmentChanged(m_selectAgence);
}

void FolderView::segmentChanged(const QString &segment)
{
    consolePrint("new agency", m_selectAgence);
    consolePrint("segment", segment);
    // Bumped for every segment, even one that fetches nothing, so answers still pending from the
    // previous one are dropped.
    ++m_latestRequest;
    if (segment == history) {
        const QDateTime now = Clock::now().toTimeZone(Clock::zone());
        const quint64 request = m_latestRequest;
        // The answer is queued onto the view's thread, where the guarded pointer and the request
        // number are checked again.
        fetchEvents(dayString(now.addDays(-7 * historyWeeks)), dayString(now.addDays(7 * historyWeeks)),
                    [view = QPointer<FolderView>(this), request](const QList<Event> &events) {
                        if (!view)
                            return;
                        QMetaObject::invokeMethod(
                            view.data(),
                            [view, request, events] {
                                if (view && view->m_latestRequest == request)
                                    view->historyLoaded(events);
                            },
                            Qt::QueuedConnection);
                    });
    } else if (segment == quarvix) {
        listFolder(quarvixRoot, &FolderView::foldersListed);
    } else if (segment == orlenza) {
        listFolder(m_directoryTemp, &FolderView::foldersListed);
    } else if (segment == divers) {
        consolePrint("DIVERS");
        // Without a list already shown, Divers changes nothing; otherwise only the string entries
        // of the entity's divers are listed.
        if (!m_directoryContents)
            return;
        QStringList items;
        if (const std::shared_ptr<EntityData> settings = currentEntityData()) {
            for (const QVariant &item : settings->divers) {
                if (item.typeId() == QMetaType::QString)
                    items.append(item.toString());
            }
        }
        setDirectoryContents(items);
    }
}

void FolderView::listFolder(const QString &path, void (FolderView::*handler)(const QStringList &names))
{
    // Without a signed-in client nothing is asked and the list stays as it is.
    const std::optional<DropboxClient> client = dropboxAccountClient();
    if (!client)
        return;
    const quint64 request = m_latestRequest;
    client->listFolder(
        path, [view = QPointer<FolderView>(this), request, handler](const DropboxResult<DropboxFolderPage> &answer) {
            folderEntryNames(answer.value, [&](const QStringList &names) {
                if (view && view->m_latestRequest == request)
                    (view.data()->*handler)(names);
            });
        });
}

void FolderView::historyLoaded(const QList<Event> &events)
{
    // The titles are set first, which clears m_directoryContents2, and only then are the events
    // stored, so both stay aligned by position.
    const DistinctEvents distinct = distinctEventsByTitle(events);
    setDirectoryContents(distinct.titles);
    m_directoryContents2 = distinct.events;
}

void FolderView::foldersListed(const QStringList &names)
{
    setDirectoryContents(sortedNames(names));
}

void FolderView::subfoldersListed(const QStringList &names)
{
    setDirectoryContents(names);
}

void FolderView::setDirectoryContents(const std::optional<QStringList> &names)
{
    m_directoryContents = names;
    // The events stand behind the titles of a history answer only; any other list has none.
    m_directoryContents2.reset();
    showDirectoryContents();
}

void FolderView::itemSelected(const QString &name)
{
    if (ClipboardWriter *clipboard = clipboardWriter())
        clipboard->setText(name);

    // In the history the row is completed from the event at the same position: title "A", numero
    // "7" and activite "B" give "A7•• B".
    QString text = name;
    if (m_selectAgence == history && m_directoryContents && m_directoryContents2) {
        const qsizetype position = m_directoryContents->indexOf(name);
        if (position >= 0 && position < m_directoryContents2->size()) {
            const Event &event = m_directoryContents2->at(position);
            text = event.title + event.numero.value_or(QString());
            if (event.activite)
                text += activityPrefix + *event.activite;
        }
    }
    consolePrint("ITEM", text);
    m_pasteTitle.set({text, m_pasteTitle.get().second});

    // Outside Orlenza a pick closes the sheet; in Orlenza the name extends m_directoryTemp and
    // that subfolder is listed instead.
    if (m_selectAgence != orlenza) {
        closeSheet();
        return;
    }
    m_directoryTemp += u'/' + name;
    ++m_latestRequest;
    listFolder(m_directoryTemp, &FolderView::subfoldersListed);
}

void FolderView::loadActivities()
{
    const std::shared_ptr<EntityData> settings = currentEntityData();
    // When there is no entity data, or stringList answers nothing, the box is emptied and
    // disabled.
    m_directoryActivities = settings ? stringList(settings->activites).value_or(QStringList()) : QStringList();
    showActivities();
}

void FolderView::activityChanged(int position)
{
    consolePrint("CHANGE ACTIVITY");
    // value() answers an empty string for an out-of-range position, which leaves only the prefix.
    m_pasteTitle.set({m_pasteTitle.get().first, activityPrefix + m_directoryActivities.value(position)});
    closeSheet();
}

void FolderView::showDirectoryContents()
{
    // Clearing and refilling change the selection, and the flag keeps those changes from counting
    // as picks.
    m_refillingList = true;
    m_list->clear();
    if (m_directoryContents)
        m_list->addItems(*m_directoryContents);
    showSelectedItem();
    m_refillingList = false;
}

void FolderView::showSelectedItem()
{
    // Restores the flag instead of clearing it, because showDirectoryContents calls this while
    // already holding it.
    const bool wasRefilling = std::exchange(m_refillingList, true);
    m_list->clearSelection();
    if (m_selectItem) {
        const QList<QListWidgetItem *> rows = m_list->findItems(*m_selectItem, Qt::MatchExactly);
        if (!rows.isEmpty())
            rows.first()->setSelected(true);
    }
    m_refillingList = wasRefilling;
}

void FolderView::showActivities()
{
    const QSignalBlocker blocker(m_activities);
    m_activities->clear();
    m_activities->addItems(m_directoryActivities);
    // An index past the end gives -1, which shows the placeholder.
    m_activities->setCurrentIndex(m_selectActivity < m_directoryActivities.size() ? m_selectActivity : -1);
    m_activities->setEnabled(!m_directoryActivities.isEmpty());
}

} // namespace kovela
