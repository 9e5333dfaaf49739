/*
 * Tests the service configuration end to end: validation of each ServiceConfig field, reading it
 * from the defaults settings with its errors reported once, the defaults readers for user fields,
 * and a services file named by an environment variable that overrides the service group. It also
 * tests the console printer's formatting, escaping and masking of secrets. Tests build their state
 * from validConfig() and writeServiceGroup(), and TestEnvironment supplies a fresh settings file.
 * Tests that read serviceConfig() call setServiceConfigForTesting(std::nullopt) first, so the
 * cached value is dropped and the settings are read again. cleanup() calls clearConsoleSecrets()
 * after each test function, because the console keeps secrets between calls.
 */
#include "Console.h"
#include "ConsoleCapture.h"
#include "Defaults.h"
#include "KovelaApi.h"
#include "ServiceConfig.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

using namespace kovela;

namespace {

// Returns a configuration that passes validate(), which validation() checks before changing
// anything. Each data row then alters one field, so any error comes from that field or from one
// that depends on it. The shared key is the prefix "ks" followed by 16 lowercase hex digits, the
// API key is 64 lowercase hex characters and the password has seven letters, matching the accepted
// rows.
ServiceConfig validConfig()
{
    ServiceConfig config;
    config.apiBaseUrl = QStringLiteral("https://api.example.com/api/");
    config.webBaseUrl = QStringLiteral("https://web.example.com/");
    config.apiKey = QString(64, QLatin1Char('a'));
    config.calendarKeyPrefix = QStringLiteral("ks");
    config.sharedCalendarKey = QStringLiteral("ks0123456789abcdef");
    config.calendarPassword = QStringLiteral("motdepa");
    return config;
}

// Writes the six fields under the "service" group using the member names as keys, the same
// service/<name> keys that fromSettings reports in its errors. Callers sync() or destroy the
// settings handle when another handle must read the file back.
void writeServiceGroup(QSettings &settings, const ServiceConfig &config)
{
    settings.beginGroup(QStringLiteral("service"));
    settings.setValue(QStringLiteral("apiBaseUrl"), config.apiBaseUrl);
    settings.setValue(QStringLiteral("webBaseUrl"), config.webBaseUrl);
    settings.setValue(QStringLiteral("apiKey"), config.apiKey);
    settings.setValue(QStringLiteral("calendarKeyPrefix"), config.calendarKeyPrefix);
    settings.setValue(QStringLiteral("sharedCalendarKey"), config.sharedCalendarKey);
    settings.setValue(QStringLiteral("calendarPassword"), config.calendarPassword);
    settings.endGroup();
}

} // namespace

class TestConfig : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { clearConsoleSecrets(); }

    void validation_data();
    void validation();
    void readFromSettingsAndReportedOnce();
    void missingSettingsNamed();
    void defaultsReaders();
    void servicesFileStandsInForItsGroups();
    void consoleLines();
    void controlCharactersEscaped_data();
    void controlCharactersEscaped();
    void secretsNeverReachTheConsole();
};

void TestConfig::validation_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("valid");

    QTest::newRow("https URL") << "apiBaseUrl"
                               << "https://api.example.com/v1/" << true;
    QTest::newRow("http on 127.0.0.1") << "apiBaseUrl"
                                       << "http://127.0.0.1:8080/api/" << true;
    QTest::newRow("http on ::1") << "webBaseUrl"
                                 << "http://[::1]:8080/" << true;
    QTest::newRow("http on localhost") << "webBaseUrl"
                                       << "http://localhost/" << true;
    QTest::newRow("http elsewhere") << "apiBaseUrl"
                                    << "http://api.example.com/" << false;
    QTest::newRow("URL without final slash") << "webBaseUrl"
                                             << "https://web.example.com" << false;
    QTest::newRow("URL with a query") << "apiBaseUrl"
                                      << "https://api.example.com/?a=/" << false;
    QTest::newRow("other scheme") << "apiBaseUrl"
                                  << "ftp://api.example.com/" << false;
    QTest::newRow("empty URL") << "webBaseUrl"
                               << "" << false;
    // 64 uppercase letters fail and 63 lowercase letters fail, while 64 lowercase hex digits pass,
    // so both case and length are checked.
    QTest::newRow("API key upper case") << "apiKey" << QString(64, QLatin1Char('A')) << false;
    QTest::newRow("API key 63") << "apiKey" << QString(63, QLatin1Char('a')) << false;
    QTest::newRow("API key 64 hex") << "apiKey" << QStringLiteral("0123456789abcdef").repeated(4) << true;
    // A three-character prefix fails, and so does a shared key with another prefix, one hex digit
    // fewer, or uppercase hex.
    QTest::newRow("prefix of three") << "calendarKeyPrefix"
                                     << "ksx" << false;
    QTest::newRow("shared key of another prefix") << "sharedCalendarKey"
                                                  << "zz0123456789abcdef" << false;
    QTest::newRow("shared key too short") << "sharedCalendarKey"
                                          << "ks0123456789abcde" << false;
    QTest::newRow("shared key upper hex") << "sharedCalendarKey"
                                          << "ks0123456789ABCDEF" << false;
    // The password must be exactly seven letters: a digit or an eighth letter makes it fail.
    QTest::newRow("password 7 letters") << "calendarPassword"
                                        << "abcdefg" << true;
    QTest::newRow("password with a digit") << "calendarPassword"
                                           << "abcdef1" << false;
    QTest::newRow("password of 8") << "calendarPassword"
                                   << "abcdefgh" << false;
}

void TestConfig::validation()
{
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(bool, valid);

    ServiceConfig config = validConfig();
    QVERIFY(config.validate().isEmpty());
    // Picks the member named by the row's field. Any name not listed here falls through to
    // calendarPassword.
    QString *target = field == QLatin1String("apiBaseUrl")          ? &config.apiBaseUrl
                      : field == QLatin1String("webBaseUrl")        ? &config.webBaseUrl
                      : field == QLatin1String("apiKey")            ? &config.apiKey
                      : field == QLatin1String("calendarKeyPrefix") ? &config.calendarKeyPrefix
                      : field == QLatin1String("sharedCalendarKey") ? &config.sharedCalendarKey
                                                                    : &config.calendarPassword;
    *target = value;
    const QStringList errors = config.validate();
    if (valid) {
        QCOMPARE(errors, QStringList());
    } else {
        // A bad prefix also makes the shared key wrong; the first message names the field itself.
        QVERIFY(!errors.isEmpty());
        // The space after the field name stops a name from matching a longer field name that
        // starts with it.
        QVERIFY2(errors.first().startsWith(QStringLiteral("Réglage manquant ou invalide : service/") + field + u' '),
                 qPrintable(errors.first()));
    }
}

// With nothing cached, serviceConfig() reads the defaults' service group, validates it and prints
// its errors. A second call returns the same failed result without printing again, and
// serviceConfigErrors() keeps the messages.
void TestConfig::readFromSettingsAndReportedOnce()
{
    TestEnvironment env(TestEnvironment::Service::none);
    setServiceConfigForTesting(std::nullopt);
    ServiceConfig broken = validConfig();
    // "court" has five letters, so only calendarPassword fails, giving exactly one message.
    broken.calendarPassword = QStringLiteral("court");
    writeServiceGroup(defaults(), broken);
    defaults().sync();

    ConsoleCapture console;
    // Two calls but only one console line: the failure is remembered, not reported again.
    QVERIFY(!serviceConfig());
    QVERIFY(!serviceConfig());
    const QStringList expected{QStringLiteral("Réglage manquant ou invalide : service/calendarPassword "
                                              "(7 lettres minuscules attendues)")};
    QCOMPARE(console.lines(), expected);
    QCOMPARE(serviceConfigErrors(), expected);

    // Another settings file is read afresh.
    TestEnvironment other(TestEnvironment::Service::none);
    // Clears the cache again so that the second environment's settings are the ones read.
    setServiceConfigForTesting(std::nullopt);
    writeServiceGroup(defaults(), validConfig());
    QVERIFY(serviceConfig());
    QCOMPARE(serviceConfig()->sharedCalendarKey, validConfig().sharedCalendarKey);
    QCOMPARE(serviceConfigErrors(), QStringList());
    // The console still holds only the first error, so a valid read prints nothing.
    QCOMPARE(console.lines(), expected);
}

void TestConfig::missingSettingsNamed()
{
    // This settings object holds no keys here, so fromSettings fails and reports every field once,
    // in the order checked below (apiBaseUrl through calendarPassword).
    QSettings empty(QString(), QSettings::IniFormat);
    QStringList errors;
    QVERIFY(!ServiceConfig::fromSettings(empty, &errors));
    QCOMPARE(errors.size(), 6);
    const QStringList names{"apiBaseUrl",        "webBaseUrl",        "apiKey",
                            "calendarKeyPrefix", "sharedCalendarKey", "calendarPassword"};
    for (qsizetype i = 0; i < names.size(); ++i)
        QVERIFY2(errors.at(i).contains(QStringLiteral("service/") + names.at(i) + u' '), qPrintable(errors.at(i)));
}

// Each reader returns std::nullopt when its key is absent, and also when the stored value has the
// wrong type: a list holding a number, or a userId that does not parse.
void TestConfig::defaultsReaders()
{
    TestEnvironment env(TestEnvironment::Service::none);
    QCOMPARE(userIdText(), std::nullopt);
    QCOMPARE(userUrl(), std::nullopt);
    QCOMPARE(scheduleUsers(), std::nullopt);

    setUserId(1234567);
    setUserEntity(QStringLiteral("BZK"));
    setUserUrl(QStringLiteral("https://web.example.com/ks0123456789abcdef"));
    defaults().setValue(QStringLiteral("scheduleUsers"), QStringList{QStringLiteral("Alice"), QStringLiteral("Bo")});
    defaults().sync();
    // Read back from the file, not from the handle's cache.
    setDefaultsFileForTesting(env.settingsPath());
    // userIdText gives the stored digits as text, and userId parses them into a qint64.
    QCOMPARE(userIdText(), std::optional<QString>(QStringLiteral("1234567")));
    QCOMPARE(userId(), std::optional<qint64>(1234567));
    QCOMPARE(userEntity(), std::optional<QString>(QStringLiteral("BZK")));
    QCOMPARE(userUrl(), std::optional<QString>(QStringLiteral("https://web.example.com/ks0123456789abcdef")));
    QCOMPARE(scheduleUsers(), std::optional<QStringList>({QStringLiteral("Alice"), QStringLiteral("Bo")}));

    // One element that is not text makes the whole list unreadable, rather than that element being
    // dropped.
    defaults().setValue(QStringLiteral("scheduleUsers"), QVariantList{QStringLiteral("Alice"), 3});
    QCOMPARE(scheduleUsers(), std::nullopt);
    defaults().setValue(QStringLiteral("userId"), QStringLiteral("abc"));
    QCOMPARE(userId(), std::nullopt);
}

// A services file named by servicesFileVariable replaces only the groups it holds. Its service
// group takes priority over the one in the main settings. Other groups such as dropbox, and
// top-level keys such as userUrl, are still read from and written to the main configuration.
void TestConfig::servicesFileStandsInForItsGroups()
{
    TestEnvironment env(TestEnvironment::Service::none);
    writeServiceGroup(defaults(), validConfig());
    defaults().setValue(QStringLiteral("dropbox/appKey"), QStringLiteral("appkeyofmyown12"));
    defaults().sync();
    // The services file is placed beside the main settings file in the test's directory.
    const QString servicesPath = QFileInfo(env.settingsPath()).dir().filePath(QStringLiteral("services.conf"));
    ServiceConfig local = validConfig();
    local.webBaseUrl = QStringLiteral("http://127.0.0.1:8123/");
    {
        QSettings services(servicesPath, QSettings::IniFormat);
        writeServiceGroup(services, local);
    }
    // takeServicesFileFromEnvironment reads the path from the variable and, as the check below
    // shows, unsets it.
    qputenv(servicesFileVariable, servicesPath.toLocal8Bit());
    takeServicesFileFromEnvironment();
    // On exit, calls takeServicesFileFromEnvironment again with the variable now unset and drops
    // the cached configuration, so later tests see the main settings alone.
    const auto forget = qScopeGuard([] {
        takeServicesFileFromEnvironment();
        setServiceConfigForTesting(std::nullopt);
    });
    setServiceConfigForTesting(std::nullopt);

    // Taken once: programs started later do not inherit it.
    QVERIFY(!qEnvironmentVariableIsSet(servicesFileVariable));
    QVERIFY(serviceConfig());

    QCOMPARE(serviceConfig()->webBaseUrl, local.webBaseUrl);
    // A group the file does not hold comes from the configuration, and choices are written there.
    QCOMPARE(settingsFor(QStringLiteral("dropbox")).value(QStringLiteral("dropbox/appKey")).toString(),
             QStringLiteral("appkeyofmyown12"));
    setUserUrl(local.webBaseUrl + local.sharedCalendarKey);
    defaults().sync();
    // The services file still holds exactly its six service keys, so setUserUrl wrote nothing
    // there.
    QCOMPARE(QSettings(servicesPath, QSettings::IniFormat).allKeys().size(), 6);
    const QSettings configuration(env.settingsPath(), QSettings::IniFormat);
    QCOMPARE(configuration.value(QStringLiteral("userUrl")).toString(), local.webBaseUrl + local.sharedCalendarKey);
    // The main file's service group stays as written and is not overwritten with the services
    // file's values.
    QCOMPARE(configuration.value(QStringLiteral("service/webBaseUrl")).toString(), validConfig().webBaseUrl);
}

// consolePrint joins its arguments with single spaces into one line: JSON objects in compact form,
// bools as true/false, and numbers in their shortest form.
void TestConfig::consoleLines()
{
    ConsoleCapture console;
    consolePrint("JSON", QJsonObject{{QStringLiteral("a"), QJsonArray{1, QStringLiteral("b")}}}, false);
    consolePrint("count", 3, true, QJsonValue(2.5));
    consolePrint(QStringLiteral("é"));
    // Whole numbers print without a fraction as far as qint64 reaches; beyond, in exponent form.
    consolePrint(QJsonValue(-0x1p63), QJsonValue(0x1p63), QJsonValue(1e300));
    QCOMPARE(console.lines(),
             (QStringList{QStringLiteral(R"(JSON {"a":[1,"b"]} false)"), QStringLiteral("count 3 true 2.5"),
                          QStringLiteral("é"), QStringLiteral("-9223372036854775808 9.22337e+18 1e+300")}));
}

void TestConfig::controlCharactersEscaped_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("terminal escape") << QStringLiteral("a\x1b[2Jb") << QStringLiteral("a\\u001B[2Jb");
    QTest::newRow("forged line") << QStringLiteral("refus\nsuccessful login\r\n")
                                 << QStringLiteral("refus\\nsuccessful login\\r\\n");
    QTest::newRow("tab, NUL, DEL, C1") << QStringLiteral("\t") + QChar(0) + QStringLiteral("\x7f\u009b")
                                       << QStringLiteral("\\t\\u0000\\u007F\\u009B");
    QTest::newRow("line separator") << QStringLiteral("a\u2028b") << QStringLiteral("a\\u2028b");
    QTest::newRow("right-to-left override")
        << QStringLiteral("facture\u202Efdp.exe") << QStringLiteral("facture\\u202Efdp.exe");
    QTest::newRow("embeddings and pop") << QStringLiteral("\u202A\u202B\u202C\u202D")
                                        << QStringLiteral("\\u202A\\u202B\\u202C\\u202D");
    QTest::newRow("isolates") << QStringLiteral("\u2066a\u2067b\u2068c\u2069")
                              << QStringLiteral("\\u2066a\\u2067b\\u2068c\\u2069");
    QTest::newRow("directional marks") << QStringLiteral("\u200E\u200F\u061C")
                                       << QStringLiteral("\\u200E\\u200F\\u061C");
    QTest::newRow("neighbours kept") << QStringLiteral("\u200D\u2065\u206A\u061B")
                                     << QStringLiteral("\u200D\u2065\u206A\u061B");
    // A backslash followed by n that is already in the text passes through unchanged, as do
    // accents, guillemets, the euro sign and an emoji.
    QTest::newRow("plain text kept") << QStringLiteral("Échec : 12 € « ok » \\n 😀")
                                     << QStringLiteral("Échec : 12 € « ok » \\n 😀");
}

// One call is one line of the console, and nothing in it steers the terminal.
void TestConfig::controlCharactersEscaped()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    ConsoleCapture console;
    // The "error" label and a space come before the text, and the whole call must come back as
    // exactly one line.
    consolePrint("error", text);
    QCOMPARE(console.lines(), QStringList{QStringLiteral("error ") + shown});
}

// After signIn, the API key, the shared calendar key and the password each print as "••••". In the
// user URL only the part after webBaseUrl is masked. The last check makes sure the user key
// appears nowhere in the output.
void TestConfig::secretsNeverReachTheConsole()
{
    TestEnvironment env;
    env.signIn();
    const ServiceConfig config = env.config();
    ConsoleCapture console;
    consolePrint(config.apiKey, config.sharedCalendarKey, config.calendarPassword);
    consolePrint("userUrl", *userUrl());
    const QString key = TestEnvironment::userKey();
    QCOMPARE(console.lines(), (QStringList{QStringLiteral("•••• •••• ••••"),
                                           QStringLiteral("userUrl ") + config.webBaseUrl + QStringLiteral("••••")}));
    QVERIFY(!console.lines().join(u' ').contains(key));
}

QTEST_GUILESS_MAIN(TestConfig)
#include "tst_config.moc"
