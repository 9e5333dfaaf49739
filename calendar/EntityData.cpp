/*
 * Keeps one process-wide EntityData in force and fills it from the entity's property-list settings
 * file on Dropbox. loadCurrentEntityData creates the object, starts its download through load and
 * puts it in force at once, so readers see empty fields until the reply arrives. The download's
 * callback hands the reply to parseEntityFile, which reads the file with readPropertyList,
 * replaces factu, divers and activites, sets settingsLoaded and then emits loaded. An object
 * replaced meanwhile is still filled, but no longer through currentEntityData.
 */
#include "EntityData.h"

#include "Console.h"
#include "DropboxAccount.h"
#include "PropertyList.h"

#include <QPointer>

namespace kovela {

namespace {

// A function-local static, created on first use; setCurrentEntityData overwrites it, and an object
// replaced here lives on while a pending download still holds a shared pointer to it.
std::shared_ptr<EntityData> &currentSlot()
{
    static std::shared_ptr<EntityData> current;
    return current;
}

// A "factu" dictionary counts only when every value is a string.
QMap<QString, QString> billingNumbers(const QVariant &value)
{
    // A value that is not a dictionary gives an empty map, and one non-string value empties the
    // whole result rather than skipping that entry.
    QMap<QString, QString> numbers;
    if (value.typeId() != QMetaType::QVariantMap)
        return numbers;
    const QVariantMap map = value.toMap();
    for (auto it = map.begin(); it != map.end(); ++it) {
        if (it.value().typeId() != QMetaType::QString)
            return {};
        numbers.insert(it.key(), it.value().toString());
    }
    return numbers;
}

QVariantList listOf(const QVariant &value)
{
    // Anything but a list, including a missing key, reads as an empty list.
    return value.typeId() == QMetaType::QVariantList ? value.toList() : QVariantList();
}

} // namespace

EntityData::EntityData(const QString &code) : entity(code) {}

QString entitySettingsPath(const QString &entity)
{
    return QStringLiteral("/ESPACE MISSIONS/• BIBLIOTHEQUES/prog_agence/sorbel_") + entity + QStringLiteral(".plist");
}

void EntityData::load()
{
    const QString path = entitySettingsPath(entity);
    const auto client = dropboxAccountClient();
    if (!client)
        return;
    // Owned through a shared pointer (as the current settings always are), the pending download keeps the
    // object alive; otherwise the reply is dropped when the object is gone.
    client->download(path, [keepAlive = weak_from_this().lock(),
                            guard = QPointer<EntityData>(this)](const DropboxResult<DropboxDownload> &reply) {
        // keepAlive is empty when the object is not owned by a shared pointer; the QPointer then
        // turns null once the object is destroyed, and the reply is dropped.
        if (guard)
            parseEntityFile(reply, *guard);
    });
}

void parseEntityFile(const DropboxResult<DropboxDownload> &reply, EntityData &object)
{
    if (!reply.value) {
        if (reply.error)
            consolePrint("Error downloading file:", reply.error->toString());
        else
            consolePrint("Error downloading file:", "Unknown error");
        return;
    }

    QString error;
    const auto contents = readPropertyList(reply.value->contents, &error);
    if (!contents) {
        consolePrint("Error parsing plist:", error);
        return;
    }
    // A file whose root is not a dictionary is left unread: nothing is printed, the fields stay as
    // they were, settingsLoaded stays false and loaded is not emitted.
    if (contents->typeId() != QMetaType::QVariantMap)
        return;

    const QVariantMap dictionary = contents->toMap();
    consolePrint("EntityData:", *contents);
    // Missing keys read as empty fields, because QVariantMap::value gives an invalid QVariant for
    // them.
    object.factu = billingNumbers(dictionary.value(QStringLiteral("factu")));
    object.divers = listOf(dictionary.value(QStringLiteral("divers")));
    object.activites = listOf(dictionary.value(QStringLiteral("activites")));
    object.settingsLoaded = true;
    // Emitted only after settingsLoaded is set, so a slot that reads the object sees it complete.
    Q_EMIT object.loaded();
}

std::shared_ptr<EntityData> currentEntityData()
{
    return currentSlot();
}

void setCurrentEntityData(std::shared_ptr<EntityData> data)
{
    currentSlot() = std::move(data);
}

void loadCurrentEntityData(const QString &entity)
{
    // The object is owned by a shared pointer before load runs, so the download's keepAlive takes
    // hold; load returns before any reply, so publishing it afterwards still comes first.
    auto data = std::make_shared<EntityData>(entity);
    data->load();
    setCurrentEntityData(std::move(data));
}

} // namespace kovela
