// Telling a finished file's content apart from media by its first bytes: pages, error objects and
// texts that a server sent for a media link, against the real media formats ffmpeg makes.
#include "features/downloads/domain/services/downloaded_content_kind.h"
#include "support/temp_environment.h"
#include "support/test_media.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace tarvo;

namespace {

// EXPECT_TRUE does not stop the function, so a file that cannot be opened is reported and then
// yields an empty array. The caller's check for media then fails as well, instead of passing on
// missing data.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

TEST(DownloadedContentKind, PagesErrorsAndTextsAreNoMedia)
{
    // The name only labels a failure; the bytes alone decide the expected kind, as classify gets
    // no file name.
    struct Case {
        const char* name;
        QByteArray bytes;
        DownloadedContentKind kind;
    };
    // White space alone counts as empty, and a byte-order mark or blank lines before a tag do not
    // hide it. An XML declaration does not settle the kind: with an Error root the bytes are an
    // XML document, with an svg root they are media. The binary case passes its length of 12
    // because its leading zero bytes would otherwise end the string at once, and its literal is
    // split so that the "f" of "ftyp" is not read as part of the hex escape.
    const QList<Case> cases{
        {"nothing", QByteArray(), DownloadedContentKind::empty},
        {"only white space", QByteArray("  \r\n\t\n"), DownloadedContentKind::empty},
        {"an HTML page", QByteArray("<!DOCTYPE html>\n<html><head><title>Not here</title></head><body>gone</body></html>"),
         DownloadedContentKind::htmlDocument},
        {"an HTML page behind a byte-order mark and blank lines",
         QByteArray("\xEF\xBB\xBF\n\n  <html lang=\"en\"><body>Bad</body></html>"), DownloadedContentKind::htmlDocument},
        {"an HTML fragment", QByteArray("<p>File was removed</p>"), DownloadedContentKind::htmlDocument},
        {"an HTML page after a comment", QByteArray("<!-- cdn --><html><body></body></html>"),
         DownloadedContentKind::htmlDocument},
        {"an XML error", QByteArray("<?xml version=\"1.0\"?><Error><Code>AccessDenied</Code></Error>"),
         DownloadedContentKind::xmlDocument},
        {"an XML error without a declaration", QByteArray("<Error><Code>NoSuchKey</Code></Error>"),
         DownloadedContentKind::xmlDocument},
        {"a JSON error", QByteArray("{\"error\":{\"code\":403,\"message\":\"Forbidden\"}}"), DownloadedContentKind::jsonDocument},
        {"a JSON list", QByteArray(" [ {\"status\": \"fail\"} ]"), DownloadedContentKind::jsonDocument},
        {"a text in another script", QString::fromUtf8("Файл не найден — ファイルがありません").toUtf8(),
         DownloadedContentKind::text},
        {"a plain text", QByteArray("Forbidden\n"), DownloadedContentKind::text},
        {"an SVG image", QByteArray("<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\"></svg>"),
         DownloadedContentKind::media},
        {"binary bytes", QByteArray("\x00\x00\x00\x18" "ftypisom", 12), DownloadedContentKind::media},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DownloadedContent::classify(c.bytes), c.kind) << c.name;
}

TEST(DownloadedContentKind, RealMediaIsMediaWhateverItsFirstKilobyte)
{
    // The WebM and GIF samples are made from ffmpeg's lavfi test source: 64x48 pixels at 5 frames
    // per second for 1 second, so five frames, which keeps them small and quick to make.
    const QStringList files{test::TestMedia::mp4(), test::TestMedia::m4a(), test::TestMedia::mp3(), test::TestMedia::png(),
                            test::TestMedia::jpeg(),
                            test::TestMedia::make(QStringLiteral("clip.webm"),
                                                  {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                                   QStringLiteral("testsrc=size=64x48:rate=5:duration=1"),
                                                   QStringLiteral("-c:v"), QStringLiteral("libvpx"),
                                                   QStringLiteral("{dir}/clip.webm")}),
                            test::TestMedia::make(QStringLiteral("clip.gif"),
                                                  {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                                   QStringLiteral("testsrc=size=64x48:rate=5:duration=1"),
                                                   QStringLiteral("{dir}/clip.gif")})};
    for (const QString& file : files) {
        // Stops the test at a sample that has no path, before the checks below try to open it.
        ASSERT_FALSE(file.isEmpty());
        // Only the head of the file goes to classify, so the decision must hold without the rest.
        // left returns the whole array when the file is shorter than kHeadBytes.
        EXPECT_EQ(DownloadedContent::classify(fileBytes(file).left(DownloadedContent::kHeadBytes)),
                  DownloadedContentKind::media)
            << file.toStdString();
        // Takes the path, not the bytes, so this also covers reading the file and judging its
        // name. No value means that the file is accepted.
        EXPECT_FALSE(DownloadedContent::rejectionReason(file)) << file.toStdString();
    }
}

// The reason names what came; a file whose own name asks for a document is what was wanted, but
// an empty one never is.
TEST(DownloadedContentKind, AFileIsRejectedWithItsReasonUnlessItsNameAsksForADocument)
{
    test::TempEnvironment env;
    // The QFile is local to the lambda, so it is flushed and closed on return, before
    // rejectionReason opens the path. WriteOnly truncates, which matters because "clip.mp4" is
    // written twice: the later "\n" must not be followed by remains of "<Error/>".
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile file(env.path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    };
    const QByteArray page("<!doctype html><html><body>Not found</body></html>");
    struct Case {
        QString name;
        QByteArray bytes;
        // No value means that the file must be accepted; otherwise this is a part of the reason,
        // so the rest of the wording is free to change.
        std::optional<QString> reasonContains;
    };
    // The same page is rejected as an .mp4 and accepted as "saved.html", so the name's ending
    // makes the difference there. In "clip_broken.mp4_v1.mp4" an earlier ".mp4" inside the name
    // must not confuse that. "empty.txt" holds one space and is still refused, because a document
    // name does not excuse a file without content.
    const QList<Case> cases{
        {QStringLiteral("clip_broken.mp4_v1.mp4"), page, QStringLiteral("web page")},
        {QStringLiteral("photo.jpg"), QByteArray("{\"error\":\"expired\"}"), QStringLiteral("JSON")},
        {QStringLiteral("clip.mp4"), QByteArray("<Error/>"), QStringLiteral("XML")},
        {QStringLiteral("clip.webm"), QByteArray("Access denied"), QStringLiteral("text")},
        {QStringLiteral("clip.mp4"), QByteArray("\n"), QStringLiteral("empty")},
        {QStringLiteral("saved.html"), page, std::nullopt},
        {QStringLiteral("post.txt"), QByteArray("A text post"), std::nullopt},
        {QStringLiteral("captions.vtt"), QByteArray("WEBVTT\n\n00:00.000 --> 00:01.000\nHi\n"), std::nullopt},
        {QStringLiteral("empty.txt"), QByteArray(" "), QStringLiteral("empty")},
    };
    for (const Case& c : cases) {
        const std::optional<QString> reason = DownloadedContent::rejectionReason(write(c.name, c.bytes));
        if (!c.reasonContains) {
            // value_or keeps the message valid when there is no reason, where dereferencing the
            // optional would be undefined.
            EXPECT_FALSE(reason) << c.name.toStdString() << ": " << reason.value_or(QString()).toStdString();
            continue;
        }
        // ASSERT rather than EXPECT, because the next line dereferences the reason.
        ASSERT_TRUE(reason) << c.name.toStdString();
        EXPECT_TRUE(reason->contains(*c.reasonContains)) << c.name.toStdString() << ": " << reason->toStdString();
    }
}

} // namespace
