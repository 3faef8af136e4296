// The clipboard preview card: its short address, its thumbnail fallbacks, and the command bar
// putting it in place of the URL field exactly while the field holds the previewed link.
#include "core/l10n/localization.h"
#include "core/theme/app_theme.h"
#include "core/widgets/app_cached_image.h"
#include "core/widgets/elided_label.h"
#include "features/home/domain/header/analysis_preview.h"
#include "features/home/presentation/header/clipboard_video_preview.h"
#include "features/home/presentation/header/glassmorphism_header.h"
#include "support/test_http_server.h"
#include "support/test_paths.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

TEST(ClipboardPreviewRules, CompactUrlDropsSchemeWwwPortUserAndFragment)
{
    struct Case {
        const char* address;
        const char* compact;
    };
    const Case cases[] = {
        {"https://www.youtube.com/watch?v=abc#t=10", "youtube.com/watch?v=abc"},
        {"https://user:pw@vimeo.com:8443/123", "vimeo.com/123"},
        {"https://www.example.org/", "example.org"},
        {"https://example.org", "example.org"},
        {"https://example.org/?q=1", "example.org?q=1"},
        {"https://wwwexample.org/a", "wwwexample.org/a"},
        {"not a link", "not a link"},
        {"/only/a/path", "/only/a/path"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClipboardVideoPreview::compactUrl(QString::fromLatin1(c.address)), QString::fromLatin1(c.compact)) << c.address;
}

// The link is the same for every call, whatever the platform and id. The tests below lean on that:
// the card's detail text ends with "youtube.com/watch?v=abc", and the header shows the card when
// the field holds this very address. A test that needs another link has to set rawUrl itself.
VideoPreview preview(VideoPlatform platform, std::optional<QString> id, std::optional<QString> thumbnail,
                     std::optional<QString> title = QStringLiteral("A title"))
{
    VideoPreview p;
    p.rawUrl = QStringLiteral("https://www.youtube.com/watch?v=abc");
    p.platform = platform;
    p.itemId = std::move(id);
    p.thumbnailUrl = std::move(thumbnail);
    p.title = std::move(title);
    p.hasFetchedMetadata = true;
    return p;
}

// An empty result means that there is no second address to try. The fallback is built from the
// item id alone, so id "abc" gives ".../vi/abc/hqdefault.jpg" whatever the video's own thumbnail
// was.
TEST(ClipboardPreviewRules, OnlyAYouTubeItemFallsBackToItsStandardImage)
{
    // Differs from the standard address, so the empty results below that use it come from the id
    // or the platform and not from the two addresses being equal.
    const QString own = QStringLiteral("https://cdn.example/own.jpg");
    EXPECT_EQ(ClipboardVideoPreview::fallbackThumbnailUrl(preview(VideoPlatform::youtube, QStringLiteral("abc"), own)),
              QStringLiteral("https://i.ytimg.com/vi/abc/hqdefault.jpg"));
    // Already the standard image, no id, blank id, another platform: straight to the placeholder.
    EXPECT_EQ(ClipboardVideoPreview::fallbackThumbnailUrl(
                  preview(VideoPlatform::youtube, QStringLiteral("abc"), QStringLiteral("https://i.ytimg.com/vi/abc/hqdefault.jpg"))),
              QString());
    EXPECT_EQ(ClipboardVideoPreview::fallbackThumbnailUrl(preview(VideoPlatform::youtube, std::nullopt, own)), QString());
    // An id of nothing but spaces counts as no id; otherwise the address would have a blank
    // segment between "/vi/" and the file name.
    EXPECT_EQ(ClipboardVideoPreview::fallbackThumbnailUrl(preview(VideoPlatform::youtube, QStringLiteral("  "), own)), QString());
    EXPECT_EQ(ClipboardVideoPreview::fallbackThumbnailUrl(preview(VideoPlatform::vimeo, QStringLiteral("123"), own)), QString());
}

TEST(ClipboardPreviewRules, AnAnalysisGivesACardOnlyWithATitleAndAThumbnail)
{
    VideoInfo info;
    // The padding here and around the link below is deliberate: the preview must carry both
    // trimmed.
    info.title = QStringLiteral("  Never gonna  ");
    info.thumbnail = QStringLiteral("https://cdn.example/t.jpg");
    info.uploader = QStringLiteral("Rick");
    const QString link = QStringLiteral(" https://www.youtube.com/watch?v=dQw4w9WgXcQ ");
    const std::optional<VideoPreview> rich = richPreviewFromAnalysis(link, info);
    ASSERT_TRUE(rich.has_value());
    EXPECT_EQ(rich->rawUrl, link.trimmed());
    EXPECT_EQ(rich->platform, VideoPlatform::youtube);
    EXPECT_EQ(rich->itemId, QStringLiteral("dQw4w9WgXcQ"));
    EXPECT_EQ(rich->title, QStringLiteral("Never gonna"));
    EXPECT_EQ(rich->uploader, QStringLiteral("Rick"));
    EXPECT_TRUE(rich->hasFetchedMetadata);

    // Each copy spoils one field of the complete analysis, so a refusal can be put down to that
    // field. Text made of spaces counts as missing, just like a thumbnail that was never set.
    VideoInfo untitled = info;
    untitled.title = QStringLiteral("   ");
    VideoInfo noThumbnail = info;
    noThumbnail.thumbnail = QStringLiteral(" ");
    VideoInfo nullThumbnail = info;
    nullThumbnail.thumbnail.reset();
    for (const VideoInfo& poor : {untitled, noThumbnail, nullThumbnail})
        EXPECT_FALSE(richPreviewFromAnalysis(link, poor).has_value());
    // Another platform carries no item id.
    EXPECT_EQ(richPreviewFromAnalysis(QStringLiteral("https://vimeo.com/123"), info)->itemId, std::nullopt);
}

TEST(ClipboardVideoPreviewCard, ShowsTitlePlatformAndShortAddressAndFallsBackToThePlatformIcon)
{
    Localization::instance().load(QStringLiteral("en"));
    const QString youtube = Localization::instance().tr(QStringLiteral("platforms.youtube"));
    // Declared outside the block so that it outlives the card, whose callback holds a reference to
    // it.
    int cleared = 0;
    {
        // The two empty arguments are the thumbnail and the title; the platform and the link are
        // then what the card has left to show.
        ClipboardVideoPreview card(preview(VideoPlatform::youtube, QStringLiteral("abc"), std::nullopt, std::nullopt), 64,
                                   [&] { ++cleared; });
        card.resize(600, 64);
        // No title: an empty title line, and the label ends with ": ".
        EXPECT_EQ(card.accessibleName(), youtube + QStringLiteral(": "));
        EXPECT_EQ(card.titleText(), QString());
        EXPECT_EQ(card.detailText(), youtube + QStringLiteral(" · youtube.com/watch?v=abc"));
        // No thumbnail address: the platform icon at once, even for YouTube.
        EXPECT_EQ(card.thumbnail(), nullptr);
        EXPECT_NE(card.findChild<QWidget*>(QStringLiteral("home-clipboard-video-preview-placeholder")), nullptr);
        // A title is text from elsewhere. With QLabel's automatic format, a title that looks like
        // HTML would be drawn as markup instead of being shown as written.
        EXPECT_EQ(card.titleLabel()->textFormat(), Qt::PlainText);
        // The count is read on the next line without a turn of the event loop, so the callback has
        // to run inside the click itself.
        card.clearButton()->click();
        EXPECT_EQ(cleared, 1);
    }
    // A long title: one line 1.15 times its 14 pixels high, cut with an ellipsis; the card in both
    // themes and in Arabic goes under the build folder for a person to look at.
    const QString folder = tarvo::test::buildDir() + QStringLiteral("/screenshots/home_header");
    // Saving a pixmap does not create missing folders, so the folder has to exist before the first
    // picture is written.
    QDir().mkpath(folder);
    for (const char* look : {"light", "dark", "arabic"}) {
        // Wrapped in QByteArray to compare the characters; comparing two const char pointers would
        // compare addresses. The Arabic look uses the light theme, as only "dark" picks the other
        // one.
        const bool arabic = QByteArray(look) == "arabic";
        ASSERT_TRUE(Localization::instance().load(arabic ? QStringLiteral("ar") : QStringLiteral("en")));
        QGuiApplication::setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
        AppTheme::install(*qApp, QByteArray(look) == "dark" ? AppTheme::darkTheme() : AppTheme::lightTheme());
        const QString long_ = QStringLiteral("A title long enough that the card cannot show it whole on one line");
        ClipboardVideoPreview card(preview(VideoPlatform::youtube, QStringLiteral("abc"), std::nullopt, long_), 64, {});
        // Narrow on purpose: at 360 pixels, less the thumbnail and the button, the title has to be
        // cut.
        card.resize(360, 64);
        card.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
        // The card hands out its title as a plain label. The cast is needed to reach the line
        // height and the lines as drawn, and it fails the test if the title stops being a
        // SpacedLabel.
        auto* title = dynamic_cast<SpacedLabel*>(card.titleLabel());
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->lineHeight(), 1.15);
        EXPECT_EQ(QFontInfo(title->font()).pixelSize(), 14);
        const QStringList lines = title->shownLines();
        ASSERT_EQ(lines.size(), 1);
        EXPECT_TRUE(lines.first().endsWith(QChar(0x2026))) << lines.first().toStdString();
        EXPECT_EQ(title->height(), title->pitch());
        card.grab().save(folder + QStringLiteral("/clipboard-preview-%1.png").arg(QString::fromLatin1(look)));
    }
    // Direction, theme and language belong to the whole process, so they are put back for the
    // tests that run after this one.
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    AppTheme::resetInstalled();
    ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));

}

TEST(ClipboardVideoPreviewCard, AFailingThumbnailFallsToTheStandardImageAndThenToThePlatformIcon)
{
    TestHttpServer server;
    ASSERT_TRUE(server.start());
    QImage image(32, 18, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // The one image the server offers. Neither /own.jpg nor the address for the id "gone" has a
    // route, so those loads fail.
    server.routeBytes(QStringLiteral("/vi/served/hqdefault.jpg"), png, "image/png");
    // The address of "/" ends with a slash. Chopping that one character leaves an origin to which
    // "/vi/..." can be added without doubling the slash.
    const QString origin = server.url(QStringLiteral("/")).toString().chopped(1);
    ClipboardVideoPreview::setYouTubeThumbnailOrigin(origin);

    struct Case {
        const char* name;
        const char* id;
        QString thumbnail;
        AppCachedImage::State outer;
        std::optional<AppCachedImage::State> fallback;  // none: no fallback image was tried
    };
    using S = AppCachedImage::State;
    // In the last case the video's own thumbnail already is the standard image, so there is no
    // other address to turn to and the outer image ends in its error view at once.
    const Case cases[] = {
        {"standard image served", "served", server.url(QStringLiteral("/own.jpg")).toString(), S::fallbackAddress, S::image},
        {"standard image missing too", "gone", server.url(QStringLiteral("/own.jpg")).toString(), S::fallbackAddress, S::errorView},
        {"already the standard image", "gone", origin + QStringLiteral("/vi/gone/hqdefault.jpg"), S::errorView, std::nullopt},
    };
    for (const Case& c : cases) {
        ClipboardVideoPreview card(preview(VideoPlatform::youtube, QString::fromLatin1(c.id), c.thumbnail), 64, {});
        ASSERT_NE(card.thumbnail(), nullptr) << c.name;
        EXPECT_EQ(card.thumbnail()->options().height, 54) << c.name;
        // Worked from left to right in whole numbers: 54 * 16 = 864, and 864 / 9 = 96. Dividing 16
        // by 9 first would give 1 and a width of 54.
        EXPECT_EQ(card.thumbnail()->options().width, 54 * 16 / 9) << c.name;
        AppCachedImage* outer = card.thumbnail();
        // Two loads can follow one another. The outer image leaves its loading state when it turns
        // to the fallback, but the fallback then loads on its own, so a case that expects one also
        // waits for that second image to settle.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            if (outer->state() == S::loading)
                return false;
            if (!c.fallback)
                return true;
            return outer->fallbackImage() && outer->fallbackImage()->state() != S::loading;
        })) << c.name;
        EXPECT_EQ(outer->state(), c.outer) << c.name;
        if (c.fallback) {
            ASSERT_NE(outer->fallbackImage(), nullptr) << c.name;
            EXPECT_EQ(outer->fallbackImage()->state(), *c.fallback) << c.name;
        } else {
            EXPECT_EQ(outer->fallbackImage(), nullptr) << c.name;
        }
    }
    // The origin is a static setting that outlives the cards, so it is cleared to keep later tests
    // from asking this server.
    ClipboardVideoPreview::setYouTubeThumbnailOrigin({});
}

// The note that a copied video was read stands beside the title, at the line's end, on a wide title
// row, and under it, where lines start, on a narrow one.
TEST(ClipboardVideoPreviewCard, TheReadNoteStandsBesideTheTitleFrom520AndUnderItBelow)
{
    const QString folder = tarvo::test::buildDir() + QStringLiteral("/screenshots/home_header");
    QDir().mkpath(folder);
    for (const char* language : {"en", "ar"})
    for (const int width : {1040, 420}) {
        SCOPED_TRACE(std::string(language) + " " + std::to_string(width));
        const bool arabic = QString::fromLatin1(language) == QLatin1String("ar");
        Localization::instance().load(QString::fromLatin1(language));
        QGuiApplication::setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
        auto* field = new QLineEdit;
        GlassmorphismHeader header(field, Brand::tarvo, GlassmorphismHeaderCallbacks{});
        header.resize(width, 400);
        header.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&header));
        GlassmorphismHeaderInputs inputs;
        inputs.clipboardPreview = preview(VideoPlatform::youtube, QStringLiteral("abc"), std::nullopt);
        header.setInputs(inputs);
        field->setText(QStringLiteral("https://www.youtube.com/watch?v=abc"));
        // Lets pending layout work run, since the checks below read positions.
        QApplication::processEvents();
        auto* row = header.findChild<QWidget*>(QStringLiteral("home-url-title-row"));
        auto* title = header.findChild<QLabel*>(QStringLiteral("home-url-title"));
        auto* note = header.findChild<QLabel*>(QStringLiteral("home-clipboard-read-video"));
        ASSERT_TRUE(row && title && note);
        ASSERT_TRUE(note->isVisible());
        // Taken from the row's own width, which decides the layout, and not from the header's. The
        // next check then makes sure that 1040 and 420 really fall on different sides of the
        // limit, so both branches are exercised.
        const bool beside = row->width() >= GlassmorphismHeader::kTitleNoteBesideWidth;
        EXPECT_EQ(beside, width == 1040);
        if (beside) {
            EXPECT_LT(note->y(), title->geometry().bottom());
            // QRect::right() is the last pixel inside, x + width - 1. A title at 0 that is 100
            // wide has right() 99, so the note may start at 115 at the earliest, which leaves 15
            // clear pixels. In Arabic the order is mirrored and the note ends before the title
            // starts.
            if (arabic)
                EXPECT_LE(note->geometry().right() + 16, title->x());
            else
                EXPECT_GE(note->x(), title->geometry().right() + 16);
            EXPECT_TRUE(note->alignment() & (arabic ? Qt::AlignLeft : Qt::AlignRight));
        } else {
            EXPECT_GE(note->y(), title->geometry().bottom() + 2);
            EXPECT_TRUE(note->alignment() & (arabic ? Qt::AlignRight : Qt::AlignLeft));
        }
        header.grab().save(folder + QStringLiteral("/read-note-%1-%2.png").arg(QString::fromLatin1(language)).arg(width));
    }
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    Localization::instance().load(QStringLiteral("en"));
}

TEST(ClipboardVideoPreviewCard, StandsInForTheFieldWhileTheFieldHoldsThePreviewedLink)
{
    Localization::instance().load(QStringLiteral("en"));
    auto* field = new QLineEdit;
    QStringList calls;
    GlassmorphismHeaderCallbacks callbacks;
    callbacks.onDismissClipboardPreview = [&] { calls << QStringLiteral("dismiss"); };
    GlassmorphismHeader header(field, Brand::tarvo, callbacks);
    header.resize(1040, 300);
    header.show();
    GlassmorphismHeaderInputs inputs;
    inputs.clipboardPreview = preview(VideoPlatform::youtube, QStringLiteral("abc"), std::nullopt);
    header.setInputs(inputs);
    // A preview alone changes nothing: the field is still empty, so it does not hold the previewed
    // link.
    EXPECT_EQ(header.previewCard(), nullptr);

    // The spaces around the link must not matter to the comparison. The card is expected right
    // after setText, so the swap has to happen while the text change is being handled.
    field->setText(QStringLiteral("  https://www.youtube.com/watch?v=abc "));
    ASSERT_NE(header.previewCard(), nullptr);
    EXPECT_FALSE(header.previewCard()->isHidden());
    // Asked relative to the header, so the answer does not depend on whether the window has
    // reached the screen yet.
    EXPECT_FALSE(field->isVisibleTo(&header));

    field->setText(QStringLiteral("https://www.youtube.com/watch?v=other"));
    EXPECT_EQ(header.previewCard(), nullptr);
    EXPECT_TRUE(field->isVisibleTo(&header));

    // The card's clear empties the field and dismisses the preview; the field comes back.
    field->setText(QStringLiteral("https://www.youtube.com/watch?v=abc"));
    ASSERT_NE(header.previewCard(), nullptr);
    header.previewCard()->clearButton()->click();
    // The click comes from a button inside the card that is being taken away, so the event loop
    // gets a turn before the result is checked.
    QCoreApplication::processEvents();
    // The callback in this test only records its call, so it is the header itself that empties the
    // field. The recorded list also shows that the dismissal is reported exactly once.
    EXPECT_EQ(field->text(), QString());
    EXPECT_EQ(calls, QStringList{QStringLiteral("dismiss")});
    EXPECT_EQ(header.previewCard(), nullptr);
    EXPECT_TRUE(field->isVisibleTo(&header));
}

} // namespace
