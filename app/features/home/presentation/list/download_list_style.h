#pragma once

#include "core/config/brand_config.h"
#include "core/theme/color_scheme.h"
#include "core/utils/video_platform.h"
#include "features/downloads/domain/entities/download_entity.h"
#include "features/downloads/domain/entities/download_list.h"

#include <QColor>
#include <QFont>
#include <QList>

class QPainter;
class QRectF;

namespace tarvo {

// The brand-dependent values every row and card of the download list shares.
class DownloadListStyle {
public:
    DownloadListStyle() = delete;
    static bool usesTableFrame(Brand brand = BrandConfig::current().brand());
    static double listCornerRadius(Brand brand = BrandConfig::current().brand());
    static double cardCornerRadius(Brand brand = BrandConfig::current().brand());
    static QFont rowTitleFont(Brand brand = BrandConfig::current().brand());
    static QColor focusColor(Brightness b);
    static QColor interactiveOutline(Brightness b);
    static QColor progressTrack(Brightness b);
    static QColor tableFrameBorder(Brightness b);
    static int gridTitleExtent(double textScale = 1.0);
    static int gridBodyExtent(double textScale = 1.0);
    static int gridMainAxisExtent(int columns, double textScale, double width);
};

// The selection mark of rows, grid cells and the toolbar's select-all toggle, drawn in a 20 by 20
// box: filled with the selection accent when selected or partly selected (a minus then), else an
// outline, dark-filled over a picture so that it stays visible there.
void paintSelectionCheckbox(QPainter& p, const QRectF& box, bool selected, bool partial, bool overImage, Brightness b);
// The same mark on its way between the two looks: `marked` 0 is the outline, 1 the filled mark;
// a change eases over kSelectionCheckboxChangeMs.
void paintSelectionCheckboxAt(QPainter& p, const QRectF& box, double marked, bool partial, bool overImage, Brightness b);
inline constexpr int kSelectionCheckboxChangeMs = 150;

// The metrics of list rows by brand and density, so that every kind of row lines up.
struct DownloadListRowGeometry {
    bool compact = false;
    Brand brand = BrandConfig::current().brand();

    int rowMinHeight() const;
    int thumbnailWidth() const;
    int thumbnailHeight() const;
    int actionButtonSize() const;
    int actionIconSize() const;
    int actionLaneWidth() const;
    int verticalInset() const;
    int gapAfterThumbnail() const;
    int gapAfterText() const;
    int titleGap() const;
    int titleSize() const;
};

struct DownloadRecoveryPresentation {
    VideoPlatform platform = VideoPlatform::unknown;
    DownloadErrorCode errorCode = DownloadErrorCode::unknown;
    bool requiresBrowserContext = false;
    bool offersSignIn = false;
    bool operator==(const DownloadRecoveryPresentation&) const = default;
};

// Whether the toolbar offers pause-all and resume-all, and how a failed download offers recovery.
class DownloadManagerActionPolicy {
public:
    DownloadManagerActionPolicy() = delete;
    static bool shouldShowPauseAll(const DownloadList& downloads);
    static bool shouldShowResumeAll(const DownloadList& downloads);
    static DownloadRecoveryPresentation recoveryFor(const DownloadEntity& download);
};

} // namespace tarvo
