// A destination this build has no screen for says so in the user's language, naming the screen.
#include "core/l10n/localization.h"
#include "core/navigation/navigation_notifier.h"
#include "core/theme/app_typography.h"
#include "core/widgets/elided_label.h"
#include "shell/home_destination.h"
#include "support/shown_english_words.h"
#include "support/test_paths.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace tarvo;
using namespace tarvo::test;

TEST(ArabicPlaceholderDestination, TheTitleAndTheLineSayingTheScreenIsMissingAreArabic)
{
    ASSERT_TRUE(Localization::instance().load(QStringLiteral("ar")));
    QWidget host;
    for (const int code : {destination::converter, destination::support, destination::browser}) {
        SCOPED_TRACE(code);
        std::unique_ptr<QWidget> page(makePlaceholderDestination(code, &host));
        auto* body = page->findChild<QLabel*>(QStringLiteral("destination-placeholder-body"));
        ASSERT_NE(body, nullptr);
        EXPECT_TRUE(body->text().contains(appDestinationSemanticLabel(code))) << body->text().toStdString();
        EXPECT_EQ(shownEnglishWords(page.get()), QStringList());
        // The line wraps with the body style's line height.
        auto* spaced = dynamic_cast<SpacedLabel*>(body);
        ASSERT_NE(spaced, nullptr) << "the line is drawn with the font's own spacing";
        EXPECT_EQ(spaced->lineHeight(), AppTypography::textTheme().bodyMedium.lineHeight);
    }
    // A narrow page, right to left, for a person to look at.
    QApplication::setLayoutDirection(Qt::RightToLeft);
    std::unique_ptr<QWidget> page(makePlaceholderDestination(destination::support, nullptr));
    page->resize(180, 220);
    page->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    const QString folder = buildDir() + QStringLiteral("/screenshots/shell");
    QDir().mkpath(folder);
    EXPECT_TRUE(page->grab().save(folder + QStringLiteral("/placeholder-destination-ar.png")));
    QApplication::setLayoutDirection(Qt::LeftToRight);
    Localization::instance().load(QStringLiteral("en"));
}

} // namespace
