#include "features/home/presentation/list/download_list_style.h"

#include "core/theme/app_colors.h"
#include "core/utils/platform_detector.h"
#include "features/downloads/domain/services/download_error_classifier.h"

#include <algorithm>
#include <cmath>

namespace tarvo {

bool DownloadListStyle::usesTableFrame(Brand brand) { return brand == Brand::pelkin; }

double DownloadListStyle::listCornerRadius(Brand brand)
{
    switch (brand) {
    case Brand::pelkin: return 0;
    case Brand::tarvo: return 6;
    default: return 4;
    }
}

double DownloadListStyle::cardCornerRadius(Brand brand) { return brand == Brand::tarvo ? 3 : 12; }

QFont DownloadListStyle::rowTitleFont(Brand brand)
{
    QFont font;
    font.setFamilies({QStringLiteral("Segoe UI"), QStringLiteral("SF Pro Text"), QStringLiteral("Roboto"),
                      QStringLiteral("Helvetica Neue"), QStringLiteral("Arial"), QStringLiteral("sans-serif")});
    font.setPixelSize(brand == Brand::corvanta ? 14 : 16);
    font.setWeight(brand == Brand::corvanta ? QFont::Normal : QFont::DemiBold);
    return font;
}

QColor DownloadListStyle::focusColor(Brightness b) { return QColor::fromRgba(AppColors::colorScheme(b, false).primary); }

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

int DownloadListStyle::gridTitleExtent(double s) { return static_cast<int>(std::ceil(14 * s * 1.25 * 2)); }

int DownloadListStyle::gridBodyExtent(double s)
{
    return static_cast<int>(std::ceil(gridTitleExtent(s) + 8 + 4 + 14 * s * 1.2 + 8));
}

int DownloadListStyle::gridMainAxisExtent(int columns, double s, double width)
{
    const double column = (width - 16 - (columns - 1) * 12.0) / columns;
    return static_cast<int>(std::ceil(column / (16.0 / 9.0) + gridBodyExtent(s)));
}

// ---- row geometry

namespace {
struct Metrics {
    int rowMinHeight, thumbW, thumbH, button, icon, lane, inset, gapThumb, gapText, titleGap, titleSize;
};
Metrics metricsFor(Brand brand, bool compact)
{
    if (brand == Brand::pelkin)
        return compact ? Metrics{60, 88, 50, 48, 20, 160, 4, 12, 8, 2, 14} : Metrics{90, 128, 72, 48, 20, 160, 8, 16, 16, 4, 16};
    if (brand == Brand::corvanta)
        return {80, 104, 62, 36, 18, 250, 8, 16, 16, 4, 14};
    return {72, 96, 54, 38, 18, 250, 8, 16, 16, 4, 16};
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
    r.errorCode = DownloadErrorCodeX::fromStoredMessage(download.errorMessage)
                      .value_or(DownloadErrorClassifier::classifyMessage(message));
    const bool eligible = download.status == DownloadStatus::failed && !download.browserUrl().isEmpty();
    r.offersSignIn = eligible && DownloadErrorClassifier::offersSignInButton(
                                     r.errorCode, message, PlatformDetector::getLoginUrl(r.platform).has_value());
    r.requiresBrowserContext =
        eligible && !r.offersSignIn && r.errorCode == DownloadErrorCode::browserContextRequired;
    return r;
}

} // namespace tarvo
