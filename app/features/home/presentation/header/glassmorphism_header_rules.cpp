// The header's pure rules: the brand's measures of the command bar, what the download button is
// for, the extraction's phases and where the bar's controls go at a width.
#include "features/home/presentation/header/glassmorphism_header.h"
#include "core/config/brand_look.h"
#include "core/theme/app_typography.h"
#include "core/utils/batch_import_service.h"
#include "core/utils/url_normalizer.h"

#include <QApplication>
#include <QFontInfo>

#include <algorithm>

namespace tarvo {

// Decides what the download button says and does from the field text, the clipboard link and the
// loading state, and divides the bar's width among its controls. computeCta ties the smaller rules
// together: it picks the text to act on, classifies it, then derives mode, label key and
// cross-fade key. The functions hold no header state, so a caller passes in whatever they need to
// know about the header; isLargeText alone asks the application font and the theme. Measures that
// differ by brand come from brandLook.
CommandBarMetrics CommandBarMetrics::forBrand(Brand brand, bool largeText)
{
    const HomeLook& look = brandLook(brand).home;
    // The values fill the struct by position, so their order must follow the fields of
    // CommandBarMetrics. Large text changes the minimum field width alone.
    return {look.commandBarHeight,
            look.commandBarCtaWide,
            look.commandBarCtaNarrow,
            look.commandBarGap,
            largeText ? look.commandBarMinFieldWidthLargeText : look.commandBarMinFieldWidth,
            look.batchButtonOutlined,
            look.commandBarTitleRow,
            look.emptyInputOpensBrowser};
}

// Text in the field wins over the clipboard: one non-blank character there rules the paste out. A
// clipboard holding a playlist, a channel, several links or search words does not count either,
// though computeCta still takes its label from that text.
bool GlassmorphismHeader::shouldUsePasteAndDownloadCta(const std::optional<QString>& clipboardUrl, const QString& fieldText)
{
    if (!fieldText.trimmed().isEmpty() || !clipboardUrl || clipboardUrl->trimmed().isEmpty())
        return false;
    const SmartInputType type = UrlClassifierService::classify(clipboardUrl->trimmed());
    return type == SmartInputType::singleVideo || type == SmartInputType::unsupportedUrl;
}

QString GlassmorphismHeader::detectPlatform(const QString& text)
{
    struct Needle {
        QLatin1String needle;
        QLatin1String platform;
    };
    // Plain substrings are tried in table order, not in the order they stand in the text: a text
    // naming tiktok.com first and youtube.com second gives "youtube".
    static const std::array<Needle, 11> needles{{
        {QLatin1String("youtube.com"), QLatin1String("youtube")},
        {QLatin1String("youtu.be"), QLatin1String("youtube")},
        {QLatin1String("tiktok.com"), QLatin1String("tiktok")},
        {QLatin1String("instagram.com"), QLatin1String("instagram")},
        {QLatin1String("facebook.com"), QLatin1String("facebook")},
        {QLatin1String("fb.watch"), QLatin1String("facebook")},
        {QLatin1String("x.com/"), QLatin1String("x")},
        {QLatin1String("twitter.com"), QLatin1String("x")},
        {QLatin1String("reddit.com"), QLatin1String("reddit")},
        {QLatin1String("pinterest.com"), QLatin1String("pinterest")},
        {QLatin1String("pin.it"), QLatin1String("pinterest")},
    }};
    const QString lower = text.toLower();
    for (const Needle& n : needles)
        if (lower.contains(n.needle))
            return n.platform;
    return QString();
}

// The clipboard stands in when the field is blank, so the result is empty only when both are blank
// or the clipboard holds no link.
QString GlassmorphismHeader::effectiveActionInput(const QString& fieldText, const std::optional<QString>& clipboardUrl)
{
    const QString trimmed = fieldText.trimmed();
    if (!trimmed.isEmpty())
        return trimmed;
    return clipboardUrl ? clipboardUrl->trimmed() : QString();
}

QString GlassmorphismHeader::extractionPhaseKey(int phase)
{
    // Out-of-range phases are pulled in first: -1 reads as 0 and 7 as 3, which leaves the default
    // case to phase 3. computeCta clamps its switch key the same way, so label and key stay in
    // step.
    switch (std::clamp(phase, 0, 3)) {
    case 0: return QStringLiteral("home.extractionAnalyzing");
    case 1: return QStringLiteral("home.extractionExtracting");
    case 2: return QStringLiteral("home.extractionFetching");
    default: return QStringLiteral("home.extractionAlmostReady");
    }
}

QString commandBadgeText(int count)
{
    // An empty text stands for no badge, so zero and negative counts give none; 99 gives "99" and
    // 100 gives "99+".
    if (count <= 0)
        return QString();
    return count >= 100 ? QStringLiteral("99+") : QString::number(count);
}

QString GlassmorphismHeader::badgeText(int count) { return commandBadgeText(count); }

HeaderCta GlassmorphismHeader::computeCta(Brand brand, const QString& fieldText, const std::optional<QString>& clipboardUrl,
                                          const std::optional<QString>& browserFallbackUrl, bool isLoading,
                                          int extractionPhase)
{
    const bool paste = shouldUsePasteAndDownloadCta(clipboardUrl, fieldText);
    const QString effective = effectiveActionInput(fieldText, clipboardUrl);
    const SmartInputType type = UrlClassifierService::classify(effective);
    // Compared with the field's own text rather than the effective text, so a failed link that is
    // merely on the clipboard is not what is matched here.
    const bool fallback = UrlNormalizer::same(browserFallbackUrl, fieldText);
    const bool emptyOpensBrowser = brandLook(brand).home.emptyInputOpensBrowser;
    const bool browser = fallback || (emptyOpensBrowser && type == SmartInputType::empty && !paste);

    HeaderCta cta;
    // The browser mode outranks the paste mode, and the label checks below keep that order by
    // testing the fallback before the paste.
    cta.mode = browser ? HeaderCtaMode::browser : (paste ? HeaderCtaMode::pasteAndDownload : HeaderCtaMode::download);
    // While loading, the label follows the phase alone and each phase has its own switch key; the
    // mode worked out above stays in the result.
    if (isLoading) {
        cta.labelKey = extractionPhaseKey(extractionPhase);
        cta.switchKey = QStringLiteral("extract-") + QString::number(std::clamp(extractionPhase, 0, 3));
        return cta;
    }
    cta.switchKey = paste ? QStringLiteral("idle-paste-and-download") : QStringLiteral("idle-") + smartInputTypeName(type);
    // Past this return an empty input can only belong to a brand whose empty input opens the
    // browser, which is why the switch below labels it so.
    if (!emptyOpensBrowser && type == SmartInputType::empty) {
        cta.labelKey = QStringLiteral("home.startDownload");
        return cta;
    }
    if (fallback) {
        cta.labelKey = QStringLiteral("home.cta.openInBrowser");
        return cta;
    }
    if (paste) {
        cta.labelKey = QStringLiteral("home.cta.pasteAndDownload");
        return cta;
    }
    const bool youtube = detectPlatform(effective) == QLatin1String("youtube");
    switch (type) {
    case SmartInputType::empty: cta.labelKey = QStringLiteral("home.openBrowser"); break;
    case SmartInputType::multipleUrls:
        cta.labelKey = QStringLiteral("homeBatchDownload.downloadCount");
        // Counts the links the batch parser accepts, not the words or lines typed.
        cta.count = static_cast<int>(BatchImportService::parseUrls(effective).validUrls.size());
        break;
    case SmartInputType::channel:
        cta.labelKey = youtube ? QStringLiteral("home.cta.viewChannel") : QStringLiteral("home.startDownload");
        break;
    case SmartInputType::playlist:
        cta.labelKey = youtube ? QStringLiteral("home.cta.viewPlaylist") : QStringLiteral("home.startDownload");
        break;
    case SmartInputType::singleVideo:
    case SmartInputType::unsupportedUrl: cta.labelKey = QStringLiteral("home.startDownload"); break;
    case SmartInputType::searchKeyword: cta.labelKey = QStringLiteral("home.cta.search"); break;
    }
    return cta;
}

CommandBarLayout GlassmorphismHeader::layoutCommandBar(const CommandBarMetrics& m, int widthOrUnbounded, int ctaWidth,
                                                       int historyWidth, int batchWidth)
{
    const int w = widthOrUnbounded < 0 ? 1200 : widthOrUnbounded;
    const int h = m.controlHeight;
    CommandBarLayout layout;
    // One row needs 760 pixels and a field no narrower than its minimum. With gap 8, button 200,
    // commands 90 each and minimum 320, a width of 1000 leaves 1000 - 380 - 24 = 596 for the
    // field, so it stays in one row.
    layout.stacked = w < 760 || w - ctaWidth - historyWidth - batchWidth - 3 * m.gap < m.minFieldWidth;
    if (!layout.stacked) {
        const int fieldWidth = w - ctaWidth - historyWidth - batchWidth - 3 * m.gap;
        layout.field = QRect(0, 0, fieldWidth, h);
        // QRect::right() is the last pixel inside, hence the + 1: a field of 596 ends at 595, and
        // with gap 8 the button starts at 604.
        layout.download = QRect(layout.field.right() + 1 + m.gap, 0, ctaWidth, h);
        layout.history = QRect(layout.download.right() + 1 + m.gap, 0, historyWidth, h);
        layout.batch = QRect(layout.history.right() + 1 + m.gap, 0, batchWidth, h);
        layout.height = h;
        return layout;
    }
    layout.field = QRect(0, 0, w, h);
    layout.download = QRect(0, h + 8, w, h);
    // The stacked form uses a fixed gap of 8 instead of the brand's. An odd pixel goes to the
    // batch command: at width 701 history gets 346 and batch starts at 354 with 347.
    const int half = (w - 8) / 2;
    layout.history = QRect(0, 2 * (h + 8), half, h);
    layout.batch = QRect(half + 8, 2 * (h + 8), w - half - 8, h);
    layout.height = 3 * h + 16;
    return layout;
}

bool GlassmorphismHeader::isLargeText()
{
    const double themeSize = AppTypography::textTheme().bodyMedium.size;
    const QFont appFont = QApplication::font();
    // pixelSize() is -1 for a font set in points, so QFontInfo supplies the resolved pixels. With
    // a body size of 14 large text begins at 21.
    const double size = appFont.pixelSize() > 0 ? appFont.pixelSize() : QFontInfo(appFont).pixelSize();
    return themeSize > 0 && size >= 1.5 * themeSize;
}

} // namespace tarvo
