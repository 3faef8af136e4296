// A link whose analysis failed is kept as one failed row of its own, on a real database file.
#include "queue/queue_repository_fixture.h"

#include "features/downloads/domain/repositories/failed_analysis_rows.h"
#include "support/await.h"

#include <gtest/gtest.h>

namespace tarvo::test {
namespace {

// Pins the two helpers whose results show up again in the rows recorded below: one turns a link
// into a host name, the other into a picture address.
TEST(FailedAnalysisRowsTest, HostPartsAndFallbackPictures)
{
    const QList<QPair<QString, QString>> hosts{
        {QStringLiteral("https://www.vimeo.com/123"), QStringLiteral("www.vimeo.com")},
        {QStringLiteral("  https://Example.org/a?b=c  "), QStringLiteral("example.org")},
        {QStringLiteral("http://127.0.0.1:8080/clip.mp4"), QStringLiteral("127.0.0.1")},
        {QStringLiteral("https://xn--bcher-kva.example/x"), QStringLiteral("xn--bcher-kva.example")},
        {QStringLiteral("just words"), QStringLiteral("unsupported-link")},
        {QStringLiteral(""), QStringLiteral("unsupported-link")},
        {QStringLiteral("file:///home/user/clip.mp4"), QStringLiteral("unsupported-link")},
    };
    for (const auto& [link, host] : hosts)
        EXPECT_EQ(failed_analysis_rows::hostPart(link), host) << link.toStdString();

    // The watch page's v parameter and the short link's path hold the same video id, so both must
    // give the same picture. A Vimeo link gets no picture.
    EXPECT_EQ(failed_analysis_rows::fallbackThumbnailForUrl(QStringLiteral("https://www.youtube.com/watch?v=dQw4w9WgXcQ")),
              QStringLiteral("https://i.ytimg.com/vi/dQw4w9WgXcQ/hqdefault.jpg"));
    EXPECT_EQ(failed_analysis_rows::fallbackThumbnailForUrl(QStringLiteral("https://youtu.be/dQw4w9WgXcQ")),
              QStringLiteral("https://i.ytimg.com/vi/dQw4w9WgXcQ/hqdefault.jpg"));
    EXPECT_EQ(failed_analysis_rows::fallbackThumbnailForUrl(QStringLiteral("https://vimeo.com/123")), std::nullopt);
}

class FailedAnalysisRowsRepositoryTest : public QueueRepositoryTest {
protected:
    // Reads the rows afresh on every call, so a check after a write sees that write. A failed read
    // turns into an empty list, which the size assertion below then catches.
    QList<DownloadEntity> all()
    {
        const Result<QList<DownloadEntity>> rows = awaitTask(repository->getAllDownloads());
        return rows.isSuccess() ? *rows.dataOrNull() : QList<DownloadEntity>{};
    }
};

// The first failure creates the row with what is known (else the host and YouTube's picture); a
// second failure of the same link refreshes that row; a preview later fills it in.
TEST_F(FailedAnalysisRowsRepositoryTest, OneRowPerLinkRecordedRefreshedAndEnriched)
{
    const QString link = QStringLiteral("https://www.youtube.com/watch?v=dQw4w9WgXcQ");
    // The empty list means there is no earlier row to match, and the empty details force the
    // title, file name and picture to be derived from the link.
    const std::optional<DownloadEntity> first = awaitTask(failed_analysis_rows::record(
        *repository, {}, link, QStringLiteral("HTTP Error 404: Not Found"), {}, QStringLiteral("/tmp/save")));
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->status, DownloadStatus::failed);
    EXPECT_EQ(first->filename, QStringLiteral("www.youtube.com.url"));
    EXPECT_EQ(first->title, QStringLiteral("www.youtube.com"));
    EXPECT_EQ(first->downloadMethod, download_method::ytdlp);
    EXPECT_EQ(first->platform, QStringLiteral("youtube"));
    EXPECT_EQ(first->url, link);
    EXPECT_EQ(first->sourceUrl, link);
    EXPECT_EQ(first->savePath, QStringLiteral("/tmp/save"));
    EXPECT_EQ(first->thumbnail, QStringLiteral("https://i.ytimg.com/vi/dQw4w9WgXcQ/hqdefault.jpg"));
    // Only the prefix is compared: the raw 404 text has to be sorted into an error code that
    // stands before the colon.
    EXPECT_TRUE(first->errorMessage.value_or(QString()).startsWith(QStringLiteral("videoNotFound:")))
        << first->errorMessage.value_or(QString()).toStdString();

    // The same link, written another way, fails again: its row takes the new error and details.
    failed_analysis_rows::FailedAnalysisDetails details;
    // Padded text must be stored trimmed, and text of spaces alone must count as absent, not as an
    // uploader with a blank name.
    details.title = QStringLiteral("  Never gonna  ");
    details.uploader = QStringLiteral("   ");
    const std::optional<DownloadEntity> second = awaitTask(failed_analysis_rows::record(
        *repository, all(), QStringLiteral("https://youtube.com/watch?v=dQw4w9WgXcQ"), QStringLiteral("Sign in to confirm your age"),
        details, QStringLiteral("/tmp/save")));
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->id, first->id);
    // Stops the test on a wrong count, because first() must not be called on an empty list.
    ASSERT_EQ(all().size(), 1);
    const DownloadEntity stored = all().first();
    EXPECT_EQ(stored.title, QStringLiteral("Never gonna"));
    EXPECT_EQ(stored.uploader, std::nullopt);
    EXPECT_EQ(stored.errorMessage, second->errorMessage);
    EXPECT_NE(stored.errorMessage, first->errorMessage);

    // A preview of the link fills every failed analysis row of it, and nothing else.
    const DownloadEntity other = createWithStatus(DownloadStatus::failed, QStringLiteral("clip.mp4"));
    failed_analysis_rows::FailedAnalysisDetails preview;
    // The title is left unset on purpose: the check at the end shows that a missing detail does
    // not erase a stored one.
    preview.uploader = QStringLiteral("Rick");
    preview.thumbnail = QStringLiteral("https://pictures.example/rick.jpg");
    awaitTask(failed_analysis_rows::enrich(*repository, all(), link, preview));
    for (const DownloadEntity& d : all()) {
        // This row has failed too, so status alone must not be enough to have it filled in.
        if (d.id == other.id) {
            EXPECT_EQ(d.uploader, other.uploader);
            EXPECT_EQ(d.thumbnail, other.thumbnail);
        } else {
            EXPECT_EQ(d.uploader, QStringLiteral("Rick"));
            EXPECT_EQ(d.thumbnail, QStringLiteral("https://pictures.example/rick.jpg"));
            EXPECT_EQ(d.title, QStringLiteral("Never gonna"));
        }
    }
}

} // namespace
} // namespace tarvo::test
