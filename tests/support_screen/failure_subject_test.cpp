// The subject a ticket or a support mail about a failed download opens with: the stored platform
// and the name of the stored error code, so support reads the same word whatever the user's
// language; "failed" where the stored message names no code.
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

TEST(FailureSubject, NamesTheStoredPlatformAndTheStoredCodeOrFailedInEveryLanguage)
{
    Localization::setTranslationsFolder(QString());
    struct Case {
        const char* language;
        const char* platform;
        const char* stored;
        const char* subject;
    };
    const Case cases[] = {
        {"en", "youtube", "loginRequired: Sign in to confirm your age", "youtube — loginRequired"},
        {"en", "youtube", "a message with no code", "youtube — failed"},
        {"en", "unknown", "accessDenied:403", "unknown — accessDenied"},
        {"ar", "vimeo", "networkTimeout:GET timed out", "vimeo — networkTimeout"},
        {"ar", "vimeo", "", "vimeo — failed"},
    };
    TempEnvironment env;
    PreferencesStore store(env.path(QStringLiteral("prefs.json")));
    const ErrorDiagnosticsNotifier diagnostics(&store, [] { return QDateTime::currentDateTimeUtc(); });
    for (const Case& c : cases) {
        ASSERT_TRUE(Localization::instance().load(QString::fromLatin1(c.language)));
        DownloadEntity download = DownloadEntity::create(
            3, QStringLiteral("https://example.test/v/3"), QStringLiteral("clip.mp4"), QStringLiteral("/tmp"),
            DownloadStatus::failed, QString::fromLatin1(c.platform), QDateTime::currentDateTimeUtc(),
            QDateTime::currentDateTimeUtc());
        download.errorMessage = QString::fromLatin1(c.stored);
        const QString expected = QString::fromUtf8(c.subject);
        EXPECT_EQ(failureSubject(download), expected) << c.language << " " << c.stored;
        // The ticket a failure's New ticket opens carries the same subject.
        EXPECT_EQ(ticketPrefillFor(download, diagnostics).subject, expected) << c.language << " " << c.stored;
    }
    Localization::instance().unload();
}

} // namespace
