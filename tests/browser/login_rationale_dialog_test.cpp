// The explanation before a sign-in for a failure that named no platform: it speaks of the site in
// the language on show, in its title, its question and its button alike.
#include "core/auth/presentation/platform_login_dialog.h"
#include "core/l10n/localization.h"
#include "core/theme/app_theme.h"
#include "support/test_paths.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QScopeGuard>

#include <tuple>

#include <gtest/gtest.h>

using namespace tarvo;

// Builds the explanation dialog under different languages and themes and reads its texts, marks
// and layout back from the widgets. The first test compares title, question and button per
// language; the second also sets theme and layout direction, saves a picture and then shrinks the
// window. These settings belong to the whole process, so they are set before each dialog is built
// and a scope guard puts them back.
TEST(LoginRationaleDialog, ABlankPlatformIsThisSiteInTheLanguageOnShow)
{
    struct Case {
        const char* language;
        QString platform;
        QString title;
        QString why;
        QString proceed;
    };
    // A null name and one of three spaces both count as blank, while "youtube" is shown as
    // "Youtube".
    const Case cases[] = {
        {"de", QString(), QStringLiteral("Bei dieser Website anmelden"), QStringLiteral("Warum bei dieser Website anmelden?"),
         QStringLiteral("Weiter zu dieser Website")},
        {"ar", QStringLiteral("   "), QStringLiteral("تسجيل الدخول إلى هذا الموقع"), QStringLiteral("لماذا تسجّل الدخول إلى هذا الموقع؟"),
         QStringLiteral("المتابعة إلى هذا الموقع")},
        {"de", QStringLiteral("youtube"), QStringLiteral("Bei Youtube anmelden"), QStringLiteral("Warum bei Youtube anmelden?"),
         QStringLiteral("Weiter zu Youtube")},
    };
    // Made before the loop, so it also runs when an ASSERT leaves the test early and German or
    // Arabic would otherwise stay loaded.
    const auto english = qScopeGuard([] { Localization::instance().load(QStringLiteral("en")); });
    for (const Case& c : cases) {
        // The quotes make an empty name and a name of spaces tell apart in a failure message.
        SCOPED_TRACE(std::string(c.language) + " '" + c.platform.toStdString() + "'");
        ASSERT_TRUE(Localization::instance().load(QString::fromLatin1(c.language)));
        LoginRationaleDialog dialog(c.platform, nullptr);
        EXPECT_EQ(dialog.windowTitle(), c.title);
        QStringList labels;
        for (const QLabel* label : dialog.findChildren<QLabel*>())
            labels << label->text();
        EXPECT_TRUE(labels.contains(c.why)) << labels.join(QLatin1Char('\n')).toStdString();
        const auto* proceed = dialog.findChild<QPushButton*>(QStringLiteral("login_rationale_continue"));
        ASSERT_NE(proceed, nullptr);
        EXPECT_EQ(proceed->text(), c.proceed);
    }
}

// Four points, each with its mark, and the filled continue button with the open-in-new mark;
// pictures in each theme and in Arabic for the eye.
TEST(LoginRationaleDialog, EachPointHasItsMark)
{
    const QString folder = tarvo::test::buildDir() + QStringLiteral("/screenshots/browser");
    // Saving a picture does not create missing folders, so the folder has to exist before the
    // first grab.
    QDir().mkpath(folder);
    const auto restore = qScopeGuard([] {
        AppTheme::install(*qApp, AppTheme::lightTheme());
        Localization::instance().load(QStringLiteral("en"));
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    });
    for (const auto& [name, dark, language] : {std::tuple{"light", false, "en"}, std::tuple{"dark", true, "en"}, std::tuple{"arabic", false, "ar"}}) {
        AppTheme::install(*qApp, dark ? AppTheme::darkTheme() : AppTheme::lightTheme());
        Localization::instance().load(QLatin1String(language));
        // Direction is set on each pass, apart from the language, so the value of an earlier pass
        // never carries over.
        QGuiApplication::setLayoutDirection(QLatin1String(language) == u"ar" ? Qt::RightToLeft : Qt::LeftToRight);
        LoginRationaleDialog dialog(QStringLiteral("facebook"), nullptr);
        QStringList marks;
        for (const QLabel* mark : dialog.findChildren<QLabel*>(QStringLiteral("login_rationale_point_icon")))
            marks << mark->property("iconName").toString();
        EXPECT_EQ(marks, (QStringList{QStringLiteral("password"), QStringLiteral("cookie"), QStringLiteral("cloud_off"), QStringLiteral("delete")}));
        EXPECT_FALSE(dialog.findChild<QPushButton*>(QStringLiteral("login_rationale_continue"))->icon().isNull());
        // The qualified name picks the show() that QDialog inherits, even if the dialog's class
        // declares another of that name. Unlike exec(), it returns at once.
        dialog.QDialog::show();
        // Layout requests are delivered before the grab so that the picture has the settled
        // geometry.
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QApplication::processEvents();
        EXPECT_TRUE(dialog.grab().save(folder + QStringLiteral("/login-rationale-") + QLatin1String(name) + QStringLiteral(".png")));
        // Too short a window: the explanation scrolls, still at most 460 wide, and the buttons stay.
        auto* body = dialog.findChild<QScrollArea*>(QStringLiteral("login_rationale_body"));
        ASSERT_NE(body, nullptr);
        // A resize is held to the minimum size, so that limit is lifted before asking for a height
        // of 200.
        dialog.setMinimumSize(0, 0);
        dialog.resize(dialog.width(), 200);
        // A maximum above zero means the content is taller than its viewport. The layout follows
        // the resize through events, hence the wait.
        ASSERT_TRUE(QTest::qWaitFor([&] { return body->verticalScrollBar()->maximum() > 0; }, 5000));
        EXPECT_LE(body->width(), 460);
        EXPECT_TRUE(dialog.findChild<QPushButton*>(QStringLiteral("login_rationale_continue"))->isVisible());
    }
}
