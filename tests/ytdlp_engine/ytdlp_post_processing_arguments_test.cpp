// The post-processing options of a download as they reach yt-dlp's command line: what goes into
// the file, what is written beside it, the sponsor segments and the remux.
#include "ytdlp_engine/ytdlp_argument_picks.h"
#include "support/qt_printers.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace tarvo;

namespace {

// The post-processing options in the order given, each with its value where it takes one.
QStringList postProcessingArguments(const YtDlpDownloadRequest& request)
{
    static const QSet<QString> flags{QStringLiteral("--embed-subs"),       QStringLiteral("--write-thumbnail"),
                                     QStringLiteral("--embed-thumbnail"),  QStringLiteral("--embed-metadata"),
                                     QStringLiteral("--embed-chapters"),   QStringLiteral("--split-chapters")};
    static const QSet<QString> withValue{QStringLiteral("--sponsorblock-mark"), QStringLiteral("--sponsorblock-remove"),
                                         QStringLiteral("--remux-video")};
    return test::argumentsAmong(request, flags, withValue);
}

} // namespace

TEST(YtDlpPostProcessingArguments, EachOptionReachesTheCommandLineAsBefore)
{
    using Set = void (*)(YtDlpDownloadRequest&);
    const struct {
        const char* name;
        Set set;
        QStringList expected;
    } cases[] = {
        {"nothing asked", [](YtDlpDownloadRequest&) {}, {}},
        {"every embedding and the thumbnail beside the file",
         [](YtDlpDownloadRequest& r) { r.postProcessing.writeThumbnail = r.postProcessing.embedThumbnail = r.postProcessing.embedMetadata = r.postProcessing.embedChapters = true; },
         {"--write-thumbnail", "--embed-thumbnail", "--embed-metadata", "--embed-chapters"}},
        {"subtitles embedded only when they are fetched", [](YtDlpDownloadRequest& r) { r.postProcessing.embedSubtitles = true; }, {}},
        {"subtitles fetched and embedded",
         [](YtDlpDownloadRequest& r) { r.postProcessing.embedSubtitles = r.subtitlesEnabled = true; }, {"--embed-subs"}},
        {"sponsor segments with nothing more said",
         [](YtDlpDownloadRequest& r) { r.postProcessing.sponsorBlockEnabled = true; }, {"--sponsorblock-remove", "default"}},
        {"sponsor segments skipped",
         [](YtDlpDownloadRequest& r) {
             r.postProcessing.sponsorBlockEnabled = true;
             r.postProcessing.sponsorBlockAction = QStringLiteral("skip");
             r.postProcessing.sponsorBlockCategories = {QStringLiteral("sponsor")};
         },
         {"--sponsorblock-remove", "sponsor"}},
        {"sponsor segments marked",
         [](YtDlpDownloadRequest& r) {
             r.postProcessing.sponsorBlockEnabled = true;
             r.postProcessing.sponsorBlockAction = QStringLiteral("mark");
             r.postProcessing.sponsorBlockCategories = {QStringLiteral("intro"), QStringLiteral("outro")};
         },
         {"--sponsorblock-mark", "intro,outro"}},
        {"sponsor options without the switch",
         [](YtDlpDownloadRequest& r) {
             r.postProcessing.sponsorBlockAction = QStringLiteral("mark");
             r.postProcessing.sponsorBlockCategories = {QStringLiteral("intro")};
         },
         {}},
        {"remux into the chosen container",
         [](YtDlpDownloadRequest& r) {
             r.postProcessing.forceRemux = true;
             r.videoFormat = QStringLiteral("mkv");
         },
         {"--remux-video", "mkv"}},
        {"remux without a chosen container", [](YtDlpDownloadRequest& r) { r.postProcessing.forceRemux = true; }, {}},
        {"remux yields to the planned one",
         [](YtDlpDownloadRequest& r) {
             r.postProcessing.forceRemux = true;
             r.videoFormat = QStringLiteral("mkv");
             r.remuxVideo = QStringLiteral("mp4");
         },
         {"--remux-video", "mp4"}},
        {"remux yields to a recode",
         [](YtDlpDownloadRequest& r) {
             r.postProcessing.forceRemux = true;
             r.videoFormat = QStringLiteral("mkv");
             r.recodeVideo = QStringLiteral("webm");
         },
         {}},
        {"no remux of extracted audio",
         [](YtDlpDownloadRequest& r) {
             r.postProcessing.forceRemux = r.extractAudio = true;
             r.videoFormat = QStringLiteral("mkv");
         },
         {}},
        {"chapters split into files", [](YtDlpDownloadRequest& r) { r.splitChapters = true; }, {"--split-chapters"}},
    };
    for (const auto& c : cases) {
        YtDlpDownloadRequest request;
        request.url = QStringLiteral("https://example.com/watch?v=1");
        c.set(request);
        EXPECT_EQ(postProcessingArguments(request), c.expected) << c.name;
    }
}
