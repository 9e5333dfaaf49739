#pragma once

#include "DropboxClient.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <QVariantList>

#include <memory>

namespace kovela {

// The settings of the user's entity (QMX or BZK), filled from its settings file on Dropbox.
// Shared by reference; lives on the main thread.
// A pending download keeps its object alive, so an object dropped meanwhile is still filled, unseen.
class EntityData : public QObject, public std::enable_shared_from_this<EntityData>
{
    Q_OBJECT
public:
    explicit EntityData(const QString &entity);

    QString entity;
    QMap<QString, QString> factu;
    QVariantList divers;
    QVariantList activites;
    // True once the fields were read from the settings file; until then no billing number of the other entity is
    // known.
    bool settingsLoaded = false;

    // Starts the download of the settings file and returns at once; does nothing without a Dropbox client.
    void load();

Q_SIGNALS:
    // Emitted after the fields were replaced from the settings file.
    void loaded();
};

// Fills the fields from the settings file's download, or prints why it cannot.
void parseEntityFile(const DropboxResult<DropboxDownload> &reply, EntityData &object);

// The settings file of an entity on Dropbox, from the account's root namespace.
QString entitySettingsPath(const QString &entity);

// The entity settings in force; empty until an entity is chosen or the account check ran.
std::shared_ptr<EntityData> currentEntityData();
void setCurrentEntityData(std::shared_ptr<EntityData> data);

// Puts new, empty settings of the entity in force at once and starts their download.
void loadCurrentEntityData(const QString &entity);

} // namespace kovela
