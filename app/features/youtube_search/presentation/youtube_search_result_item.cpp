/*
 * Shows one search result as a row: picture, texts and an action area that follows the matching
 * download. The constructor builds the lasting widgets once; afterwards the download list, live
 * progress and link extraction feed refresh methods that end in rebuildActions, which derives one
 * action state and puts the widget for it in place. showMatch keeps m_match as the list's record
 * with live byte counts laid over it, and the action widgets read from that. Hover and selection
 * go through applyLook, resizing through applyLayout. A press on the download button passes a
 * guard, whose busy report returns as the preparing state.
 */
#include "features/youtube_search/presentation/youtube_search_result_item.h"

#include "core/config/brand_config.h"
#include "core/l10n/localization.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_typography.h"
#include "core/theme/color_scheme.h"
#include "core/theme/desktop_appearance.h"
#include "core/utils/file_utils.h"
#include "core/utils/url_normalizer.h"
#include "core/widgets/app_cached_image.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/fade_slide.h"
#include "core/widgets/tinted_menu.h"
#include "core/widgets/turning_ring.h"
#include "features/downloads/domain/entities/download_status.h"
#include "features/downloads/domain/rules/download_archive_service.h"
#include "features/downloads/domain/repositories/download_progress_source.h"
#include "features/downloads/presentation/providers/extraction_notifier.h"
#include "features/youtube_search/presentation/download_action_guard.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QGraphicsDropShadowEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace tarvo {

namespace {

constexpr QRgb kResultRed = 0xFFB91C1C;
constexpr QRgb kResultGreen = 0xFF166534;

// A window colour with lightness below 128 counts as dark, and a null widget counts as light. The
// row asks with its parentWidget(), so a row without a parent takes the light colours.
Brightness resultBrightnessOf(const QWidget* widget)
{
    return widget && widget->palette().color(QPalette::Window).lightness() < 128 ? Brightness::dark : Brightness::light;
}

const AppColorScheme& resultSchemeOf(const QWidget* widget)
{
    return resultBrightnessOf(widget) == Brightness::dark ? AppColorScheme::dark(BrandConfig::current().brand())
                                                          : AppColorScheme::light(BrandConfig::current().brand());
}

// The downloaded hint's green and the retry and delete red are dark inks that sink into the dark
// rows; there the theme's success and error roles take their place.
QColor resultGreenOf(const QWidget* widget)
{
    return QColor::fromRgb(resultBrightnessOf(widget) == Brightness::dark ? AppColors::success(Brightness::dark) : kResultGreen);
}

QColor resultRedOf(const QWidget* widget)
{
    return QColor::fromRgb(resultBrightnessOf(widget) == Brightness::dark ? resultSchemeOf(widget).error : kResultRed);
}

// The ring of a progress chip: a share of a circle, or a turning ring when no share is known.
class ResultChipRing : public QWidget {
public:
    ResultChipRing(double value, QColor color, QWidget* parent) : QWidget(parent), m_value(value), m_color(color)
    {
        setFixedSize(16, 16);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The inset of 2 keeps the 2.2 wide pen, which reaches 1.1 beyond the outline, inside the
        // 16 pixel widget.
        const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -2);
        QColor track = m_color;
        track.setAlphaF(0.25);
        p.setPen(QPen(track, 2.2));
        p.drawEllipse(box);
        p.setPen(QPen(m_color, 2.2, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock.
        // Starting at 90 * 16 puts the start at the top, and the negative span runs clockwise: a
        // value of 0.25 spans -1440, from twelve to three o'clock.
        p.drawArc(box, 90 * 16, -int(std::clamp(m_value, 0.0, 1.0) * 360 * 16));
    }

private:
    double m_value;
    QColor m_color;
};

// The veil over a video's thumbnail: dark with the tap's icon while the pointer is over the row,
// fading in and out over 140 ms.
class ResultThumbnailVeil : public QWidget {
public:
    ResultThumbnailVeil(QString icon, QWidget* parent) : QWidget(parent), m_icon(std::move(icon))
    {
        setObjectName(QStringLiteral("youtube-result-veil"));
        // The veil covers the whole picture, so it leaves mouse events to what lies beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        m_fade = new QVariantAnimation(this);
        m_fade->setDuration(140);
        connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            m_level = value.toDouble();
            setProperty("veilLevel", m_level);
            update();
        });
    }
    void setDuration(QString text) { m_duration = std::move(text); }
    void setShown(bool shown)
    {
        const double target = shown ? 1.0 : 0.0;
        // The animation's end value doubles as the current target. applyLook also runs on a
        // selection change, and without this test such a call would restart a fade that is already
        // heading the right way.
        if (m_fade->endValue().isValid() && m_fade->endValue().toDouble() == target)
            return;
        m_fade->stop();
        // The fade starts from the level reached so far. If the pointer leaves when the level is
        // 0.4, the veil goes from 0.4 to 0 instead of jumping to full first.
        m_fade->setStartValue(m_level);
        m_fade->setEndValue(target);
        m_fade->setDuration(AppTransitions::durationMs(140));
        m_fade->start();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (m_level > 0) {
            // Opacity and mirroring are confined to the veil by save and restore. The duration
            // badge below is drawn outside them, so it stays fully visible without hover and its
            // text is not mirrored.
            p.save();
            p.setOpacity(m_level);
            QPainterPath clip;
            clip.addRoundedRect(QRectF(rect()), 8, 8);
            p.fillPath(clip, QColor(0, 0, 0, 71));
            const QRectF icon(width() / 2.0 - 17, height() / 2.0 - 17, 34, 34);
            // An arrow points the way the text reads, as the placeholder's under it does.
            if (layoutDirection() == Qt::RightToLeft && AppIcon::meansDirection(m_icon)) {
                // Together the two calls map x to width - x. The icon's box is centred, so it
                // lands on itself: at width 160 its edges 63 and 97 merely change places.
                p.translate(width(), 0);
                p.scale(-1, 1);
            }
            AppIcon::paint(p, icon, m_icon, Qt::white);
            p.restore();
        }
        if (m_duration.isEmpty())
            return;
        QFont font = p.font();
        font.setPixelSize(11);
        font.setWeight(QFont::DemiBold);
        p.setFont(font);
        const QFontMetrics metrics(font);
        // The badge sits 4 pixels from the right and bottom edges, with 4 pixels of room on either
        // side of the text. For a text 30 wide on a 160 by 90 picture it starts at x 118, y 68,
        // and is 38 by 18.
        const QRectF badge(width() - 4 - metrics.horizontalAdvance(m_duration) - 8, height() - 4 - 18,
                           metrics.horizontalAdvance(m_duration) + 8, 18);
        QPainterPath back;
        back.addRoundedRect(badge, 4, 4);
        p.fillPath(back, QColor(0, 0, 0, 217));
        p.setPen(Qt::white);
        p.drawText(badge, Qt::AlignCenter, m_duration);
    }

private:
    QString m_icon;
    QString m_duration;
    QVariantAnimation* m_fade = nullptr;
    double m_level = 0;
};

// Assistive technology meets a tappable row as a button. A row that downloads or picks a video is
// one element named "Download: <title>": its texts are not read one by one, only its own buttons
// (the action area or the trailing widget) stand beside it.
class ResultRowAccessible : public QAccessibleWidget {
public:
    // The role is chosen once, when the interface is created, from what isTappable() says at that
    // moment.
    explicit ResultRowAccessible(YouTubeSearchResultItem* row)
        : QAccessibleWidget(row, row->isTappable() ? QAccessible::Button : QAccessible::Grouping)
    {
    }

    // childCount, child and indexOfChild must describe the same list in the same order, or a
    // screen reader would step to the wrong element. For a row read as one node they share
    // controls(); for other rows they share the base class's answers.
    int childCount() const override { return row()->readsAsOneNode() ? int(controls().size()) : QAccessibleWidget::childCount(); }
    QAccessibleInterface* child(int index) const override
    {
        if (!row()->readsAsOneNode())
            return QAccessibleWidget::child(index);
        const QList<QWidget*> shown = controls();
        return index >= 0 && index < shown.size() ? QAccessible::queryAccessibleInterface(shown.at(index)) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (!row()->readsAsOneNode())
            return QAccessibleWidget::indexOfChild(child);
        // An object that is not a widget casts to null, which controls() does not contain, so the
        // answer is -1 as for an unknown child.
        return child ? int(controls().indexOf(qobject_cast<QWidget*>(child->object()))) : -1;
    }
    QStringList actionNames() const override { return row()->isTappable() ? QStringList{pressAction()} : QStringList{}; }
    // The press action calls activate(), the same entry that a mouse release uses, so both ways of
    // tapping have the same effect.
    void doAction(const QString& name) override
    {
        if (name == pressAction())
            row()->activate();
    }

private:
    YouTubeSearchResultItem* row() const { return static_cast<YouTubeSearchResultItem*>(widget()); }
    QList<QWidget*> controls() const
    {
        QList<QWidget*> shown;
        // The search is recursive, so it reaches buttons nested in the action area or the trailing
        // widget. isVisibleTo judges visibility relative to the row: a download button kept hidden
        // is left out, while a row that is itself not on screen still reports its buttons.
        for (QAbstractButton* button : row()->findChildren<QAbstractButton*>())
            if (button->isVisibleTo(row()))
                shown << button;
        return shown;
    }
};

QAccessibleInterface* resultRowAccessibleFactory(const QString& className, QObject* object)
{
    // Qt asks a factory with an object's class name and then with those of its base classes, so
    // the name must carry the namespace as the meta-object does. Returning null leaves the object
    // to the other factories.
    if (className == QLatin1String("tarvo::YouTubeSearchResultItem") && object && object->isWidgetType())
        return new ResultRowAccessible(static_cast<YouTubeSearchResultItem*>(object));
    return nullptr;
}

QString hoverIconOf(YouTubeResultTapIntent intent)
{
    // The switch has no default, which lets a compiler warn when an intent is added without an
    // icon. The empty string after it is reached only by a value outside the named intents.
    switch (intent) {
    case YouTubeResultTapIntent::preview: return QStringLiteral("play_circle_fill");
    case YouTubeResultTapIntent::select: return QStringLiteral("arrow_forward");
    case YouTubeResultTapIntent::download: return QStringLiteral("download");
    }
    return QString();
}

// What a video's picture shows while it has none: what a tap on the row does.
QString placeholderIconOf(YouTubeResultTapIntent intent)
{
    switch (intent) {
    case YouTubeResultTapIntent::preview: return QStringLiteral("play_circle_outline");
    case YouTubeResultTapIntent::select: return QStringLiteral("arrow_forward");
    case YouTubeResultTapIntent::download: return QStringLiteral("file_download");
    }
    return QString();
}

// A symbol in the middle of a picture's plain box.
QWidget* resultPictureMark(const QString& icon, int size, const QColor& ink, const QColor& box, int radius)
{
    auto* mark = new QLabel;
    mark->setObjectName(QStringLiteral("youtube-result-placeholder"));
    mark->setProperty("placeholderIcon", icon);
    mark->setAlignment(Qt::AlignCenter);
    mark->setStyleSheet(QStringLiteral("background: %1; border-radius: %2px;").arg(box.name()).arg(radius));
    mark->setPixmap(AppIcon::icon(icon, ink, size).pixmap(size, size));
    return mark;
}

// Icon only with the label as its tooltip in a narrow row, else icon and label.
void shapeActionButton(QPushButton* button, const QString& label, bool narrow)
{
    if (narrow) {
        button->setText(QString());
        button->setToolTip(label);
        button->setFixedSize(40, 40);
    } else {
        button->setText(label);
        button->setToolTip(QString());
        // The narrow shape fixes both minimum and maximum at 40 by 40, and the same download
        // button is reshaped when the row widens. Both limits must therefore be set anew: the
        // width becomes free and the height stays 40.
        button->setMinimumSize(0, 40);
        button->setMaximumSize(QWIDGETSIZE_MAX, 40);
    }
}

// The contains test is only a cheap filter. The id extracted from the link decides, so a link that
// carries the same eleven characters in another place does not match by that alone.
bool sameVideoId(const QString& resultId, const QString& url)
{
    // The id read from a link is a piece of its text: a link without the text cannot name it, and
    // the pattern search is left for the few that have it.
    if (resultId.size() != 11 || !url.contains(resultId))
        return false;
    return DownloadArchiveService::extractVideoId(url) == resultId;
}

} // namespace

YouTubeSearchResultItem::YouTubeSearchResultItem(YouTubeSearchResult result, std::function<void(QString url)> onDownload,
                                                 std::shared_ptr<Clock> clock, QWidget* parent,
                                                 std::shared_ptr<const YouTubeResultDownloads> downloads)
    : YouTubeSearchResultItem(
          [&] {
              YouTubeResultItemInputs inputs;
              // The address is copied before result is moved into the inputs further down; read
              // after the move, it could be empty.
              const QString url = result.url;
              // The callback is wrapped only when there is one. A lambda around an empty function
              // would itself count as set, and the row would offer a download button whose press
              // calls nothing valid.
              if (onDownload)
                  inputs.onDownload = [onDownload, url] { onDownload(url); };
              inputs.result = std::move(result);
              inputs.clock = std::move(clock);
              inputs.downloads = std::move(downloads);
              return inputs;
          }(),
          parent)
{
}

YouTubeSearchResultItem::YouTubeSearchResultItem(YouTubeResultItemInputs inputs, QWidget* parent)
    : QFrame(parent), m_inputs(std::move(inputs))
{
    // The static's initialiser runs once per process, with the first row that is built, so later
    // rows do not register the factory again.
    static const bool accessibleInstalled = [] {
        QAccessible::installFactory(&resultRowAccessibleFactory);
        return true;
    }();
    Q_UNUSED(accessibleInstalled);
    // The clock must be filled in before the guard is made, because the guard receives it in its
    // constructor.
    if (!m_inputs.clock)
        m_inputs.clock = systemClock();
    m_guard = new DownloadActionGuard(m_inputs.clock, DownloadActionGuard::kCooldown, this);
    // The widgets must exist before the refresh calls below, which write to the hint row and the
    // action area.
    build();
    if (const YouTubeResultDownloads* downloads = m_inputs.downloads.get()) {
        // The callback is handed to a function outside this class, which may keep it longer than
        // the row lives. The QPointer turns null with the row, so a late call does nothing. The
        // connections below need no such check, since Qt cuts them when their context object, the
        // row, is destroyed.
        QPointer<YouTubeSearchResultItem> self(this);
        if (downloads->watchDownloads)
            downloads->watchDownloads(this, [self] {
                if (self)
                    self->refreshMatch();
            });
        if (downloads->progress)
            connect(downloads->progress, &DownloadProgressSource::snapshotChanged, this, [this](qint64 id) {
                // The progress source reports by download id, so reports about other downloads
                // stop here.
                if (m_match && m_match->id == id)
                    refreshProgress();
            });
        if (downloads->extraction)
            connect(downloads->extraction, &ExtractionNotifier::stateChanged, this, [this] { refreshAnalysing(); });
    }
    refreshAnalysing();
    refreshMatch();
    // The two refreshes rebuild only when they find a change. For a result with no download and no
    // running extraction they do nothing, and this call gives the row its first action area.
    rebuildActions();
}

YouTubeSearchResultItem::~YouTubeSearchResultItem()
{
    // A busy report after the row is gone changes nothing.
    m_guard->dispose();
}

// Finds the newest download of this result. A record matches when its link or its source link has
// the same normal form as the result's, or names the same video id. A channel has no match.
std::optional<DownloadEntity> YouTubeSearchResultItem::matchDownload(const YouTubeSearchResult& result,
                                                                     const DownloadList& downloads)
{
    if (result.isChannel())
        return std::nullopt;
    // The result's own link is put in its normal form once, not again for every download.
    const QString wanted = UrlNormalizer::normalize(result.url);
    // The test for an empty wanted link matters: without it, a result whose link normalises to
    // nothing would match each record whose link does so too.
    const auto sameLink = [&wanted](const QString& link) { return !wanted.isEmpty() && UrlNormalizer::normalize(link) == wanted; };
    const DownloadEntity* best = nullptr;
    for (const DownloadEntity& record : downloads) {
        const bool matches = sameLink(record.url)
                             || (!record.sourceUrl.isEmpty() && sameLink(record.sourceUrl))
                             || sameVideoId(result.id, record.url)
                             || (!record.sourceUrl.isEmpty() && sameVideoId(result.id, record.sourceUrl));
        // The highest id wins, whatever the order of the list. With a failed record 4 and a
        // completed record 9 for the same video, the row shows record 9.
        if (matches && (!best || record.id > best->id))
            best = &record;
    }
    if (!best)
        return std::nullopt;
    return *best;
}

// Joins the facts that are known, so a missing one leaves no stray separator. Quality "1080p" and
// file "clip.mp4" with an unknown size give "1080p  ·  MP4"; with nothing known the text is empty.
QString YouTubeSearchResultItem::downloadedHint(const DownloadEntity& download)
{
    QStringList parts;
    if (const QString quality = download.qualityLabel.value_or(QString()).trimmed(); !quality.isEmpty())
        parts << quality;
    const qsizetype dot = download.filename.lastIndexOf(QLatin1Char('.'));
    // A dot at the very start or end marks no extension: ".mp4" and "clip." add nothing, while
    // "a.tar.gz" adds "GZ". A name without a dot gives -1 and is skipped as well.
    if (dot > 0 && dot < download.filename.size() - 1)
        parts << download.filename.mid(dot + 1).toUpper();
    if (download.totalBytes > 0)
        parts << FileUtils::formatBytes(download.totalBytes, 2);
    return parts.join(QStringLiteral("  ·  "));
}

QString YouTubeSearchResultItem::progressText(const DownloadEntity& download)
{
    if (download.status == DownloadStatus::downloading) {
        // Rounding comes before the clamp, so 42.4 shows as "42%" and 99.6 already as "100%". The
        // clamp holds a share outside the range at 0 or 100.
        const double percent = std::clamp(std::round(download.progressPercentage()), 0.0, 100.0);
        return QString::number(int(percent)) + QLatin1Char('%');
    }
    return l10n(displayLabelKey(download.status));
}

// A record takes precedence over preparing: the flag counts only while no download matches.
// Statuses other than completed and failed share the progress state, where progressText tells them
// apart.
YouTubeSearchResultItem::ActionState YouTubeSearchResultItem::actionStateFor(const std::optional<DownloadEntity>& download,
                                                                             bool isPreparing)
{
    if (!download)
        return isPreparing ? ActionState::preparing : ActionState::download;
    if (download->status == DownloadStatus::completed)
        return ActionState::completed;
    if (download->status == DownloadStatus::failed)
        return ActionState::retry;
    return ActionState::progress;
}

// Preparing has two sources: an extraction of this link reported by the notifier, and the guard's
// busy phase after a press on this row's button. Either one is enough, and they end independently.
bool YouTubeSearchResultItem::isPreparing() const { return m_isAnalysing || m_isRequesting; }

void YouTubeSearchResultItem::refreshAnalysing()
{
    bool analysing = false;
    if (m_inputs.downloads && m_inputs.downloads->extraction) {
        const ExtractionState& state = m_inputs.downloads->extraction->state();
        // The extraction state is not tied to this row, so its link is compared with the result's.
        // The optional link is tested before it is read.
        analysing = state.isExtracting && state.url && UrlNormalizer::same(*state.url, m_inputs.result.url);
    }
    // Extractions of other links leave the flag as it was and end here, without touching the
    // widgets.
    if (analysing == m_isAnalysing)
        return;
    m_isAnalysing = analysing;
    rebuildActions();
}

void YouTubeSearchResultItem::refreshMatch()
{
    // The match starts empty, so a download that has left the list, or a row without a download
    // source, clears the previous match.
    std::optional<DownloadEntity> next;
    if (m_inputs.downloads && m_inputs.downloads->downloads)
        next = matchDownload(m_inputs.result, m_inputs.downloads->downloads());
    showMatch(std::move(next));
}

void YouTubeSearchResultItem::refreshProgress()
{
    const DownloadProgressSource* progress = m_inputs.downloads ? m_inputs.downloads->progress.data() : nullptr;
    const std::optional<DownloadProgressSnapshot> live = m_match && progress ? progress->snapshotFor(m_match->id) : std::nullopt;
    // Without a live snapshot the record's own bytes stand again, and those are the list's.
    if (!live || live->downloadId != m_match->id) {
        refreshMatch();
        return;
    }
    // m_match goes in by value: showMatch lays the new live numbers over the copy and can still
    // compare it with the old m_match.
    showMatch(m_match);
}

void YouTubeSearchResultItem::showMatch(std::optional<DownloadEntity> next)
{
    // Live numbers are laid over before the comparison. Otherwise a report from the list would put
    // the record's own byte counts back until the next progress report. Only bytes, total and
    // speed are replaced; the status stays the list's.
    if (next && m_inputs.downloads && m_inputs.downloads->progress)
        if (const std::optional<DownloadProgressSnapshot> live = m_inputs.downloads->progress->snapshotFor(next->id);
            live && live->downloadId == next->id) {
            next->downloadedBytes = live->downloadedBytes;
            next->totalBytes = live->totalBytes;
            next->speed = live->speed;
        }
    // An unchanged match keeps the present widgets. This matters most for a completed download,
    // whose buttons and menu rebuildActions would otherwise replace on each report from the list.
    if (next == m_match)
        return;
    m_match = std::move(next);
    rebuildActions();
}

void YouTubeSearchResultItem::build()
{
    const YouTubeSearchResult& result = m_inputs.result;
    const AppColorScheme& scheme = resultSchemeOf(parentWidget());
    // The name is the holder's key for the row ("yt_search_" and its address, ...); the look
    // is tied to this mark instead, so that a holder can name the row freely.
    setObjectName(QStringLiteral("youtube-result"));
    setProperty("resultRow", true);
    setProperty("resultKey", QStringLiteral("youtube-result-") + result.id);
    setAttribute(Qt::WA_Hover);
    // The vertical margins take 24 pixels. A channel's smallest picture, 48 high, then needs
    // exactly 72; a video's smallest, 63 high, needs 87 and fits in 92. Larger pictures let the
    // layout make the row taller.
    setMinimumHeight(result.isChannel() ? 72 : 92);
    if (m_inputs.onTap)
        setCursor(Qt::PointingHandCursor);
    if (readsAsOneNode())
        setAccessibleName(l10n(QStringLiteral("youtubeSearch.download")) + QStringLiteral(": ") + result.title);
    else
        setAccessibleName(result.title);

    m_line = new QHBoxLayout(this);
    m_thumbnail = new QWidget(this);
    m_thumbnail->setObjectName(QStringLiteral("youtube-result-thumbnail"));
    auto* stack = new QGridLayout(m_thumbnail);
    stack->setContentsMargins(0, 0, 0, 0);
    if (result.isChannel()) {
        // The radius of 28 is half the side of 56, which makes the picture round. The decode size
        // is twice the shown size, which leaves detail for dense screens.
        m_image = new AppCachedImage({.address = result.thumbnail.value_or(QString()),
                                      .width = 56,
                                      .height = 56,
                                      .fit = ImageFit::cover,
                                      .background = QColor::fromRgb(scheme.surfaceContainerHigh),
                                      .radius = 28,
                                      .errorViewWhileLoading = true,
                                      .decodeSize = QSize(112, 112)},
                                     resultPictureMark(QStringLiteral("person"), 24, QColor::fromRgb(scheme.onSurfaceVariant),
                                                       QColor::fromRgb(scheme.surfaceContainerHigh), 28),
                                     m_thumbnail);
    } else {
        // The address falls back from the high-quality picture to the plain one and then to an
        // empty string. The mark drawn for the tap's intent stands in while loading.
        m_image = new AppCachedImage({.address = result.highQualityThumbnail().value_or(result.thumbnail.value_or(QString())),
                                      .width = 160,
                                      .height = 90,
                                      .fit = ImageFit::cover,
                                      .background = QColor::fromRgb(scheme.surfaceContainerHigh),
                                      .radius = 8,
                                      .errorViewWhileLoading = true,
                                      .decodeSize = QSize(320, 180)},
                                     resultPictureMark(placeholderIconOf(m_inputs.tapIntent), 32,
                                                       QColor::fromRgb(scheme.onSurfaceVariant),
                                                       QColor::fromRgb(scheme.surfaceContainerHigh), 8),
                                     m_thumbnail);
        // Only videos get a veil. For a channel m_veil stays null, which the code that raises it
        // and applyLook both allow for.
        auto* veil = new ResultThumbnailVeil(hoverIconOf(m_inputs.tapIntent), m_thumbnail);
        veil->setDuration(result.formattedDuration());
        m_veil = veil;
        stack->addWidget(veil, 0, 0);
    }
    stack->addWidget(m_image, 0, 0);
    // The picture and the veil share one grid cell and overlap. Raising the veil puts it, with its
    // duration badge, above the picture.
    if (m_veil)
        m_veil->raise();
    if (m_inputs.onTap)
        m_thumbnail->setCursor(Qt::PointingHandCursor);
    m_line->addWidget(m_thumbnail, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    // Two lines at most, the last cut with an ellipsis; the weight is the label's own font, in
    // which the cut is measured.
    auto* title = new ElidedLabel(result.title, 2, this);
    title->setObjectName(QStringLiteral("youtube-result-title"));
    QFont titleFont = title->font();
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    title->setStyleSheet(QStringLiteral("color: %1;").arg(QColor::fromRgb(scheme.onSurface).name()));
    texts->addWidget(title);
    const QString muted = QColor::fromRgb(scheme.onSurfaceVariant).name();
    // A line that starts where the screen's language starts its lines, also when its text runs
    // the other way (a Latin channel name in an Arabic row).
    const auto addLine = [&](const QString& text, const QString& name, bool wraps = false) {
        // A line that may wrap keeps the body style's line height between its lines.
        QLabel* label = wraps ? wrappedBodyLabel(text, this) : new QLabel(text, this);
        label->setObjectName(name);
        // Channel names come from outside and may contain characters that look like markup. As
        // plain text, a name such as "<b>x</b>" is shown as it is written instead of being read as
        // rich text.
        label->setTextFormat(Qt::PlainText);
        label->setStyleSheet(QStringLiteral("color: %1;").arg(muted));
        // AlignAbsolute is needed because Qt otherwise swaps left and right in a right-to-left
        // layout. The side is already chosen for the direction here, and a second swap would send
        // the text back to the wrong edge.
        label->setAlignment(Qt::AlignAbsolute | (layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
        texts->addWidget(label);
        return label;
    };
    if (result.isChannel()) {
        QString line = l10n(QStringLiteral("youtubeSearch.channel"));
        if (const QString views = result.formattedViewCount(); !views.isEmpty())
            line += QStringLiteral(" · ") + views;
        auto* factsRow = new QWidget(this);
        factsRow->setObjectName(QStringLiteral("youtube-result-channel-facts"));
        auto* factsLine = new QHBoxLayout(factsRow);
        factsLine->setContentsMargins(0, 0, 0, 0);
        factsLine->setSpacing(4);
        auto* person = new QLabel(factsRow);
        person->setObjectName(QStringLiteral("youtube-result-channel-mark"));
        person->setPixmap(AppIcon::icon(QStringLiteral("person"), QColor::fromRgb(scheme.onSurfaceVariant), 14).pixmap(14, 14));
        factsLine->addWidget(person);
        auto* facts = new QLabel(line, factsRow);
        facts->setObjectName(QStringLiteral("youtube-result-facts"));
        facts->setTextFormat(Qt::PlainText);
        facts->setStyleSheet(QStringLiteral("color: %1;").arg(muted));
        factsLine->addWidget(facts);
        factsLine->addStretch();
        texts->addWidget(factsRow);
    } else {
        if (result.channel && !result.channel->isEmpty())
            addLine(*result.channel, QStringLiteral("youtube-result-channel"));
        QStringList facts;
        if (const QString views = result.formattedViewCount(); !views.isEmpty())
            facts << views;
        if (const QString date = result.formattedUploadDate(); !date.isEmpty())
            facts << date;
        if (!facts.isEmpty())
            addLine(facts.join(QStringLiteral(" · ")), QStringLiteral("youtube-result-facts"), true);
        // The hint row is built for videos only and starts hidden. rebuildActions fills and shows
        // it when the match is completed, and checks for null because channels have none.
        m_hintRow = new QWidget(this);
        auto* hintLine = new QHBoxLayout(m_hintRow);
        hintLine->setContentsMargins(0, 0, 0, 0);
        hintLine->setSpacing(4);
        auto* check = new QLabel(m_hintRow);
        check->setPixmap(AppIcon::icon(QStringLiteral("check"), resultGreenOf(parentWidget()), 13).pixmap(13, 13));
        hintLine->addWidget(check);
        // One line, cut with an ellipsis; semi-bold in the label's own font, in which it is cut.
        m_hint = new OneLineLabel(QString(), m_hintRow);
        m_hint->setObjectName(QStringLiteral("youtube-result-downloaded-hint"));
        QFont hintFont = m_hint->font();
        hintFont.setWeight(QFont::DemiBold);
        m_hint->setFont(hintFont);
        m_hint->setStyleSheet(QStringLiteral("color: %1;").arg(resultGreenOf(parentWidget()).name()));
        hintLine->addWidget(m_hint);
        hintLine->addStretch();
        m_hintRow->hide();
        texts->addWidget(m_hintRow);
    }
    texts->addStretch();
    m_line->addLayout(texts, 1);

    // A trailing widget takes the place of the action area. m_actions then stays null, and
    // rebuildActions stops after the downloaded hint, which such a row can still show.
    if (m_inputs.trailing) {
        m_inputs.trailing->setParent(this);
        m_line->addWidget(m_inputs.trailing, 0, Qt::AlignVCenter);
    } else {
        m_actions = new QWidget(this);
        m_actions->setObjectName(QStringLiteral("youtube-result-actions"));
        auto* actionLine = new QHBoxLayout(m_actions);
        actionLine->setContentsMargins(0, 0, 0, 0);
        actionLine->setSpacing(4);
        m_line->addWidget(m_actions, 0, Qt::AlignVCenter);
    }
    // These come last because they size and colour what was made above: the line, the thumbnail
    // and the veil.
    applyLayout();
    applyLook();
}

void YouTubeSearchResultItem::applyLayout()
{
    const bool compact = isCompact();
    const bool narrow = isNarrow();
    m_line->setContentsMargins(compact ? 12 : 16, 12, compact ? 12 : 16, 12);
    m_line->setSpacing(compact ? 8 : 16);
    QSize size;
    if (m_inputs.result.isChannel()) {
        const int side = compact ? 48 : 56;
        size = QSize(side, side);
    } else {
        // Compact takes precedence over narrow. The height follows at 16 to 9 in whole numbers:
        // 112 gives 63, 136 gives 76 (76.5 cut down) and 160 gives 90.
        const int w = compact ? 112 : narrow ? 136 : 160;
        size = QSize(w, w * 9 / 16);
    }
    m_thumbnail->setFixedSize(size);
    // Resize events come in quick succession, so the actions are rebuilt only when the row crosses
    // the narrow limit, where buttons change between icon alone and icon with label. While
    // m_builtNarrow is empty, as during build(), there is nothing to reshape yet.
    if (m_builtNarrow && *m_builtNarrow != narrow)
        rebuildActions();
}

void YouTubeSearchResultItem::applyLook()
{
    const AppColorScheme& scheme = resultSchemeOf(parentWidget());
    const QColor target = QColor::fromRgb(m_isHovered ? scheme.surfaceContainer : scheme.surfaceContainerLow);
    // The hover tint comes and goes over 150 ms; the first look, and a selection, at once; without
    // animations, every change at once.
    if (DesktopAppearance::instance().animationsDisabled()) {
        // A tint that is still running must be stopped, or its next step would write over the
        // colour set here.
        if (m_tint)
            m_tint->stop();
        m_background = target;
    } else {
        // m_background is the colour the easing works on, and each step repaints through
        // paintBackground. A selection is mixed in there and not here, so it shows at once while
        // the hover tint is still moving.
        easeColour(m_tint, this, m_background, target, 150, [this] { paintBackground(); });
    }
    paintBackground();
    // In the light theme a soft shadow lifts the row under the pointer.
    const bool lifted = m_isHovered && resultBrightnessOf(parentWidget()) == Brightness::light;
    // The presence of the effect serves as the flag for lifted, so repeated calls neither stack
    // nor recreate shadows. The widget owns its effect, and setting null deletes it.
    if (lifted && !graphicsEffect()) {
        auto* shadow = new QGraphicsDropShadowEffect(this);
        shadow->setBlurRadius(14);
        shadow->setOffset(0, 2);
        shadow->setColor(QColor(0, 0, 0, 30));
        setGraphicsEffect(shadow);
    } else if (!lifted && graphicsEffect()) {
        setGraphicsEffect(nullptr);
    }
    if (auto* veil = dynamic_cast<ResultThumbnailVeil*>(m_veil))
        veil->setShown(m_isHovered);
}

void YouTubeSearchResultItem::paintBackground()
{
    const AppColorScheme& scheme = resultSchemeOf(parentWidget());
    // A list that asks for it (the explore results) draws a thin divider along each row's bottom.
    const QString divider = property("dividerBelow").toBool()
                                ? QStringLiteral(" border-bottom: 1px solid %1;").arg(QColor::fromRgb(scheme.outlineVariant).name())
                                : QString();
    // A selected row lays the brand colour faintly over its ground, beside its brand-coloured edge.
    QColor ground = m_background;
    if (m_selected) {
        const bool dark = resultBrightnessOf(parentWidget()) == Brightness::dark;
        // The tint is blended into a solid colour here because ground.name() below writes #rrggbb
        // and would drop a transparency. In the dark theme the brand share is 0.22, in the light
        // one 0.12.
        ground = QColor::fromRgb(AppColors::blend(AppColors::withOpacity(scheme.primary, dark ? 0.22 : 0.12), m_background.rgb()));
    }
    // The selector matches the resultRow property, so the border and ground are not inherited by
    // the labels and buttons inside. An unselected row keeps a transparent edge of the same 3
    // pixels; without it the content would shift sideways on selection.
    setStyleSheet(QStringLiteral("*[resultRow=\"true\"] { background: %1; border-radius: 8px; border-left: 3px solid %2;%3 }")
                      .arg(ground.name(), m_selected ? QColor::fromRgb(scheme.primary).name() : QStringLiteral("transparent"),
                           divider));
}

void YouTubeSearchResultItem::setSelected(bool selected)
{
    // The flag must be set before applyLook, whose paintBackground reads it for the ground and the
    // edge.
    m_selected = selected;
    setProperty("selected", selected);
    applyLook();
}

// Makes the pill for the preparing and progress states. A value gives a ring filled to that share;
// nullopt gives a turning one. The chip is not updated afterwards: a new value means a new chip
// from rebuildActions.
QWidget* YouTubeSearchResultItem::buildChip(const QString& name, const QString& text, std::optional<double> value)
{
    const QColor active = QColor::fromRgb(AppColors::statusActive(resultBrightnessOf(parentWidget())));
    auto* chip = new QFrame(m_actions);
    chip->setObjectName(name);
    chip->setProperty("resultKey", name + QLatin1Char('-') + m_inputs.result.id);
    chip->setFixedHeight(40);
    QColor tint = active;
    tint.setAlphaF(0.10);
    // The id selector keeps the border and the ground on the chip itself. HexArgb is needed for
    // the tint, since the default colour name would lose its alpha of 0.10 and fill the chip
    // solidly.
    chip->setStyleSheet(QStringLiteral("#%1 { background: %2; border: 1px solid %3; border-radius: 20px; }")
                            .arg(name, tint.name(QColor::HexArgb), active.name()));
    auto* line = new QHBoxLayout(chip);
    line->setContentsMargins(12, 0, 14, 0);
    line->setSpacing(8);
    if (value) {
        line->addWidget(new ResultChipRing(*value, active, chip));
    } else {
        auto* ring = new TurningRing(2.2, 2, chip);
        ring->setFixedSize(16, 16);
        line->addWidget(ring);
    }
    auto* label = new QLabel(text, chip);
    label->setObjectName(name + QStringLiteral("-text"));
    label->setStyleSheet(QStringLiteral("color: %1; font-weight: 700; background: transparent; border: none;").arg(active.name()));
    line->addWidget(label);
    return chip;
}

QPushButton* YouTubeSearchResultItem::buildDownload()
{
    const AppColorScheme& scheme = resultSchemeOf(parentWidget());
    auto* button = new QPushButton(m_actions);
    button->setObjectName(QStringLiteral("youtube-result-download"));
    const QColor ink = QColor::fromRgb(scheme.onPrimary);
    button->setIcon(AppIcon::icon(QStringLiteral("cloud_download"), ink, 18));
    shapeActionButton(button, l10n(QStringLiteral("youtubeSearch.download")), isNarrow());
    // In a narrow row the button has no text, so the accessible name carries the label. The title
    // is added so that the buttons of different rows can be told apart.
    button->setAccessibleName(l10n(QStringLiteral("youtubeSearch.download")) + QStringLiteral(" ") + m_inputs.result.title);
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 8px; padding: 0 14px; "
                                         "font-weight: 600; } QPushButton:hover { background: %3; }")
                              .arg(QColor::fromRgb(scheme.primary).name(), ink.name(),
                                   QColor::fromRgb(scheme.primary).darker(115).name()));
    button->setEnabled(bool(m_inputs.onDownload));
    // The click goes to requestDownload instead of calling onDownload directly, so it passes
    // through the guard.
    connect(button, &QPushButton::clicked, this, [this] { requestDownload(); });
    return button;
}

QPushButton* YouTubeSearchResultItem::buildRetry()
{
    const QColor red = resultRedOf(parentWidget());
    auto* button = new QPushButton(m_actions);
    button->setObjectName(QStringLiteral("youtube-result-retry"));
    button->setIcon(AppIcon::icon(QStringLiteral("refresh"), red, 18));
    shapeActionButton(button, l10n(QStringLiteral("youtubeSearch.retry")), isNarrow());
    button->setAccessibleName(l10n(QStringLiteral("youtubeSearch.retry")));
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: 1px solid %1; border-radius: 8px; padding: 0 12px; "
                                         "background: transparent; }")
                              .arg(red.name()));
    // Needs a match: this is built only in the retry state, which actionStateFor gives only for a
    // failed record. The id is copied so that the click retries the download shown here, whatever
    // m_match holds by then.
    const qint64 id = m_match->id;
    connect(button, &QPushButton::clicked, this, [this, id] {
        if (m_inputs.downloads && m_inputs.downloads->retry)
            m_inputs.downloads->retry(id);
    });
    return button;
}

QWidget* YouTubeSearchResultItem::buildCompleted()
{
    auto* holder = new QWidget(m_actions);
    holder->setObjectName(QStringLiteral("youtube-result-completed"));
    auto* line = new QHBoxLayout(holder);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(4);
    const QColor ink = palette().color(QPalette::WindowText);
    // Needs a match, as the completed state guarantees. The handlers keep this copy of the record,
    // so they act on the download for which the buttons were built.
    const DownloadEntity record = *m_match;
    QPointer<YouTubeSearchResultItem> self(this);
    // Turns a member of YouTubeResultDownloads into a click handler:
    // act(&YouTubeResultDownloads::openPlayer) calls openPlayer with the row and the record.
    // Whether the row, the downloads object and the function itself exist is tested at the click,
    // so an action that was not supplied does nothing.
    const auto act = [self, record](auto member) {
        return [self, record, member] {
            if (self && self->m_inputs.downloads && (self->m_inputs.downloads.get()->*member))
                (self->m_inputs.downloads.get()->*member)(self, record);
        };
    };
    auto* play = new QPushButton(holder);
    play->setObjectName(QStringLiteral("youtube-result-play"));
    play->setIcon(AppIcon::icon(QStringLiteral("play_arrow"), ink, 20));
    play->setFixedSize(40, 40);
    play->setToolTip(l10n(QStringLiteral("youtubeSearch.play")));
    play->setAccessibleName(l10n(QStringLiteral("youtubeSearch.play")));
    const QString square = QStringLiteral("border: 1px solid %1; border-radius: 8px; padding: 0; background: transparent;")
                               .arg(QColor::fromRgb(resultSchemeOf(parentWidget()).outlineVariant).name());
    play->setStyleSheet(QStringLiteral("QPushButton { %1 }").arg(square));
    connect(play, &QPushButton::clicked, this, act(&YouTubeResultDownloads::openPlayer));
    line->addWidget(play);
    auto* more = new QToolButton(holder);
    more->setObjectName(QStringLiteral("youtube-result-more"));
    more->setIcon(AppIcon::icon(QStringLiteral("more_vert"), ink, 20));
    more->setFixedSize(40, 40);
    more->setPopupMode(QToolButton::InstantPopup);
    more->setStyleSheet(QStringLiteral("QToolButton { %1 } QToolButton::menu-indicator { image: none; }").arg(square));
    // Delete in red, label and icon alike, below a divider 16 high.
    auto* menu = new TintedMenu(more);
    menu->setObjectName(QStringLiteral("youtube-result-menu"));
    menu->setDividerHeight(16);
    menu->addAction(AppIcon::icon(QStringLiteral("folder_open"), ink, 18), l10n(QStringLiteral("youtubeSearch.openFolder")),
                    this, act(&YouTubeResultDownloads::openFolder))
        ->setData(QStringLiteral("folder"));
    menu->addAction(AppIcon::icon(QStringLiteral("content_copy"), ink, 18), l10n(QStringLiteral("downloads.copyUrl")), this,
                    act(&YouTubeResultDownloads::copyUrl))
        ->setData(QStringLiteral("copy"));
    menu->addSeparator();
    const QColor red = resultRedOf(parentWidget());
    QAction* remove = menu->addAction(AppIcon::icon(QStringLiteral("delete_outline"), red, 18),
                                      l10n(QStringLiteral("downloads.delete")), this, act(&YouTubeResultDownloads::remove));
    remove->setData(QStringLiteral("delete"));
    TintedMenu::tint(remove, red);
    more->setMenu(menu);
    line->addWidget(more);
    return holder;
}

void YouTubeSearchResultItem::rebuildActions()
{
    const YouTubeSearchResult& result = m_inputs.result;
    const bool completed = m_match && m_match->status == DownloadStatus::completed;
    // The hint comes before the test for m_actions because a row with a trailing widget has no
    // action area but still shows what was downloaded.
    if (m_hintRow) {
        m_hintRow->setVisible(completed);
        if (completed)
            m_hint->setFullText(downloadedHint(*m_match));
    }
    if (!m_actions)
        return;
    // A row without a download callback still shows actions once a record matches or its link is
    // being analysed. With neither, and for channels, the state is none and the area is hidden.
    const bool showActions = !result.isChannel() && (m_inputs.onDownload || m_match || m_isAnalysing);
    const ActionState next = showActions ? actionStateFor(m_match, isPreparing()) : ActionState::none;
    // Reading m_match is allowed here because the progress state arises only when there is one.
    const QString chipText = next == ActionState::progress ? progressText(*m_match) : QString();
    const bool narrow = isNarrow();
    // Same state, same look: nothing to rebuild (a progress chip follows its value).
    if (next == m_state && m_builtNarrow == narrow && next != ActionState::progress && next != ActionState::completed
        && next != ActionState::retry)
        return;
    m_state = next;
    m_builtNarrow = narrow;
    QLayout* line = m_actions->layout();
    // takeAt hands over the layout item, not the widget. The item is deleted here, while the
    // widget remains a child of m_actions and must be hidden or deleted separately.
    while (QLayoutItem* item = line->takeAt(0)) {
        QWidget* widget = item->widget();
        if (widget && widget != m_download) {
            // Hiding takes effect at once, so the old widget does not stand beside the new one.
            // Deletion waits for the event loop because this may run inside a click of that very
            // button, for instance when a retry changes the match.
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    // The button stays while the row lives, hidden when another state shows: a press that was
    // already on its way finds the guard busy and does nothing.
    if (m_download) {
        m_download->hide();
        shapeActionButton(m_download, l10n(QStringLiteral("youtubeSearch.download")), narrow);
    }
    QWidget* shown = nullptr;
    switch (next) {
    case ActionState::none: break;
    case ActionState::preparing:
        shown = buildChip(QStringLiteral("youtube-result-preparing"), l10n(QStringLiteral("youtubeSearch.preparing")), std::nullopt);
        break;
    case ActionState::download:
        // The download button is made on first need and then reused. It was taken out of the
        // layout above and is added again below.
        if (!m_download)
            m_download = buildDownload();
        shown = m_download;
        break;
    case ActionState::progress: {
        std::optional<double> value;
        // A share is passed on only while bytes are arriving: 0.42 fills the ring to 42 percent.
        // At zero, or in another status such as waiting, the ring turns instead, beside the text
        // from progressText.
        if (m_match->status == DownloadStatus::downloading && m_match->progress() > 0)
            value = m_match->progress();
        shown = buildChip(QStringLiteral("youtube-result-progress"), chipText, value);
        break;
    }
    case ActionState::retry: shown = buildRetry(); break;
    case ActionState::completed: shown = buildCompleted(); break;
    }
    if (shown) {
        line->addWidget(shown);
        shown->show();
    }
    m_actions->setVisible(next != ActionState::none);
}

void YouTubeSearchResultItem::requestDownload()
{
    if (!m_inputs.onDownload)
        return;
    QPointer<YouTubeSearchResultItem> self(this);
    // The action is copied because it may lead to the row's destruction, and m_inputs with it,
    // while the function is still running.
    const std::function<void()> action = m_inputs.onDownload;
    m_guard->tryRun(action, [self](bool busy) {
        if (!self)
            return;
        // The flag must be set before the rebuild, which reads it through isPreparing(). Busy
        // brings the preparing chip; the end of busy brings back the download button, unless a
        // matching record or a running extraction now decides the state.
        self->m_isRequesting = busy;
        self->rebuildActions();
    });
}

// Only a video whose tap downloads is read as one element. A preview or select row, a channel, or
// a row without a tap keeps its texts as separate accessible children.
bool YouTubeSearchResultItem::readsAsOneNode() const
{
    return !m_inputs.result.isChannel() && m_inputs.onTap && m_inputs.tapIntent == YouTubeResultTapIntent::download;
}

void YouTubeSearchResultItem::activate()
{
    // The signal is sent even when no onTap was supplied, and before it, so listeners hear of the
    // tap while the callback has not yet changed anything.
    Q_EMIT tapped();
    // The tap may close what holds the row: it runs on a copy.
    if (const std::function<void()> onTap = m_inputs.onTap)
        onTap();
}

void YouTubeSearchResultItem::mousePressEvent(QMouseEvent* event)
{
    QFrame::mousePressEvent(event);
    // A tappable row answers a press with a ripple spreading from the pointer and fading as it
    // goes; without animations there is none, the row's end look being the same.
    if (event->button() != Qt::LeftButton || !isTappable() || DesktopAppearance::instance().animationsDisabled())
        return;
    m_rippleCentre = event->position();
    // The animation is made on the first press and reused after that. Stopping it before the start
    // lets a quick second press begin a new ripple at the new point.
    if (!m_ripple) {
        m_ripple = new QVariantAnimation(this);
        m_ripple->setObjectName(QStringLiteral("youtube-result-ripple"));
        m_ripple->setStartValue(0.0);
        m_ripple->setEndValue(1.0);
        m_ripple->setDuration(kRippleMs);
        m_ripple->setEasingCurve(QEasingCurve::OutCubic);
        connect(m_ripple, &QVariantAnimation::valueChanged, this, [this] { update(); });
        // The repaint at the end is needed to clear the last ring: paintEvent then finds the
        // animation no longer running and draws nothing over the row.
        connect(m_ripple, &QVariantAnimation::finished, this, [this] { update(); });
    }
    m_ripple->stop();
    m_ripple->start();
}

void YouTubeSearchResultItem::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    if (!m_ripple || m_ripple->state() != QAbstractAnimation::Running)
        return;
    const double progress = m_ripple->currentValue().toDouble();
    const QRectF area = rect();
    // The reach is the distance from the press to the farthest corner, so the full circle covers
    // the row. In a row of 400 by 100 pressed at (100, 20) the larger sides are 300 and 80, which
    // gives about 310.
    const qreal reach = std::hypot(std::max(m_rippleCentre.x(), area.width() - m_rippleCentre.x()),
                                   std::max(m_rippleCentre.y(), area.height() - m_rippleCentre.y()));
    QPainterPath card;
    card.addRoundedRect(area, 8, 8);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The clip has the same 8 pixel corners as the row's ground, so the ripple does not spill past
    // them.
    painter.setClipPath(card);
    QColor ink = QColor::fromRgb(resultSchemeOf(parentWidget()).onSurface);
    ink.setAlphaF(0.12 * (1.0 - progress));
    painter.setPen(Qt::NoPen);
    painter.setBrush(ink);
    // The circle starts at a fifth of the reach and grows to all of it while the ink fades from
    // 0.12 to 0. Halfway, a reach of 310 gives a radius of 186 and an ink of 0.06.
    const qreal radius = reach * (0.2 + 0.8 * progress);
    painter.drawEllipse(m_rippleCentre, radius, radius);
}

void YouTubeSearchResultItem::mouseReleaseEvent(QMouseEvent* event)
{
    QFrame::mouseReleaseEvent(event);
    // A release outside the row does nothing, so a press can be taken back by dragging away.
    // activate() stays the last step because the tap may destroy the row, and no member may be
    // read after it.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        activate();
}

void YouTubeSearchResultItem::enterEvent(QEnterEvent* event)
{
    QFrame::enterEvent(event);
    // The flag comes before applyLook, which picks the tint, the shadow and the veil from it. Qt
    // sends no leave event when the pointer moves onto a child, so the row stays lit above its own
    // buttons.
    m_isHovered = true;
    applyLook();
}

void YouTubeSearchResultItem::leaveEvent(QEvent* event)
{
    QFrame::leaveEvent(event);
    m_isHovered = false;
    applyLook();
}

void YouTubeSearchResultItem::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    applyLayout();
}

// Gives the facts in a fixed order: channel name, duration, views, date. Empty ones are left out
// together with their separator. For a channel the translated word for channel goes first and the
// name is omitted.
QString YouTubeSearchResultItem::metaLine(const YouTubeSearchResult& result)
{
    QStringList parts;
    if (result.channel && !result.channel->isEmpty() && !result.isChannel())
        parts << *result.channel;
    if (const QString duration = result.formattedDuration(); !duration.isEmpty())
        parts << duration;
    if (const QString views = result.formattedViewCount(); !views.isEmpty())
        parts << views;
    if (const QString date = result.formattedUploadDate(); !date.isEmpty())
        parts << date;
    if (result.isChannel())
        parts.prepend(l10n(QStringLiteral("youtubeSearch.channel")));
    return parts.join(QStringLiteral(" · "));
}

} // namespace tarvo
