/*
 * Checks that a log for private subjects writes a masked wording in place of the full one, and
 * that for ordinary subjects it writes just what the plain logger would. The fixture fixes the
 * logger's time and reads back the log file of that day. The line test runs its cases in both
 * modes, and in ordinary mode logs the same wording directly to get a baseline. A second test
 * applies the same choice to texts and details that are returned rather than logged.
 */
#include <gtest/gtest.h>
#include "core/logging/redacted_log.h"
#include "support/fake_clock.h"
#include "support/temp_environment.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

using namespace tarvo;

namespace {

// What the ordinary wording of a vault download's lines would give away.
const QString kTitle = QStringLiteral("Birthday surprise for Anna");
const QString kPath = QStringLiteral("/home/someone/Videos/Birthday surprise for Anna.mp4");
const QString kAddress = QStringLiteral("https://media.example.test/v/8812?token=abc");
// Holds the address without its query, so a search for kAddress would miss it; it is sought as a
// string of its own.
const QString kEngineWords = QStringLiteral("HTTP Error 403 while fetching https://media.example.test/v/8812");

class RedactedLogTest : public tarvo::test::TempEnvTest {
protected:
    void SetUp() override
    {
        // The date decides the file name that written() opens, and a standing clock makes the
        // output of two runs comparable.
        clock = std::make_shared<tarvo::test::FakeClock>(QDateTime(QDate(2026, 3, 9), QTime(14, 30, 5)));
        // The function holds its own shared_ptr, so the clock stays alive as long as the logger
        // keeps the function.
        AppLogger::reset([c = clock] { return c->now(); });
    }
    // Gives an empty text when the file can't be opened. A check that something is absent would
    // then pass for nothing, so the callers also check that an expected text is there.
    QString written() const
    {
        QFile file(QDir(env.path(QStringLiteral("support/logs"))).filePath(QStringLiteral("tarvo_2026-03-09.log")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    std::shared_ptr<tarvo::test::FakeClock> clock;
};

enum class Level { warning, error };

// Drops a line where the bar is followed directly by a space, "#" and a digit, as in "│ #0". The
// "#7" in a message such as "failed for #7" does not match, so that line stays.
QStringList withoutStackFrames(const QString& text)
{
    static const QRegularExpression frame(QStringLiteral("│ #\\d"));
    QStringList kept;
    for (const QString& line : text.split(QLatin1Char('\n')))
        if (!frame.match(line).hasMatch())
            kept << line;
    return kept;
}

// full and masked are two wordings of one event. error goes along in both modes, and an empty one
// means that nothing is attached.
struct LineCase {
    const char* name;
    Level level;
    QString full;
    QString masked;
    QString error;
};

TEST_F(RedactedLogTest, APrivateSubjectsLinesHideWhatTheOrdinaryWordingNamesAndAnOrdinaryOneIsUnchanged)
{
    const QList<LineCase> cases = {
        {"path and size", Level::warning,
         QStringLiteral("⚠️ [FileIntegrity] yt-dlp output has integrity warning: short audio — completing download anyway "
                        "(file: 1234 bytes) at ") + kPath,
         QStringLiteral("[FileIntegrity] Vault payload has a non-fatal integrity warning"), QString()},
        {"engine words as the attached error", Level::error, QStringLiteral("❌ [yt-dlp] Background monitoring failed"),
         QStringLiteral("[yt-dlp] Vault background monitoring failed"), kEngineWords},
        {"title and address", Level::error,
         QStringLiteral("❌ yt-dlp retry failed for #7 (%1): %2").arg(kTitle, kAddress),
         QStringLiteral("yt-dlp Vault retry failed for #7 (networkTimeout)"), QString()},
    };
    for (const LineCase& c : cases) {
        for (const bool isPrivate : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (isPrivate ? " (private)" : " (ordinary)"));
            // Resetting the logger and removing the file make each pass start afresh. written()
            // reads the whole file, so lines of an earlier pass would be taken for this one's.
            AppLogger::reset([k = clock] { return k->now(); });
            QFile::remove(QDir(env.path(QStringLiteral("support/logs"))).filePath(QStringLiteral("tarvo_2026-03-09.log")));
            const RedactedLog log(isPrivate);
            if (c.level == Level::warning)
                log.warning(c.full, c.masked, c.error);
            else
                log.error(c.full, c.masked, c.error);
            const QString text = written();
            if (isPrivate) {
                EXPECT_TRUE(text.contains(c.masked)) << text.toStdString();
                // Looks for the secrets of all the cases, not just the current one's. "1234" is
                // the byte count in the first case's wording.
                for (const QString& secret : {kTitle, kPath, kAddress, kEngineWords, QStringLiteral("1234")})
                    EXPECT_FALSE(text.contains(secret)) << secret.toStdString() << "\n" << text.toStdString();
            } else {
                // Exactly what the logger writes for the full wording by itself.
                AppLogger::reset([k = clock] { return k->now(); });
                // The ordinary output is already held in text, so the file can go and the baseline
                // stands alone in it.
                QFile::remove(
                    QDir(env.path(QStringLiteral("support/logs"))).filePath(QStringLiteral("tarvo_2026-03-09.log")));
                if (c.level == Level::warning)
                    appLogger().warning(c.full, c.error);
                else
                    appLogger().error(c.full, c.error);
                const QString plain = written();
                ASSERT_FALSE(plain.isEmpty());
                // An error block carries the current stack, which differs by caller: frames aside.
                EXPECT_EQ(withoutStackFrames(text), withoutStackFrames(plain));
                // Takes the wording up to its first line break; the present cases have none, so
                // the whole wording is sought.
                EXPECT_TRUE(text.contains(c.full.section(QLatin1Char('\n'), 0, 0)));
                if (!c.error.isEmpty()) {
                    EXPECT_TRUE(text.contains(c.error)) << text.toStdString();
                }
                EXPECT_FALSE(text.contains(c.masked));
            }
        }
    }
}

TEST_F(RedactedLogTest, StoredTextsFollowTheSameRule)
{
    struct TextCase {
        bool isPrivate;
        QString full;
        QString masked;
        QString expected;
        QString detail;
        QString expectedDetail;
    };
    // The last case passes a null text in ordinary mode: it comes back as it is, and the masked
    // wording does not step in for it.
    const QList<TextCase> cases = {
        {true, QStringLiteral("yt-dlp download failed: ") + kEngineWords, QStringLiteral("vault_download_failed"),
         QStringLiteral("vault_download_failed"), kEngineWords, QString()},
        {false, QStringLiteral("yt-dlp download failed: ") + kEngineWords, QStringLiteral("vault_download_failed"),
         QStringLiteral("yt-dlp download failed: ") + kEngineWords, kEngineWords, kEngineWords},
        {false, QString(), QStringLiteral("vault_download_failed"), QString(), QString(), QString()},
    };
    for (const TextCase& c : cases) {
        const RedactedLog log(c.isPrivate);
        EXPECT_EQ(log.isPrivate(), c.isPrivate);
        EXPECT_EQ(log.text(c.full, c.masked), c.expected);
        EXPECT_EQ(log.detail(c.detail), c.expectedDetail);
        // QString treats null and empty as equal, so the comparison above can't tell them apart. A
        // private detail has to come back null, not merely empty.
        EXPECT_EQ(log.detail(c.detail).isNull(), c.expectedDetail.isNull());
    }
}

} // namespace
