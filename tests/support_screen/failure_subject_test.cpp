// The subject a ticket or a support mail about a failed download opens with names what went wrong
// in the user's words and language, never the stored error code.
#include "core/l10n/localization.h"
#include "core/storage/preferences_store.h"
#include "features/support/domain/error_diagnostics.h"
#include "features/support/domain/entities/support_failures.h"
#include "features/support/presentation/recent_problems.h"
#include "support/temp_environment.h"

#include <QDateTime>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

TEST(FailureSubject, NamesThePlatformAndTheFailureInTheLanguageShownWithoutItsCode)
{
    Localization::setTranslationsFolder(QString());
    struct Case {
        const char* language;
        const char* platform;
        const char* stored;
        const char* titleKey;
        bool withPlatform;
    };
    const Case cases[] = {
        {"en", "youtube", "networkTimeout:GET timed out", "errorFeedback.title.networkTimeout", true},
        {"en", "unknown", "accessDenied:403", "errorFeedback.title.accessDenied", false},
        {"en", "", "a message with no code", "errorFeedback.title.unknown", false},
        {"ar", "vimeo", "accessDenied:403", "errorFeedback.title.accessDenied", true},
    };
    TempEnvironment env;
    PreferencesStore store(env.path(QStringLiteral("prefs.json")));
    const ErrorDiagnosticsNotifier diagnostics(&store, [] { return QDateTime::currentDateTimeUtc(); });
    for (const Case& c : cases) {
        ASSERT_TRUE(Localization::instance().load(QString::fromLatin1(c.language)));
        const QString words = Localization::instance().tr(QString::fromLatin1(c.titleKey));
        ASSERT_NE(words, QString::fromLatin1(c.titleKey));
        DownloadEntity download = DownloadEntity::create(
            3, QStringLiteral("https://example.test/v/3"), QStringLiteral("clip.mp4"), QStringLiteral("/tmp"),
            DownloadStatus::failed, QString::fromLatin1(c.platform), QDateTime::currentDateTimeUtc(),
            QDateTime::currentDateTimeUtc());
        download.errorMessage = QString::fromLatin1(c.stored);
        const QString expected = c.withPlatform ? QString::fromLatin1(c.platform) + QStringLiteral(" — ") + words : words;
        EXPECT_EQ(failureSubject(download), expected) << c.language << " " << c.stored;
        // The ticket a failure's New ticket opens carries the same subject.
        EXPECT_EQ(ticketPrefillFor(download, diagnostics).subject, expected) << c.language << " " << c.stored;
    }
    Localization::instance().unload();
}

} // namespace
