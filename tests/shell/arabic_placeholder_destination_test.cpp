// A destination this build has no screen for says so in the user's language, naming the screen.
#include "core/l10n/localization.h"
#include "core/navigation/navigation_notifier.h"
#include "shell/home_destination.h"
#include "support/shown_english_words.h"

#include <QLabel>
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
    }
    Localization::instance().load(QStringLiteral("en"));
}

} // namespace
