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
#include <QImage>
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

// Given the program's picture, the handler's entry names it and it lies in the icon theme: a square
// of a theme size as it is, anything else fitted into 256 pixels; an unreadable one leaves no line.
TEST_F(DesktopEntries, TheSchemeHandlerNamesTheProgramsIconInstalledInTheIconTheme)
{
    struct Case {
        const char* name;
        QSize picture;
        QString folder;  // empty: no icon
    };
    const Case cases[] = {{"a square of a theme size", QSize(128, 128), QStringLiteral("128x128")},
                          {"a wide picture", QSize(300, 100), QStringLiteral("256x256")},
                          {"no picture", QSize(), QString()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString picture = env.path(QStringLiteral("mark-%1.png").arg(QString::fromLatin1(c.name).replace(' ', '-')));
        if (c.picture.isValid()) {
            QImage image(c.picture, QImage::Format_ARGB32);
            image.fill(Qt::red);
            ASSERT_TRUE(image.save(picture));
        }
        const QString id = QStringLiteral("com.tarvo.app%1").arg(int(&c - cases));
        const UrlSchemeRegistration::Result scheme = test::awaitTask(UrlSchemeRegistration::registerScheme(
            QStringLiteral("tarvo"), QStringLiteral("Tarvo"), id, QStringLiteral("/opt/tarvo/tarvo"), picture));
        QFile handler(scheme.desktopFile);
        ASSERT_TRUE(handler.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(handler.readAll());
        EXPECT_EQ(validatorComplaints(scheme.desktopFile), QString());
        if (c.folder.isEmpty()) {
            EXPECT_FALSE(text.contains(QStringLiteral("Icon="))) << text.toStdString();
            continue;
        }
        EXPECT_TRUE(text.contains(QStringLiteral("\nIcon=") + id + QLatin1Char('\n'))) << text.toStdString();
        const QString installed = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
                                      .filePath(QStringLiteral("icons/hicolor/%1/apps/%2.png").arg(c.folder, id));
        const QImage icon(installed);
        ASSERT_FALSE(icon.isNull()) << installed.toStdString();
        EXPECT_EQ(icon.width(), icon.height());
        EXPECT_EQ(QString::number(icon.width()) + QLatin1Char('x') + QString::number(icon.height()), c.folder);
    }
}

} // namespace
} // namespace tarvo
