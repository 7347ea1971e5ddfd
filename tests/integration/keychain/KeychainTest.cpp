// Runs under keychain_session.sh, which picks the secret store; each suite skips outside its own, so the
// binary never touches the keyring of the person running it.

#include "Keychain.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>

using korvel::api::Keychain;
using namespace std::chrono_literals;

namespace {

QByteArray scenario() { return qgetenv("KORVEL_KEYCHAIN_SCENARIO"); }

// The item as any Secret Service client sees it (QtKeychain's attributes, spelt out here on purpose).
const QStringList kItem{QStringLiteral("user"), QStringLiteral("bearer-token"), QStringLiteral("server"),
                        QStringLiteral("korvel.app")};

struct ToolRun {
    int exitCode = -1;
    QByteArray output;
};

ToolRun secretTool(QStringList arguments, const QByteArray& input = {}) {
    QProcess process;
    process.start(QStringLiteral("secret-tool"), arguments);
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(10000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput()};
}

// Stores an item under our service and key the way another client would, with QtKeychain's type
// attribute: "plaintext" holds the bytes themselves, "base64" their encoding. Without a collection it
// goes to the default one, the login keyring.
void storeForeignItem(const QString& type, const QByteArray& value, const QString& collection = {}) {
    QStringList arguments{QStringLiteral("store"), QStringLiteral("--label=foreign")};
    if (!collection.isEmpty()) {
        arguments << QStringLiteral("--collection=") + collection;
    }
    ASSERT_EQ(secretTool(arguments + kItem + QStringList{QStringLiteral("type"), type}, value).exitCode, 0);
}

int storedItemCount() {
    const ToolRun run = secretTool(QStringList{QStringLiteral("search"), QStringLiteral("--all")} + kItem);
    return int(run.output.count("\nlabel = "));
}

// Every file under the test's home and runtime folders that holds the needle.
QStringList filesContaining(const QByteArray& needle) {
    QStringList found;
    QDirIterator files(QString::fromLocal8Bit(qgetenv("KORVEL_KEYCHAIN_ROOT")), QDir::Files | QDir::Hidden,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(needle)) {
            found << file.fileName();
        }
    }
    return found;
}

void expectNowhereOnDisk(const QString& token) {
    const QByteArray bytes = token.toUtf8();
    EXPECT_EQ(filesContaining(bytes), QStringList{});
    EXPECT_EQ(filesContaining(bytes.toBase64()), QStringList{});
}

template <class Call>
std::chrono::milliseconds timed(Call call) {
    const auto start = std::chrono::steady_clock::now();
    call();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
}

class KeychainWithKeyring : public testing::Test {
protected:
    void SetUp() override {
        if (scenario() != "keyring") {
            GTEST_SKIP() << "runs only under keychain_session.sh keyring";
        }
        keychain.remove();
    }

    Keychain keychain;
};

TEST_F(KeychainWithKeyring, TokensComeBackExactly) {
    const QString tokens[] = {
        QStringLiteral("eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiI0MiJ9.c2lnbmF0dXJl"),
        QStringLiteral("tøkén-ключ-トークン-🔑"),
        QString(),
        QStringLiteral("before") + QChar(0) + QStringLiteral("after"),
        QChar(0xFEFF) + QStringLiteral("starts with a byte order mark"),
    };
    for (const QString& token : tokens) {
        SCOPED_TRACE(token.toStdString());
        keychain.save(token);
        EXPECT_EQ(keychain.load(), std::optional<QString>(token));
        EXPECT_EQ(storedItemCount(), 1);
    }
}

TEST_F(KeychainWithKeyring, ItemIsFoundByServiceAndKey) {
    keychain.save(QStringLiteral("visible-to-others"));
    const ToolRun lookup = secretTool(QStringList{QStringLiteral("lookup")} + kItem);
    EXPECT_EQ(lookup.exitCode, 0);
    EXPECT_EQ(QByteArray::fromBase64(lookup.output), "visible-to-others");
}

TEST_F(KeychainWithKeyring, SavingReplacesAnItemStoredAsText) {
    storeForeignItem(QStringLiteral("plaintext"), "older");
    keychain.save(QStringLiteral("newer"));
    EXPECT_EQ(keychain.load(), std::optional<QString>(QStringLiteral("newer")));
    EXPECT_EQ(storedItemCount(), 1);
}

TEST_F(KeychainWithKeyring, RemoveDeletesAndNothingStoredLoadsAsNone) {
    EXPECT_EQ(keychain.load(), std::nullopt);
    keychain.save(QStringLiteral("to be removed"));
    keychain.remove();
    EXPECT_EQ(keychain.load(), std::nullopt);
    EXPECT_EQ(storedItemCount(), 0);

    keychain.remove();
    EXPECT_EQ(keychain.load(), std::nullopt);
}

TEST_F(KeychainWithKeyring, BytesThatAreNotUtf8LoadAsNone) {
    const QByteArray values[] = {
        QByteArray("\xff\xfe", 2),         // never valid
        QByteArray("token\xc3", 6),        // cut inside a sequence
        QByteArray("\xc0\xaf", 2),         // overlong "/"
        QByteArray("\xed\xa0\x80", 3),     // a surrogate
        QByteArray("\xf4\x90\x80\x80", 4), // beyond U+10FFFF
    };
    for (const QString& type : {QStringLiteral("plaintext"), QStringLiteral("base64")}) {
        for (const QByteArray& value : values) {
            SCOPED_TRACE((type + QLatin1Char(' ') + QString::fromLatin1(value.toHex())).toStdString());
            keychain.remove();
            storeForeignItem(type, type == QLatin1String("base64") ? value.toBase64() : value);
            ASSERT_EQ(storedItemCount(), 1);
            EXPECT_EQ(keychain.load(), std::nullopt);
        }
    }
}

TEST_F(KeychainWithKeyring, TokenIsNowhereOnDiskInPlaintext) {
    const QString keyringFile =
        QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")) + QStringLiteral("/keyrings/login.keyring");
    QFile before(keyringFile);
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    const QByteArray old = before.readAll();

    const QString token = QStringLiteral("plaintext-probe-7f3c9a1e5b20d84c");
    keychain.save(token);
    ASSERT_EQ(keychain.load(), std::optional<QString>(token));

    // The keyring wrote the item to a file under the searched tree, so the search looks in the right place.
    QFile after(keyringFile);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    ASSERT_NE(after.readAll(), old);
    expectNowhereOnDisk(token);
}

TEST_F(KeychainWithKeyring, CallerEventLoopDoesNotRunDuringACall) {
    int ran = 0;
    const auto post = [&ran] { QTimer::singleShot(0, QCoreApplication::instance(), [&ran] { ++ran; }); };

    post();
    keychain.save(QStringLiteral("quiet"));
    post();
    EXPECT_EQ(keychain.load(), std::optional<QString>(QStringLiteral("quiet")));
    post();
    keychain.remove();
    EXPECT_EQ(ran, 0);

    QCoreApplication::processEvents();
    EXPECT_EQ(ran, 3);
}

// Locking cannot be undone without a prompt, so each of these runs in a keyring of its own.
class KeychainLockedKeyring : public testing::Test {
protected:
    void SetUp() override {
        if (scenario() != "keyring") {
            GTEST_SKIP() << "runs only under keychain_session.sh keyring";
        }
    }

    static void lockLoginKeyring() {
        QProcess lock;
        lock.start(QStringLiteral("dbus-send"),
                   {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                    QStringLiteral("--dest=org.freedesktop.secrets"),
                    QStringLiteral("/org/freedesktop/secrets"),
                    QStringLiteral("org.freedesktop.Secret.Service.Lock"),
                    QStringLiteral("array:objpath:/org/freedesktop/secrets/collection/login")});
        ASSERT_TRUE(lock.waitForFinished(10000));
        ASSERT_EQ(lock.exitCode(), 0);
    }

    Keychain keychain;
};

TEST_F(KeychainLockedKeyring, LoadsAsNone) {
    keychain.save(QStringLiteral("locked away"));
    ASSERT_EQ(keychain.load(), std::optional<QString>(QStringLiteral("locked away")));
    lockLoginKeyring();
    EXPECT_EQ(keychain.load(), std::nullopt);
}

// The old token sits in the unlocked session collection, where the delete reaches it; the add goes to
// the locked login keyring and fails.
TEST_F(KeychainLockedKeyring, FailedAddLeavesNoToken) {
    storeForeignItem(QStringLiteral("base64"), QByteArray("previous").toBase64(), QStringLiteral("session"));
    ASSERT_EQ(keychain.load(), std::optional<QString>(QStringLiteral("previous")));
    lockLoginKeyring();
    keychain.save(QStringLiteral("next"));
    EXPECT_EQ(keychain.load(), std::nullopt);
    EXPECT_EQ(storedItemCount(), 0);
}

// No session bus, or a bus on which nothing provides the secret service.
TEST(KeychainUnavailable, LoadsNoneStoresNothingAndReturnsPromptly) {
    if (scenario() != "no-bus" && scenario() != "no-daemon") {
        GTEST_SKIP() << "runs only under keychain_session.sh no-bus or no-daemon";
    }
    // A limit no failing call comes near, so a call that waits on it is caught.
    Keychain keychain(30s);
    const QString token = QStringLiteral("unavailable-probe-0c41d2e9");
    EXPECT_LT(timed([&] { keychain.save(token); }), 10s);
    std::optional<QString> loaded = QStringLiteral("not called");
    EXPECT_LT(timed([&] { loaded = keychain.load(); }), 10s);
    EXPECT_EQ(loaded, std::nullopt);
    EXPECT_LT(timed([&] { keychain.remove(); }), 10s);
    expectNowhereOnDisk(token);
}

// The secret service name belongs to a peer that reads nothing and never answers.
TEST(KeychainHungService, EveryCallGivesUpAtTheLimit) {
    if (scenario() != "hung") {
        GTEST_SKIP() << "runs only under keychain_session.sh hung";
    }
    constexpr auto limit = 500ms;
    Keychain keychain(limit);
    const auto withinLimit = [&](std::chrono::milliseconds took) {
        EXPECT_GE(took, limit);
        EXPECT_LT(took, limit + 3s);
    };

    std::optional<QString> loaded = QStringLiteral("not called");
    withinLimit(timed([&] { loaded = keychain.load(); }));
    EXPECT_EQ(loaded, std::nullopt);
    withinLimit(timed([&] { keychain.save(QStringLiteral("never stored")); }));
    withinLimit(timed([&] { keychain.remove(); }));

    // The peer goes away: the abandoned jobs now finish on their own, with nobody waiting for them, and
    // the queue behind them drains.
    const pid_t peer = qEnvironmentVariableIntValue("KORVEL_KEYCHAIN_HELPER_PID");
    ASSERT_GT(peer, 0);
    ASSERT_EQ(::kill(peer, SIGTERM), 0);
    Keychain patient(30s);
    EXPECT_LT(timed([&] { loaded = patient.load(); }), 10s);
    EXPECT_EQ(loaded, std::nullopt);
}

} // namespace

int main(int argc, char** argv) {
    const QCoreApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
