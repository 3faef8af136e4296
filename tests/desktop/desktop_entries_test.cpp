// The two desktop entries this program writes, start at login and the URI scheme, for an
// installed version: both name <root>/current/bin/tarvo, which the next update moves along, read
// back as this program's own, and pass the desktop's own validator.
#include "core/desktop/auto_launch.h"
#include "core/platform/stable_executable_path.h"
#include "core/platform/url_scheme_registration.h"

#include "support/await.h"
#include "support/temp_environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace tarvo {
namespace {

class DesktopEntries : public test::TempEnvTest {
protected:
    // The program as an installed version with its "current" link: the path the entries name.
    QString installedVersion()
    {
        const QString root = env.path(QStringLiteral("install root"));
        const QString versioned = root + QStringLiteral("/versions/1.4.2/bin/tarvo");
        EXPECT_TRUE(QDir().mkpath(QFileInfo(versioned).path()));
        QFile program(versioned);
        EXPECT_TRUE(program.open(QIODevice::WriteOnly));
        program.close();
        EXPECT_TRUE(QFile::link(root + QStringLiteral("/versions/1.4.2"), root + QStringLiteral("/current")));
        return versioned;
    }
    // desktop-file-validate's complaints; empty when the entry passes.
    static QString validatorComplaints(const QString& file)
    {
        QProcess validator;
        validator.setProcessChannelMode(QProcess::MergedChannels);
        validator.start(QStringLiteral("desktop-file-validate"), {file});
        if (!validator.waitForFinished(30000))
            return QStringLiteral("desktop-file-validate did not finish");
        const QString output = QString::fromUtf8(validator.readAll()).trimmed();
        return validator.exitCode() == 0 && output.isEmpty() ? QString() : output + QStringLiteral(" (exit ")
                                                                              + QString::number(validator.exitCode()) + QLatin1Char(')');
    }
    void SetUp() override
    {
        TempEnvTest::SetUp();
        if (QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate")).isEmpty())
            GTEST_SKIP() << "desktop-file-validate is not installed (scripts/setup installs desktop-file-utils)";
    }
};

TEST_F(DesktopEntries, BothEntriesOfAnInstalledVersionNameTheCurrentLinkAndPassTheValidator)
{
    const QString versioned = installedVersion();
    const QString stable = stableExecutablePath(versioned);
    const QString current = env.path(QStringLiteral("install root")) + QStringLiteral("/current/bin/tarvo");
    ASSERT_EQ(stable, current);

    // Start at login: written, read back as enabled, one changed byte is no longer this entry.
    auto launcher = std::make_shared<LinuxXdgAutoLauncher>();
    const AutoLaunchRegistration registration{QStringLiteral("com.tarvo.app"), QStringLiteral("Tarvo"), stable,
                                              {QStringLiteral("--background-live-watch")}};
    AutoLaunchController controller(launcher, registration, true);
    ASSERT_TRUE(test::awaitTask(controller.setEnabled(true)));
    EXPECT_EQ(test::awaitTask(controller.refresh()), AutoLaunchStatus::enabled);
    const QString autostart = launcher->filePath();
    EXPECT_EQ(QFileInfo(autostart).path(), qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/autostart"));
    QFile entry(autostart);
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    QByteArray text = entry.readAll();
    entry.close();
    EXPECT_TRUE(text.contains(("Exec=\"" + current + "\" --background-live-watch\n").toUtf8())) << text.toStdString();
    EXPECT_FALSE(text.contains("versions/1.4.2"));
    EXPECT_EQ(validatorComplaints(autostart), QString());

    text[text.indexOf("Name=Tarvo") + 5] = 't';
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly | QIODevice::Truncate));
    entry.write(text);
    entry.close();
    EXPECT_EQ(test::awaitTask(controller.refresh()), AutoLaunchStatus::disabled);

    // The URI scheme's handler names the same stable path.
    const UrlSchemeRegistration::Result scheme =
        test::awaitTask(UrlSchemeRegistration::registerScheme(QStringLiteral("tarvo"), QStringLiteral("Tarvo"),
                                                              QStringLiteral("com.tarvo.app"), stable));
    QFile handler(scheme.desktopFile);
    ASSERT_TRUE(handler.open(QIODevice::ReadOnly));
    const QString handlerText = QString::fromUtf8(handler.readAll());
    EXPECT_TRUE(handlerText.contains(QStringLiteral("Exec=\"") + current + QStringLiteral("\" %u\n"))) << handlerText.toStdString();
    EXPECT_TRUE(handlerText.contains(QStringLiteral("MimeType=x-scheme-handler/tarvo;\n")));
    EXPECT_EQ(validatorComplaints(scheme.desktopFile), QString());
}

} // namespace
} // namespace tarvo
