/*
 * Supplies the measures, fonts, colours and small decisions that the rows and cards of the
 * download list share. Brand-dependent values are looked up in the brand's home look at the time
 * of the call and nothing is stored here, so a caller that keeps a value must ask again after a
 * brand or theme change. Colours depend on the brightness, and the focus and checkbox colours also
 * on the installed theme's high-contrast setting. The row geometry goes through one metrics
 * lookup, and the action policy decides from the status and error of the downloads alone.
 */
#include "features/home/presentation/list/download_list_style.h"

#include "core/config/brand_look.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/fade_slide.h"
#include "core/utils/platform_detector.h"
#include "features/downloads/domain/rules/download_error_classifier.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tarvo {

bool DownloadListStyle::usesTableFrame(Brand brand) { return brandLook(brand).home.listUsesTableFrame; }

double DownloadListStyle::listCornerRadius(Brand brand) { return brandLook(brand).home.listCornerRadius; }

double DownloadListStyle::cardCornerRadius(Brand brand) { return brandLook(brand).home.cardCornerRadius; }

QFont DownloadListStyle::rowTitleFont(Brand brand)
{
    QFont font;
    font.setFamilies({QStringLiteral("Segoe UI"), QStringLiteral("SF Pro Text"), QStringLiteral("Roboto"),
                      QStringLiteral("Helvetica Neue"), QStringLiteral("Arial"), QStringLiteral("sans-serif")});
    font.setPixelSize(brandLook(brand).home.rowTitleSize);
    font.setWeight(brandLook(brand).home.rowTitleWeight);
    return font;
}

// The theme's focus role, not the scheme's primary: brands with fixed accent roles, and high
// contrast, mark focus in their own colour.
QColor DownloadListStyle::focusColor(Brightness b)
{
    return QColor::fromRgba(AppColors::rolesFor(b, AppTheme::installed().highContrast).focus);
}

QColor DownloadListStyle::interactiveOutline(Brightness b)
{
    if (b == Brightness::dark) {
        QColor c = QColor::fromRgba(AppColors::darkMetaText());
        c.setAlphaF(0.62f);
        return c;
    }
    QColor c = QColor::fromRgba(AppColors::lightColorScheme().onSurfaceVariant);
    c.setAlphaF(0.70f);
    return c;
}

QColor DownloadListStyle::progressTrack(Brightness b)
{
    return QColor::fromRgba(b == Brightness::dark ? AppColors::darkSurfaceLowest() : AppColors::lightSurfaceLowest());
}

QColor DownloadListStyle::tableFrameBorder(Brightness b)
{
    return b == Brightness::dark ? QColor::fromRgba(AppColors::homeDarkBorderSubtle()) : QColor::fromRgba(0xFFDCE5F2);
}

void paintSelectionCheckbox(QPainter& p, const QRectF& box, bool selected, bool partial, bool overImage, Brightness b)
{
    paintSelectionCheckboxAt(p, box, selected || partial ? 1.0 : 0.0, partial, overImage, b);
}

// The mark is a 20 by 20 square centred on the box, whatever the box's own size: a 40 by 40 box at
// the origin gives a square at (10, 10). Values of `marked` outside 0 to 1 are clamped.
void paintSelectionCheckboxAt(QPainter& p, const QRectF& box, double marked, bool partial, bool overImage, Brightness b)
{
    const double t = std::clamp(marked, 0.0, 1.0);
    p.save();
    const QRectF square(box.center().x() - 10, box.center().y() - 10, 20, 20);
    const AppSemanticColors roles = AppColors::rolesFor(b, AppTheme::installed().highContrast);
    const QColor accent = QColor::fromRgba(roles.accent);
    // The accent's own channels at alpha 0, since Qt's transparent is a black one and would bring
    // dark tones into a blend.
    QColor accentClear = accent;
    accentClear.setAlpha(0);
    // The unmarked look: an outline, dark-filled over a picture so that it stays visible there.
    const QColor plainEdge = overImage ? QColor(255, 255, 255, 82) : DownloadListStyle::interactiveOutline(b);
    const QColor plainFill = overImage ? QColor(0, 0, 0, 128) : accentClear;
    p.setPen(QPen(HoverBlend::mix(plainEdge, accent, t), 1.5));
    p.setBrush(HoverBlend::mix(plainFill, accent, t));
    // Half the 1.5 pen lies outside the path, so an inset of 0.75 keeps the stroke's outer edge on
    // the 20-unit square.
    p.drawRoundedRect(square.adjusted(0.75, 0.75, -0.75, -0.75), 4, 4);
    if (t > 0) {
        // setOpacity replaces the value in force, so the fade is multiplied into the opacity the
        // caller had set; restore() brings that back.
        p.setOpacity(p.opacity() * t);
        const QColor mark = QColor::fromRgba(roles.onAccent);
        if (partial) {
            p.setPen(QPen(mark, 2, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(square.center().x() - 6.5 * 0.6, square.center().y()),
                       QPointF(square.center().x() + 6.5 * 0.6, square.center().y()));
        } else {
            AppIcon::paint(p, QRectF(square.center().x() - 6, square.center().y() - 6, 12, 12), QStringLiteral("check"), mark);
        }
    }
    p.restore();
}

// Rounded up so that no fraction of a line is cut: scale 1.0 gives 35, scale 1.3 gives 45.5 and so
// 46.
int DownloadListStyle::gridTitleExtent(double s) { return static_cast<int>(std::ceil(14 * s * 1.25 * 2)); }

int DownloadListStyle::gridBodyExtent(double s)
{
    // At scale 1.0 this is 35 + 8 + 4 + 16.8 + 8 = 71.8, so 72. The title part is already rounded
    // up by itself.
    return static_cast<int>(std::ceil(gridTitleExtent(s) + 8 + 4 + 14 * s * 1.2 + 8));
}

int DownloadListStyle::gridMainAxisExtent(int columns, double s, double width)
{
    // Needs at least one column, as the count divides. With 4 columns, scale 1.0 and width 1000, a
    // column is (1000 - 16 - 36) / 4 = 237 wide; its 16:9 picture is 133.3 high and with the body
    // of 72 the cell becomes 206.
    const double column = (width - 16 - (columns - 1) * 12.0) / columns;
    return static_cast<int>(std::ceil(column / (16.0 / 9.0) + gridBodyExtent(s)));
}

// ---- row geometry

namespace {
// A brand without a compact row of its own keeps its normal metrics in compact mode. The reference
// points into the brand's look and is valid as long as that is.
const HomeLook::RowMetrics& metricsFor(Brand brand, bool compact)
{
    const HomeLook& look = brandLook(brand).home;
    return compact && look.compactListRow ? *look.compactListRow : look.listRow;
}
} // namespace

int DownloadListRowGeometry::rowMinHeight() const { return metricsFor(brand, compact).rowMinHeight; }
int DownloadListRowGeometry::thumbnailWidth() const { return metricsFor(brand, compact).thumbW; }
int DownloadListRowGeometry::thumbnailHeight() const { return metricsFor(brand, compact).thumbH; }
int DownloadListRowGeometry::actionButtonSize() const { return metricsFor(brand, compact).button; }
int DownloadListRowGeometry::actionIconSize() const { return metricsFor(brand, compact).icon; }
int DownloadListRowGeometry::actionLaneWidth() const { return metricsFor(brand, compact).lane; }
int DownloadListRowGeometry::verticalInset() const { return metricsFor(brand, compact).inset; }
int DownloadListRowGeometry::gapAfterThumbnail() const { return metricsFor(brand, compact).gapThumb; }
int DownloadListRowGeometry::gapAfterText() const { return metricsFor(brand, compact).gapText; }
int DownloadListRowGeometry::titleGap() const { return metricsFor(brand, compact).titleGap; }
int DownloadListRowGeometry::titleSize() const { return metricsFor(brand, compact).titleSize; }

// ---- action policy

bool DownloadManagerActionPolicy::shouldShowPauseAll(const DownloadList& downloads)
{
    // An empty list gives false. A list with both running and paused downloads offers both
    // actions, as the two checks are independent.
    return std::any_of(downloads.begin(), downloads.end(),
                       [](const DownloadEntity& d) { return d.status == DownloadStatus::downloading; });
}

bool DownloadManagerActionPolicy::shouldShowResumeAll(const DownloadList& downloads)
{
    return std::any_of(downloads.begin(), downloads.end(),
                       [](const DownloadEntity& d) { return d.status == DownloadStatus::paused; });
}

DownloadRecoveryPresentation DownloadManagerActionPolicy::recoveryFor(const DownloadEntity& download)
{
    DownloadRecoveryPresentation r;
    const QString message = download.errorMessage.value_or(QString());
    r.platform = PlatformDetector::detectPlatform(download.browserUrl());
    // A code stored with the message wins; the text is classified just when none can be read from
    // it, and a missing message is classified as empty text.
    r.errorCode = DownloadErrorCodeX::fromStoredMessage(download.errorMessage)
                      .value_or(DownloadErrorClassifier::classifyMessage(message));
    // Recovery is offered for failed downloads with a page address to go back to; otherwise both
    // flags stay false, while platform and error code are filled in all the same.
    const bool eligible = download.status == DownloadStatus::failed && !download.browserUrl().isEmpty();
    r.offersSignIn = eligible && DownloadErrorClassifier::offersSignInButton(
                                     r.errorCode, message, PlatformDetector::getLoginUrl(r.platform).has_value());
    // Sign-in takes precedence, so the two flags are never true together.
    r.requiresBrowserContext =
        eligible && !r.offersSignIn && r.errorCode == DownloadErrorCode::browserContextRequired;
    return r;
}

} // namespace tarvo
