#include "core/logging/app_logger.h"
#include "core/services/web_view_environment_service.h"
#include "support/await.h"
#include "support/temp_environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

class RecordedEnvironment : public WebViewEnvironment {
public:
    explicit RecordedEnvironment(QString folder) : m_folder(std::move(folder)) {}
    QString userDataFolder() const override { return m_folder; }

private:
    QString m_folder;
};

QString readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

class WebViewProfiles : public TempEnvTest {
protected:
    WebViewEnvironmentService::Folders folders() const
    {
        return {env.path(QStringLiteral("support")), localData, QStringLiteral("tarvo")};
    }
    WebViewProfileLayout layout() const
    {
        return WebViewProfileLayout::forFolders(env.path(QStringLiteral("support")), env.path(QStringLiteral("local")),
                                                QStringLiteral("tarvo"));
    }
    // A fresh service, as a new start of the program makes.
    std::unique_ptr<WebViewEnvironmentService> start()
    {
        return std::make_unique<WebViewEnvironmentService>([this] { return folders(); }, [this](const QString& folder) {
            opened << folder;
            if (refused.contains(folder))
                throw std::runtime_error("profile locked");
            // An engine makes its folder when it opens on it.
            QDir().mkpath(folder);
            return std::make_shared<RecordedEnvironment>(folder);
        });
    }
    void writeLegacyProfile() const
    {
        env.writeFile(QStringLiteral("support/webview_data/tarvo/Cookies"), "session=1");
        env.writeFile(QStringLiteral("support/webview_data/tarvo/Local Storage/leveldb/000003.log"), "storage");
    }

    std::optional<QString> localData = env.path(QStringLiteral("local"));
    QStringList opened;
    QStringList refused;
};

TEST_F(WebViewProfiles, TheOldProfileIsCopiedAndRemovedOnlyAfterTheCopyOpened)
{
    writeLegacyProfile();
    const WebViewProfileLayout paths = layout();
    EXPECT_EQ(paths.targetPath, env.path(QStringLiteral("local/Pelkin/WebEngine/tarvo")));

    auto first = start();
    awaitTask(first->init());
    EXPECT_EQ(opened, QStringList{paths.targetPath});
    EXPECT_EQ(first->environment()->userDataFolder(), paths.targetPath);
    EXPECT_EQ(readAll(paths.targetPath + QStringLiteral("/Cookies")), QStringLiteral("session=1"));
    EXPECT_EQ(readAll(paths.targetPath + QStringLiteral("/Local Storage/leveldb/000003.log")), QStringLiteral("storage"));
    EXPECT_EQ(readAll(paths.verifiedMarkerPath()), QStringLiteral("verified\n"));
    EXPECT_TRUE(QFileInfo::exists(paths.legacyPath)); // kept until a later start
    EXPECT_FALSE(QFileInfo::exists(paths.stagingPath()));

    auto second = start();
    awaitTask(second->init());
    EXPECT_FALSE(QFileInfo::exists(paths.legacyPath));
    EXPECT_EQ(readAll(paths.targetPath + QStringLiteral("/Cookies")), QStringLiteral("session=1"));
}

TEST_F(WebViewProfiles, MigrationCases)
{
    struct Case {
        const char* name;
        bool legacy;
        bool legacyLink;      // the old profile holds a link
        bool leftoverStaging; // an interrupted copy of an earlier start
        bool targetWithoutMarker;
        QStringList refusedFolders; // "target", "legacy"
        QString expectedFolder;     // "target", "legacy" or "" (failure)
        QString expectedError;
        bool legacyKept;
    };
    const Case cases[] = {
        {"a fresh profile", false, false, false, false, {}, QStringLiteral("target"), {}, false},
        {"a leftover staging folder is replaced", true, false, true, false, {}, QStringLiteral("target"), {}, true},
        {"a link stops the copy; the old profile is used", true, true, false, false, {}, QStringLiteral("legacy"), {}, true},
        {"a target without the marker is opened as it is", true, false, false, true, {}, QStringLiteral("target"), {}, true},
        {"the new profile does not open; the old one does", true, false, false, false, {QStringLiteral("target")},
         QStringLiteral("legacy"), {}, true},
        {"neither opens", true, false, false, false, {QStringLiteral("target"), QStringLiteral("legacy")}, QString(),
         QStringLiteral("Neither the new nor previous WebView2 profile could open"), true},
        {"the new one does not open and there is no old one", false, false, false, false, {QStringLiteral("target")}, QString(),
         QStringLiteral("Persistent WebView2 environment initialization failed"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(env.path(QStringLiteral("support"))).removeRecursively();
        QDir(env.path(QStringLiteral("local"))).removeRecursively();
        opened.clear();
        const WebViewProfileLayout paths = layout();
        const auto folder = [&](const QString& role) { return role == QLatin1String("target") ? paths.targetPath : paths.legacyPath; };
        refused.clear();
        for (const QString& role : c.refusedFolders)
            refused << folder(role);
        if (c.legacy)
            writeLegacyProfile();
        if (c.legacyLink)
            QFile::link(env.path(QStringLiteral("support/webview_data/tarvo/Cookies")),
                        env.path(QStringLiteral("support/webview_data/tarvo/Link")));
        if (c.leftoverStaging)
            env.writeFile(QStringLiteral("local/Pelkin/WebEngine/tarvo.migrating/Stray"), "half");
        if (c.targetWithoutMarker)
            env.writeFile(QStringLiteral("local/Pelkin/WebEngine/tarvo/Own"), "own");

        auto service = start();
        if (c.expectedFolder.isEmpty()) {
            try {
                awaitTask(service->init());
                ADD_FAILURE() << "init succeeded";
            } catch (const WebViewEnvironmentInitializationException& e) {
                EXPECT_EQ(e.message(), c.expectedError);
                EXPECT_EQ(e.cause(), QStringLiteral("profile locked"));
            }
            EXPECT_FALSE(service->environment());
        } else {
            awaitTask(service->init());
            ASSERT_TRUE(service->environment());
            EXPECT_EQ(service->environment()->userDataFolder(), folder(c.expectedFolder));
        }
        EXPECT_EQ(QFileInfo::exists(paths.legacyPath), c.legacyKept);
        EXPECT_FALSE(QFileInfo::exists(paths.stagingPath()));
        if (c.leftoverStaging) {
            EXPECT_FALSE(QFileInfo::exists(paths.targetPath + QStringLiteral("/Stray")));
        }
        if (c.targetWithoutMarker) {
            EXPECT_FALSE(QFileInfo::exists(paths.targetPath + QStringLiteral("/Cookies")));
        }
        // The marker is written only once the new folder has opened.
        EXPECT_EQ(QFileInfo::exists(paths.verifiedMarkerPath()), c.expectedFolder == QLatin1String("target"));
    }
}

TEST_F(WebViewProfiles, OneInitialisationPerProcessAndAFailureIsKept)
{
    auto service = start();
    awaitTask([](WebViewEnvironmentService* s) -> QCoro::Task<> {
        QCoro::Task<> a = s->init();
        QCoro::Task<> b = s->init();
        co_await a;
        co_await b;
    }(service.get()));
    EXPECT_EQ(opened.size(), 1);
    awaitTask(service->init());
    EXPECT_EQ(opened.size(), 1);

    localData = QStringLiteral("  ");
    auto failing = start();
    for (int i = 0; i < 3; ++i) {
        try {
            awaitTask(failing->init());
            ADD_FAILURE() << "init succeeded";
        } catch (const WebViewEnvironmentInitializationException& e) {
            EXPECT_EQ(e.toString(),
                      QStringLiteral("WebViewEnvironmentInitializationException: LOCALAPPDATA is unavailable; persistent WebView2 storage cannot open"));
        }
        // Fixing the folder does not bring a retry within the same process.
        localData = env.path(QStringLiteral("local"));
    }
    EXPECT_EQ(opened.size(), 1);
}

} // namespace
