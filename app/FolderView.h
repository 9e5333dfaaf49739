#pragma once

#include "Event.h"
#include "WebView.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

class QButtonGroup;
class QComboBox;
class QListWidget;
class QToolButton;

namespace kovela {

// The picker sheet: a project folder of either entity (Dropbox), one of the user's recent event titles or a
// miscellaneous item of the entity settings, and an activity. An item pick goes to the clipboard and to the first
// text of pasteTitle, an activity pick to its second; the sheet closes itself through showingFolders.
//
// Window-modal over its parent window; made anew for every showing, so each starts from the initial values.
// Change handlers run only when their state actually changes, never for the initial values.
class FolderView : public QDialog
{
    Q_OBJECT
public:
    using PasteTitle = std::pair<QString, QString>;

    FolderView(Binding<bool> showingFolders, Binding<PasteTitle> pasteTitle, const QStringList &idAgence,
               const std::optional<QStringList> &directoryContents,
               const std::optional<QList<Event>> &directoryContents2, const QStringList &directoryActivities,
               const QString &directoryTemp, QWidget *parent = nullptr);

    QString selectAgence() const { return m_selectAgence; }
    std::optional<QString> selectItem() const { return m_selectItem; }
    int selectActivity() const { return m_selectActivity; }
    std::optional<QStringList> directoryContents() const { return m_directoryContents; }
    QStringList directoryActivities() const { return m_directoryActivities; }
    QString directoryTemp() const { return m_directoryTemp; }

    // The user's choices; each runs its change handler when the value changes.
    void setSelectAgence(const QString &segment);
    void setSelectItem(const std::optional<QString> &item);
    void setSelectActivity(int position);

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    // Escape, and the window's own close.
    void reject() override;

private:
    // Sets the segment without its change handler; true when it changed.
    bool assignSelectAgence(const QString &segment);
    void selectUserEntity();
    void segmentChanged(const QString &segment);
    void historyLoaded(const QList<Event> &events);
    void foldersListed(const QStringList &names);
    void itemSelected(const QString &name);
    void subfoldersListed(const QStringList &names);
    void loadActivities();
    void activityChanged(int position);

    // Lists path on Dropbox when a client is signed in; the names go to handler unless a later request was made.
    void listFolder(const QString &path, void (FolderView::*handler)(const QStringList &names));
    void setDirectoryContents(const std::optional<QStringList> &names);
    void closeSheet(); // through showingFolders, so the main view knows

    void buildLayout(const QStringList &idAgence);
    void showDirectoryContents();
    void showSelectedItem();
    void showActivities();

    Binding<bool> m_showingFolders;
    Binding<PasteTitle> m_pasteTitle;
    QString m_selectAgence;
    std::optional<QString> m_selectItem;
    // No entry at first: the pop-up acts on a change only, so an entry shown as chosen could never be picked.
    int m_selectActivity = -1;
    std::optional<QStringList> m_directoryContents;
    std::optional<QList<Event>> m_directoryContents2;
    QStringList m_directoryActivities;
    QString m_directoryTemp;

    // Only the answer to the latest request of this showing may fill the list.
    quint64 m_latestRequest = 0;
    bool m_appeared = false;
    bool m_refillingList = false; // the list widget is being refilled: its selection changes are not the user's

    QButtonGroup *m_segments = nullptr;
    QListWidget *m_list = nullptr;
    QComboBox *m_activities = nullptr;
    QToolButton *m_closeButton = nullptr;
};

} // namespace kovela
