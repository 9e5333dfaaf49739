#pragma once

#include "Binding.h"
#include "UsersAndProjects.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QButtonGroup;
class QLineEdit;
class QListWidget;
class QPushButton;
class QToolButton;

namespace kovela {

class ColorSwatchView;

// The preferences: the user's entity and the user (section "UTILISATEUR"), a new project with its colour
// ("NOUVEAU PROJET"; exactly one of the two is open), and "PRÉFÉRENCES": the service's settings page, the
// update check and the Dropbox sign-in. Its state lives in its fields, the settings and the current entity data.
// The change handlers run only when a value actually changes.
class PrefView : public QWidget
{
    Q_OBJECT
public:
    PrefView(const QList<KovelaPeople> &teamPeople, const QStringList &idAgence, Binding<bool> needReload,
             Binding<bool> isDropbox, bool GoToAdmin, const QString &urlTemp, const QString &projectName,
             bool isExpandedPeople, QWidget *parent = nullptr);
    ~PrefView() override;

    QList<KovelaPeople> teamPeople() const { return m_teamPeople; }
    std::optional<KovelaPeople> selectPeople() const { return m_selectPeople; }
    QStringList idAgence() const { return m_idAgence; }
    QString selectAgence() const { return m_selectAgence; }
    bool GoToAdmin() const { return m_GoToAdmin; }
    QString urlTemp() const { return m_urlTemp; }
    QString projectName() const { return m_projectName; }
    int selectColor() const { return m_selectColor; }
    bool isExpandedPeople() const { return m_isExpandedPeople; }

    void setTeamPeople(const QList<KovelaPeople> &people);
    void setSelectPeople(const std::optional<KovelaPeople> &person);
    void setSelectAgence(const QString &code);
    void setGoToAdmin(bool value);
    void setProjectName(const QString &name);
    void setSelectColor(int number);
    void setIsExpandedPeople(bool value);

    // The settings sheet while GoToAdmin is true; null otherwise.
    QDialog *settingsDialog() const { return m_settingsDialog; }
    // Made for the sheet each time it opens.
    QWidget *settingsSheet();

    // Handlers.
    void loadAgency();
    void entityChanged(const QString &code);
    void loadUsers();
    void usersLoaded(const QList<KovelaPeople> &users);
    void userChanged(const std::optional<KovelaPeople> &person);
    void collapseUserSection();
    void createProject();
    void projectCreated(bool success);

    // The Dropbox button follows the bound isDropbox; call when it changes.
    void isDropboxChanged();

Q_SIGNALS:
    void teamPeopleChanged();
    void selectPeopleChanged(const std::optional<KovelaPeople> &person);
    void selectAgenceChanged(const QString &code);
    void GoToAdminChanged(bool value);
    void projectNameChanged(const QString &name);
    void selectColorChanged(int number);
    void isExpandedPeopleChanged(bool value);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *makeUserSection();
    QWidget *makeProjectSection();
    QWidget *makePreferencesSection();
    void showSelection();
    void showSettingsSheet(bool shown);

    QList<KovelaPeople> m_teamPeople;
    std::optional<KovelaPeople> m_selectPeople;
    QStringList m_idAgence;
    QString m_selectAgence = QStringLiteral("QMX");
    Binding<bool> m_needReload;
    Binding<bool> m_isDropbox;
    bool m_GoToAdmin;
    QString m_urlTemp;
    QString m_projectName;
    int m_selectColor = 33;
    bool m_isExpandedPeople;

    bool m_appeared = false;
    bool m_showingSelection = false;
    QButtonGroup *m_agencies = nullptr;
    QListWidget *m_userList = nullptr;
    QLineEdit *m_projectField = nullptr;
    ColorSwatchView *m_swatches = nullptr;
    QPushButton *m_dropboxButton = nullptr;
    QPointer<QDialog> m_settingsDialog;
};

} // namespace kovela
