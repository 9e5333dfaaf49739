/*
 * Keeps one lazily built settings handle for the user's keys, with typed readers and writers over
 * it. A second, read-only INI handle serves the service groups and is named by an environment
 * variable. Both handles live in function-local statics and are built on first use. Reading or
 * writing the user URL registers its user key as a console secret.
 */
#include "Defaults.h"

#include "Console.h"
#include "PickerHelpers.h"
#include "ServiceConfig.h"

#include <QRegularExpression>

#include <memory>

namespace kovela {

namespace {

// Empty until defaults() builds it; setDefaultsFileForTesting empties it again so the next call
// opens the newly chosen file.
std::unique_ptr<QSettings> &handle()
{
    static std::unique_ptr<QSettings> settings;
    return settings;
}

QString &testFile()
{
    static QString path;
    return path;
}

struct ServicesFile
{
    QString path;
    std::unique_ptr<QSettings> settings;
};

ServicesFile &servicesFile()
{
    static ServicesFile file;
    return file;
}

const QString userEntityKey = QStringLiteral("userEntity");
const QString userIdKey = QStringLiteral("userId");
const QString userUrlKey = QStringLiteral("userUrl");
const QString scheduleUsersKey = QStringLiteral("scheduleUsers");

// Absent when the key is unset or its value cannot become text; a stored integer such as 42 reads
// as "42".
std::optional<QString> textValue(const QString &key)
{
    const QVariant value = defaults().value(key);
    if (!value.isValid() || !value.canConvert<QString>())
        return std::nullopt;
    return value.toString();
}

// The user's calendar URL holds the user's key, which must never reach the console.
void maskUserKey(const QString &url)
{
    if (const ServiceConfig *config = serviceConfig())
        addConsoleSecret(config->userKey(url));
}

} // namespace

QSettings &defaults()
{
    std::unique_ptr<QSettings> &settings = handle();
    if (!settings) {
        if (testFile().isEmpty())
            settings = std::make_unique<QSettings>(QStringLiteral("Sorbel"), QStringLiteral("Kovela"));
        else
            settings = std::make_unique<QSettings>(testFile(), QSettings::IniFormat);
    }
    return *settings;
}

void setDefaultsFileForTesting(const QString &path)
{
    // Pending writes are flushed to the old file before the handle is dropped, so they are not
    // lost.
    if (handle())
        handle()->sync();
    handle().reset();
    testFile() = path;
}

void takeServicesFileFromEnvironment()
{
    ServicesFile &file = servicesFile();
    // Dropped so that a changed path is never read through the handle opened for the previous one.
    file.settings.reset();
    file.path = qEnvironmentVariable(servicesFileVariable);
    qunsetenv(servicesFileVariable);
}

QSettings &settingsFor(const QString &group)
{
    ServicesFile &file = servicesFile();
    if (file.path.isEmpty())
        return defaults();
    if (!file.settings)
        file.settings = std::make_unique<QSettings>(file.path, QSettings::IniFormat);
    // For example, a services file holding only [service] answers settingsFor("service"), but
    // "dropbox" falls back to defaults().
    return file.settings->childGroups().contains(group) ? *file.settings : defaults();
}

std::optional<QString> userEntity()
{
    return textValue(userEntityKey);
}

std::optional<QString> userIdText()
{
    return textValue(userIdKey);
}

std::optional<qint64> userId()
{
    // Whole decimal text only: Qt's conversion alone would trim "42\n" into 42.
    static const QRegularExpression decimal(QRegularExpression::anchoredPattern(QStringLiteral("[+-]?[0-9]+")));
    // "42" gives 42. A text with a trailing line feed fails the pattern, and a digit run beyond
    // qint64 matches but fails toLongLong; both give nullopt.
    const QString text = defaults().value(userIdKey).toString();
    if (!decimal.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 id = text.toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(id) : std::nullopt;
}

std::optional<QString> userUrl()
{
    const std::optional<QString> url = textValue(userUrlKey);
    if (url)
        maskUserKey(*url);
    return url;
}

std::optional<QStringList> scheduleUsers()
{
    const QVariant value = defaults().value(scheduleUsersKey);
    // An INI file gives a one-element list back as a plain text.
    if (value.typeId() == QMetaType::QString)
        return QStringList{value.toString()};
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList();
    if (value.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    return stringList(value.toList());
}

void setUserEntity(const QString &entity)
{
    defaults().setValue(userEntityKey, entity);
}

void setUserId(qint64 id)
{
    defaults().setValue(userIdKey, id);
}

void setUserUrl(const QString &url)
{
    // Registered before storing, so the key is masked in any console line written afterwards.
    maskUserKey(url);
    defaults().setValue(userUrlKey, url);
}

} // namespace kovela
