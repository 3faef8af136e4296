/*
 * Builds and paints the list row of a playlist run or of a single source that is still being
 * worked on, with its texts, action facts and menu. The session's projectsAsHistoryItem decides
 * between the two forms throughout. Counts come from the summary when there is one and are
 * otherwise counted from the downloads. The layout method places each part from the right end
 * inwards, and paint calls it again with the same arguments, so code that needs the same
 * rectangles must pass the same row state. Labels measured in the layout are drawn with the same
 * font and text helpers.
 */
#include "features/home/presentation/list/download_execution_row.h"

#include "core/l10n/localization.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/tinted_menu.h"
#include "core/theme/platform_style_helper.h"
#include "core/utils/file_utils.h"
#include "core/utils/formatters.h"
#include "features/home/domain/history/source_execution_item_view.h"
#include "features/home/presentation/list/download_display.h"
#include "features/home/presentation/list/download_list_grouping.h"
#include "features/home/presentation/list/download_list_style.h"
#include "features/home/presentation/list/download_thumbnail_store.h"
#include "features/home/presentation/list/download_row_mirroring.h"
#include "features/youtube_playlist/domain/entities/playlist_execution_submission.h"

#include <QMenu>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace tarvo {

namespace {


// Joins the parts of the status text. The metadata line draws its own middle dot instead, because
// it must know where each item ends.
const QString kBullet = QStringLiteral("  •  ");

QString videoCount(int n)
{
    return l10n(QStringLiteral("qualityDialog.countVideo"), {{QStringLiteral("count"), QString::number(n)}});
}

// The resolved total wins over the reported one; with neither, the total is unknown, which is not
// the same as zero.
std::optional<qint64> totalOf(const PlaylistExecutionSession& session)
{
    if (session.resolvedTotal)
        return session.resolvedTotal;
    return session.reportedTotal;
}

int countWhere(const QList<DownloadEntity>& downloads, DownloadStatus status)
{
    return int(std::count_if(downloads.begin(), downloads.end(), [status](const DownloadEntity& d) { return d.status == status; }));
}

} // namespace

// C counts cancelled, K completed and F failed items. The three are plain integers side by side,
// so a swapped call still compiles and reads wrongly. A requested pause wins, then the live and
// recovery counts of the summary, then the session's state.
QString playlistExecutionStatusText(const PlaylistExecutionSession& session, int C, int K, int F,
                                    const std::optional<PlaylistExecutionHistorySummary>& summary)
{
    const std::optional<qint64> T = totalOf(session);
    const QString video = l10n(QStringLiteral("navigation.video")).toLower();
    auto progressLabel = [&](const QString& label, int n) {
        // With a known total the count shows even at zero, as in "0/10". Without one, a count
        // above zero becomes a number of videos and zero leaves the bare label.
        if (T)
            return label + QLatin1Char(' ') + QString::number(n) + QLatin1Char('/') + QString::number(*T) + QLatin1Char(' ') + video;
        if (n != 0)
            return label + QLatin1Char(' ') + videoCount(n);
        return label;
    };
    auto liveProgress = [&](const QString& label, int n) {
        // The summary's item count stands in only when the session has no total. A session total
        // of zero is still a total, so it is kept, fails the test below and leaves the bare label.
        const std::optional<qint64> T2 = T ? T : summary ? std::optional<qint64>(summary->itemCount) : std::nullopt;
        if (T2 && *T2 >= 1)
            return label + QLatin1Char(' ') + QString::number(n) + QLatin1Char('/') + QString::number(*T2) + QLatin1Char(' ') + video;
        return label;
    };
    const QString failedWord = l10n(QStringLiteral("downloadStatus.failed"));
    const QString cancelledWord = l10n(QStringLiteral("downloadStatus.cancelled"));
    const QString completedWord = l10n(QStringLiteral("downloadStatus.completed"));
    // Adds what went wrong behind a progress text, skipping zeros. With K = 7 of 10, F = 2 and C =
    // 1 the whole reads completed 7/10, failed 2, cancelled 1, joined by bullets.
    auto terminalDetails = [&](QString text) {
        if (F > 0)
            text += kBullet + failedWord + QLatin1Char(' ') + QString::number(F);
        if (C >= 1)
            text += kBullet + cancelledWord + QLatin1Char(' ') + QString::number(C);
        return text;
    };
    // For a cancelled run the cancelled count leads, and completed and failed items follow as
    // details.
    auto cancelledExecution = [&] {
        QString text = progressLabel(cancelledWord, C);
        if (K > 0)
            text += kBullet + completedWord + QLatin1Char(' ') + QString::number(K);
        if (F >= 1)
            text += kBullet + failedWord + QLatin1Char(' ') + QString::number(F);
        return text;
    };
    // Used when no item was completed. Failures lead if there are any; with only cancellations the
    // text says cancelled, and with neither it is the bare failed word.
    auto failedExecution = [&] {
        if (F != 0) {
            QString text = progressLabel(failedWord, F);
            if (C >= 1)
                text += kBullet + cancelledWord + QLatin1Char(' ') + QString::number(C);
            return text;
        }
        return C < 1 ? failedWord : progressLabel(cancelledWord, C);
    };

    if (session.controlIntent == PlaylistExecutionControlIntent::pause)
        return l10n(QStringLiteral("downloadStatus.paused"));
    if (summary) {
        const auto& s = *summary;
        // The order is the priority: recovering items hide live checks, and those hide waiting.
        // Waiting shows only while nothing is active, so a running download is not described as
        // idle.
        if (s.recoveringCount > 0)
            return liveProgress(l10n(QStringLiteral("playlistExecution.recovering")), s.recoveringCount);
        if (s.checkingLiveCount > 0)
            return liveProgress(l10n(QStringLiteral("playlistExecution.checkingLive")), s.checkingLiveCount);
        if (s.activeCount == 0 && s.waitingLiveCount > 0)
            return liveProgress(l10n(QStringLiteral("playlistExecution.waitingForLive")), s.waitingLiveCount);
        // Missed items take over only when every item has reached an end: 5 completed, 1 failed, 0
        // cancelled and 2 missed add up to 8 of 8. With one item still open the state below speaks
        // instead.
        if (s.missedCount > 0 && s.completedCount + s.failedCount + s.cancelledCount + s.missedCount == s.itemCount)
            return liveProgress(l10n(QStringLiteral("playlistExecution.missed")), s.missedCount);
    }
    switch (session.state) {
    case PlaylistExecutionState::enumerating:
        return terminalDetails(progressLabel(l10n(QStringLiteral("playlistExecution.analyzing")), K));
    case PlaylistExecutionState::preparing:
        // A single source has no items to count at this stage, so it gets the plain fetching text.
        if (session.projectsAsHistoryItem())
            return l10n(QStringLiteral("home.extractionFetching"));
        return terminalDetails(progressLabel(l10n(QStringLiteral("playlistExecution.preparing")), K));
    case PlaylistExecutionState::queueing:
        return terminalDetails(progressLabel(l10n(QStringLiteral("playlistExecution.queueing")), K));
    case PlaylistExecutionState::active: return terminalDetails(progressLabel(l10n(QStringLiteral("downloadStatus.active")), K));
    case PlaylistExecutionState::completed:
        // A run marked completed in which nothing succeeded reads as failed or cancelled, not as
        // completed.
        if (C + F > 0 && K == 0)
            return failedExecution();
        // With the total reached or unknown a fraction would tell nothing, so only the number of
        // videos shows. 10 of 10 reads as completed with 10 videos, while 8 of 10 goes on to the
        // fraction with its details.
        if (!T || K >= *T)
            return K < 1 ? completedWord : completedWord + QLatin1Char(' ') + videoCount(K);
        return terminalDetails(progressLabel(completedWord, K));
    case PlaylistExecutionState::completedWithErrors:
    case PlaylistExecutionState::needsAttention:
        // As soon as one item succeeded the text leads with the completed share and lists the
        // failures behind it.
        return K == 0 ? failedExecution() : terminalDetails(progressLabel(completedWord, K));
    case PlaylistExecutionState::awaitingChoice: return l10n(QStringLiteral("downloadStatus.awaitingChoice"));
    case PlaylistExecutionState::cancelled: return cancelledExecution();
    case PlaylistExecutionState::failed: return K < 1 ? failedExecution() : terminalDetails(progressLabel(completedWord, K));
    }
    return {};
}

// The kind is judged from the files present, while the number is the count passed in, which may be
// larger than the list. Mixed kinds, and an empty list, are called videos.
QString playlistExecutionMediaLabel(const QList<DownloadEntity>& downloads, int count)
{
    const TrNamedArgs n{{QStringLiteral("count"), QString::number(count)}};
    auto all = [&](bool (*test)(const QString&)) {
        // std::all_of is true for an empty list, so without this test a run with no downloads yet
        // would be labelled as audio.
        return !downloads.isEmpty() &&
               std::all_of(downloads.begin(), downloads.end(), [&](const DownloadEntity& d) { return test(d.filename); });
    };
    if (all(&FileUtils::isAudioFile))
        return l10n(QStringLiteral("qualityDialog.countAudio"), n);
    if (all(&FileUtils::isImageFile))
        return l10n(QStringLiteral("qualityDialog.countImage"), n);
    return l10n(QStringLiteral("qualityDialog.countVideo"), n);
}

// Collects at most three different addresses for the stacked pictures. The representative picture
// comes first, then the session's own, then those of the downloads in playlist order.
QStringList playlistExecutionThumbnails(const QList<DownloadEntity>& downloads, const std::optional<QString>& sessionThumbnail,
                                        const std::optional<QString>& fallback)
{
    QStringList urls;
    auto add = [&](const std::optional<QString>& url) {
        const QString u = url.value_or(QString()).trimmed();
        // Blanks and repeats are skipped, so a playlist whose items share one picture yields a
        // single layer and not three equal ones.
        if (!u.isEmpty() && !urls.contains(u) && urls.size() < 3)
            urls << u;
    };
    add(playlistRepresentativeThumbnail(downloads, true, fallback));
    add(sessionThumbnail);
    // The list is copied because the caller's order must stay as it is.
    QList<DownloadEntity> ordered = downloads;
    std::stable_sort(ordered.begin(), ordered.end(), [](const DownloadEntity& a, const DownloadEntity& b) {
        // Downloads with a playlist index come before those without. Past this test both have an
        // index or both lack one, so when the next comparison finds them different both hold a
        // value and may be dereferenced. Equal or missing indexes fall back to the id.
        if (a.playlistIndex.has_value() != b.playlistIndex.has_value())
            return a.playlistIndex.has_value();
        if (a.playlistIndex != b.playlistIndex)
            return *a.playlistIndex < *b.playlistIndex;
        return a.id < b.id;
    });
    for (const DownloadEntity& d : ordered)
        add(d.thumbnail);
    return urls;
}

// The first count above zero decides, from recovering through checking and missed to waiting.
// Without a summary, or with all four at zero, the plain download icon shows.
QString sourceExecutionStatusIcon(const std::optional<PlaylistExecutionHistorySummary>& summary)
{
    if (summary) {
        if (summary->recoveringCount >= 1)
            return QStringLiteral("refresh");
        if (summary->checkingLiveCount >= 1)
            return QStringLiteral("sync");
        if (summary->missedCount >= 1)
            return QStringLiteral("event_busy");
        if (summary->waitingLiveCount >= 1)
            return QStringLiteral("schedule");
    }
    return QStringLiteral("downloading");
}

// The text of a single item's right-hand column: the error title, a note while recovering, or the
// scheduled start while waiting for a live stream. An empty result matters to the callers: the
// layout then offers no sign-in button, the painter draws nothing there and the tooltip stays
// away.
QString sourceExecutionDetailText(const PlaylistExecutionSession& session,
                                  const std::optional<PlaylistExecutionHistorySummary>& summary, bool* error)
{
    const SourceExecutionItemView view{session, summary};
    // Cleared before any return, so the caller's flag is valid on every path; null is allowed for
    // callers that need only the text.
    if (error)
        *error = false;
    if (view.isFailure()) {
        if (error)
            *error = true;
        return l10n(DownloadErrorCodeX::titleKey(view.errorCode()));
    }
    if (summary && summary->recoveringCount >= 1)
        return l10n(QStringLiteral("playlistExecution.beginningMayBeIncomplete"));
    const std::optional<QDateTime> start = view.scheduledAt();
    // A start time alone is not enough: it shows only while the summary still counts something as
    // waiting for it.
    if (!start || !summary || summary->waitingLiveCount < 1)
        return {};
    return Formatters::formatDateTime(*start);
}

QString sourceExecutionDetailTooltip(const PlaylistExecutionSession& session,
                                     const std::optional<PlaylistExecutionHistorySummary>& summary)
{
    const QString detail = sourceExecutionDetailText(session, summary);
    if (detail.isEmpty())
        return {};
    const SourceExecutionItemView view{session, summary};
    // A failure's tooltip gives the longer hint in place of the title already in the column. The
    // other texts are repeated in full, since the column may have cut them short.
    return view.isFailure() ? l10n(DownloadErrorCodeX::hintKey(view.errorCode())) : detail;
}

// A single source asks for its site's icon whatever the platform. A playlist does so only when its
// platform is unknown, and an empty result leaves the painter to its platform icon.
std::optional<QString> playlistExecutionSiteIcon(const PlaylistExecutionListItem& item)
{
    const SourceExecutionItemView view{item.session, item.summary};
    if (item.session->projectsAsHistoryItem())
        return sourceFaviconUri(view.sourceUrl());
    if (item.session->sourcePlatform.trimmed().toLower() != QLatin1String("unknown"))
        return std::nullopt;
    return sourceFaviconUri(view.sourceUrl());
}

// Gathers what the row and its menu may offer. The layout and the menu both work from these facts,
// so the retry button and the retry entry follow the same rule.
PlaylistExecutionRowFacts playlistExecutionRowFacts(const PlaylistExecutionListItem& item, bool hasRetryHandler)
{
    PlaylistExecutionRowFacts facts;
    const auto& s = item.summary;
    // One finished video or sound is enough to allow playing; finished images do not count.
    facts.canPlay = std::any_of(item.downloads.begin(), item.downloads.end(), [](const DownloadEntity& d) {
        return d.status == DownloadStatus::completed && (FileUtils::isVideoFile(d.filename) || FileUtils::isAudioFile(d.filename));
    });
    // A collection path allows opening the folder even before the run has any download.
    facts.canOpenFolder = !item.downloads.isEmpty() || !item.session->resolvedCollectionPath.value_or(QString()).trimmed().isEmpty();
    if (item.session->projectsAsHistoryItem()) {
        const SourceExecutionItemView view{item.session, item.summary};
        facts.canRetry = view.canRetry();
        // Signing in is offered only when someone handles the retry that follows it and the
        // failure is one that a sign-in resolves. Playlists leave this fact at its default.
        facts.offersSignIn = hasRetryHandler && view.signInResolvesFailure();
        return facts;
    }
    const int failed = s ? s->failedCount : countWhere(item.downloads, DownloadStatus::failed);
    // Missed items count as a reason to retry as well, but they are known only through the
    // summary; without one, only failed downloads can be counted.
    facts.canRetry = item.session->shouldOfferRetry(failed >= 1 || (s && s->missedCount > 0));
    return facts;
}

// The entries come in menu order, and an empty optional among them stands for a separator.
QList<std::optional<PlaylistExecutionAction>> playlistExecutionMenuEntries(const PlaylistExecutionSession& session,
                                                                           const PlaylistExecutionRowFacts& facts)
{
    return playlistExecutionActionEntries(session, facts.canRetry, facts.canPlay, facts.canOpenFolder);
}

QString playlistExecutionActionLabel(PlaylistExecutionAction action, const PlaylistExecutionSession& session)
{
    return l10n(playlistExecutionActionLabelKey(action, session));
}

// Builds the menu but neither shows nor deletes it. The session is read only during the call; what
// the entries need later is copied into them.
QMenu* buildPlaylistExecutionActionsMenu(const PlaylistExecutionSession& session, const PlaylistExecutionRowFacts& facts,
                                         std::function<void(PlaylistExecutionAction)> onSelected, QWidget* parent)
{
    auto* menu = new TintedMenu(parent);
    // The session id is part of the object names, so the menus and entries of different rows can
    // be told apart.
    menu->setObjectName(QStringLiteral("playlist-execution-actions-") + session.id);
    const AppThemeData theme = AppTheme::installed();
    const QColor ink = QColor::fromRgb(theme.roles.textPrimary);
    const QColor error = QColor::fromRgb(theme.scheme.error);
    for (const std::optional<PlaylistExecutionAction>& entry : playlistExecutionMenuEntries(session, facts)) {
        if (!entry) {
            menu->addSeparator();
            continue;
        }
        const PlaylistExecutionAction action = *entry;
        const bool danger = playlistExecutionActionIsDestructive(action);
        QAction* item = menu->addAction(AppIcon::icon(playlistExecutionActionIconName(action), danger ? error : ink, 20),
                                        playlistExecutionActionLabel(action, session));
        if (danger)
            TintedMenu::tint(item, error);
        item->setObjectName(QStringLiteral("playlist-execution-action-") + session.id + QLatin1Char('-') +
                            playlistExecutionActionName(action));
        // The callback and the action are captured by value because the entry is triggered long
        // after this function has returned. The menu is the connection's context, so the
        // connection ends with the menu.
        QObject::connect(item, &QAction::triggered, menu, [onSelected, action] {
            if (onSelected)
                onSelected(action);
        });
    }
    // Both calls follow the loop, when the separators and labels they concern are in place.
    menu->setDividerHeight(16);
    menu->fitLabels();
    return menu;
}

// ---- layout and painting

namespace {

// Shared by the layout and the painter for the options and sign-in buttons, so the measured width
// belongs to the text that is drawn. It is built at the first call, not at program start.
const QFont& chooseFont()
{
    static const QFont font = listPixelFont(14, QFont::DemiBold);
    return font;
}

QString chooseLabel() { return l10n(QStringLiteral("qualityDialog.chooseDownloadOptions")); }

// The metadata line's separator: a middle dot with 4 of room at each side. Answers where the next
// item starts.
double paintExecutionMetadataDot(QPainter& p, const QFontMetricsF& fm, double x, const QRectF& line, double right)
{
    const double width = fm.horizontalAdvance(QStringLiteral("·"));
    // A dot that does not fit returns the right edge, which makes the caller's test for remaining
    // room fail and ends the line without a dangling separator.
    if (x + 4 + width > right)
        return right;
    drawUprightText(p, QRectF(x + 4, line.top(), width, line.height()), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("·"));
    // With a dot 3 wide and x at 100, it is drawn at 104 and the next item starts at 111. That may
    // lie past the right edge, so callers test the result before they draw.
    return x + 4 + width + 4;
}

QString signInLabel(const PlaylistExecutionListItem& item)
{
    const SourceExecutionItemView view{item.session, item.summary};
    return l10n(QStringLiteral("home.loginTo"), {{QStringLiteral("platform"), extractionSourceLabel(view.sourceUrl())}});
}

} // namespace

// Works inwards from the right, with end marking where free space stops; each control placed moves
// it left, and the title gets the rest. Take a row ending at 1000 with 32 wide buttons: the open
// slot is 944 to 992, the menu 904 to 936 and the retry button 868 to 900.
DownloadRowLayout DownloadExecutionRowPainter::layout(const QRectF& rect, const PlaylistExecutionListItem& item,
                                                      const DownloadRowState& state)
{
    const DownloadListRowGeometry geometry{state.compact, state.brand};
    const bool single = item.session->projectsAsHistoryItem();
    DownloadRowLayout l;
    // The height comes from the list's geometry; only the position and width of the given
    // rectangle are used.
    l.row = QRectF(rect.left(), rect.top(), rect.width(), geometry.rowMinHeight());
    l.wide = rect.width() >= DownloadRowPainter::kWideBreakpoint;
    const double cy = l.row.center().y();
    const double thumbH = geometry.thumbnailHeight();
    l.thumbnail = QRectF(l.row.left() + 16, cy - thumbH / 2, geometry.thumbnailWidth(), thumbH);

    // From the end: the open button's slot (empty for a single item, which opens by a tap), the
    // action controls with the list's handler, and for a single item its detail column.
    double end = l.row.right() - 8 - 48;
    if (!single)
        l.openTarget = QRectF(end, cy - 24, 48, 48);
    // With no action handler neither button is placed. Their rectangles stay invalid, and the
    // painter takes that as the sign to skip them.
    if (state.executionActions) {
        const PlaylistExecutionRowFacts facts = playlistExecutionRowFacts(item, state.executionRetry);
        const double button = geometry.actionButtonSize();
        end -= 8;
        l.more = QRectF(end - button, cy - button / 2, button, button);
        end = l.more.left();
        // The pending choice goes before a retry, so the two never compete for the one primary
        // slot.
        if (single && item.session->state == PlaylistExecutionState::awaitingChoice) {
            // Rounded up so that a fraction of a pixel does not cut the label. A label of 120
            // gives a button of 144, of which the painter lets the text use 128; at the 200 limit
            // a long translation is elided.
            const double width = std::min(200.0, std::ceil(cachedFontMetrics(chooseFont()).horizontalAdvance(chooseLabel()) + 24));
            end -= 4;
            l.primaryAction = QRectF(end - width, cy - button / 2, width, button);
            l.primary = DownloadPrimaryAction::startNow;
            end = l.primaryAction.left();
        } else if (facts.canRetry) {
            end -= 4;
            l.primaryAction = QRectF(end - button, cy - button / 2, button, button);
            l.primary = DownloadPrimaryAction::retry;
            end = l.primaryAction.left();
        }
    }
    end -= 8;
    if (single) {
        // While a choice is awaited the column shrinks to nothing and its room goes to the title;
        // otherwise it is 180 wide even when it has no text, so titles do not shift as details
        // come and go.
        const double detail = item.session->state == PlaylistExecutionState::awaitingChoice ? 0 : 180;
        l.statusLane = QRectF(end - detail, l.row.top() + 4, detail, l.row.height() - 8);
        end = l.statusLane.left() - 8;
        const PlaylistExecutionRowFacts facts = playlistExecutionRowFacts(item, state.executionRetry);
        // The button belongs beneath a message, so it needs a column with width and a text to
        // stand under.
        if (facts.offersSignIn && detail > 0 && !sourceExecutionDetailText(item.session, item.summary).isEmpty()) {
            // Icon 16, gap 6, the label and 16 for the sides: a label of 90 gives 128. The painter
            // takes 26 off the left and 4 off the right, leaving 98 for those 90. Wider labels
            // stop at the column's width.
            const double width = std::min(detail, std::ceil(16 + 6 + cachedFontMetrics(chooseFont()).horizontalAdvance(signInLabel(item)) + 16));
            l.signIn = QRectF(l.statusLane.left(), cy + 2, width, 28);
        }
    }
    const double x = l.thumbnail.right() + 16;
    // Line height is 1.25 times the font size, rounded up: 18 for the compact 14 and 20 for 16.
    const double titleH = std::ceil((state.compact ? 14 : 16) * 1.25);
    // Centres title, gap of 4 and metadata line of 16 as one block. At the normal size that is 40
    // high, so it starts 20 above the row's middle.
    const double textTop = cy - (titleH + 4 + 16) / 2;
    // In a very narrow row the controls can reach past the text's start; the width then stops at
    // zero and does not turn negative.
    l.title = QRectF(x, textTop, std::max(0.0, end - x), titleH);
    l.metadata = QRectF(x, l.title.bottom() + 4, l.title.width(), 16);
    return l;
}

// A playlist is announced with the same status text and the same counts that the painter shows, so
// the two must keep choosing between summary and downloads in the same way.
QString DownloadExecutionRowPainter::semanticsLabel(const PlaylistExecutionListItem& item)
{
    if (item.session->projectsAsHistoryItem()) {
        const SourceExecutionItemView view{item.session, item.summary};
        return view.title() + QStringLiteral(", ") + l10n(view.statusLabel());
    }
    const auto& s = item.summary;
    const int completed = s ? s->completedCount : countWhere(item.downloads, DownloadStatus::completed);
    const int failed = s ? s->failedCount : countWhere(item.downloads, DownloadStatus::failed);
    const int cancelled = s ? s->cancelledCount : countWhere(item.downloads, DownloadStatus::cancelled);
    return DownloadRowPainter::titleOf(item) + QStringLiteral(", ") +
           playlistExecutionStatusText(item.session, cancelled, completed, failed, item.summary);
}

// Paints from the back to the front and changes pen, font and opacity on the way, so each part
// sets what it needs before drawing. The save and restore around it keep those changes from
// reaching the next row.
void DownloadExecutionRowPainter::paint(QPainter& p, const QRectF& rect, const PlaylistExecutionListItem& item,
                                        const DownloadRowState& state)
{
    const DownloadRowLayout l = layout(rect, item, state);
    const Brightness b = state.brightness;
    const AppColorScheme& scheme = AppColors::colorScheme(b, false);
    const double radius = DownloadListStyle::listCornerRadius(state.brand);
    const QColor muted = QColor::fromRgba(AppColors::metaText(b));
    const bool single = item.session->projectsAsHistoryItem();
    const SourceExecutionItemView view{item.session, item.summary};

    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(state.focused ? QPen(DownloadListStyle::focusColor(b), 1.5) : QPen(Qt::NoPen));
    p.setBrush(QColor::fromRgba(state.hovered ? scheme.surfaceContainer : scheme.surfaceContainerLow));
    // The inset is half of the 1.5 focus pen, which keeps the outline inside the row.
    p.drawRoundedRect(l.row.adjusted(0.75, 0.75, -0.75, -0.75), radius, radius);

    // Pictures: a stack of up to three for a playlist, one tile for a single item.
    const QRectF tile(l.thumbnail.left(), l.thumbnail.top(), l.thumbnail.width() - 8, l.thumbnail.height() - 5);
    // A picture's stand-in: its icon on a tile of the row's own low surface colour.
    auto paintTile = [&](const QRectF& box, const QString& icon, int iconSize) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(scheme.surfaceContainerLow));
        p.drawRoundedRect(box, 6, 6);
        paintCachedIcon(p, QRectF(box.center().x() - iconSize / 2.0, box.center().y() - iconSize / 2.0, iconSize, iconSize), icon,
                        QColor::fromRgba(scheme.onSurfaceVariant));
    };
    if (single) {
        paintTile(l.thumbnail, QStringLiteral("videocam"), 28);
        paintThumbnailContained(p, l.thumbnail, state.thumbnail, 6);
    } else {
        // For an unknown platform the session's own picture is left out of the count of layers.
        const bool unknown = item.session->sourcePlatform.trimmed().toLower() == QLatin1String("unknown");
        // Only the number of addresses is used here; the pictures themselves arrive through the
        // row state.
        const QStringList urls = playlistExecutionThumbnails(item.downloads, unknown ? std::nullopt : item.session->thumbnail,
                                                             item.summary ? item.summary->firstThumbnail : std::nullopt);
        const int layers = std::max<int>(1, int(urls.size()));
        // Runs from the rearmost layer to the front so that nearer tiles cover farther ones. At
        // least one layer is painted, even without any address.
        for (int j = layers - 1; j >= 0; --j) {
            paintTile(tile.translated(4 * j, 2 * j), QStringLiteral("playlist_play"), 32);
            // The back tiles show the second and third pictures once they are there.
            if (j > 0 && j - 1 < state.backThumbnails.size() && !state.backThumbnails[j - 1].isNull())
                paintThumbnailContained(p, tile.translated(4 * j, 2 * j), state.backThumbnails[j - 1], 6);
        }
        paintThumbnailContained(p, tile, state.thumbnail, 6);
    }

    // Title and status line.
    const QFont titleFont = listPixelFont(state.compact ? 14 : 16, QFont::DemiBold);
    p.setFont(titleFont);
    p.setPen(QColor::fromRgba(scheme.onSurface));
    const QString title = single ? view.title() : DownloadRowPainter::titleOf(item);
    drawUprightText(p, l.title, Qt::AlignLeft | Qt::AlignVCenter, cachedFontMetrics(titleFont).elidedText(title, Qt::ElideRight, l.title.width()));

    const QFont metaFont = listPixelFont(12, QFont::Normal);
    const QFontMetricsF& fm = cachedFontMetrics(metaFont);
    p.setFont(metaFont);
    double x = l.metadata.left();
    const QString platform = single ? view.platform() : item.session->sourcePlatform;
    const QRectF sourceMark(x, l.metadata.center().y() - 8, 16, 16);
    if (state.sourceIcon.isNull())
        paintCachedIcon(p, sourceMark, PlatformStyleHelper::getIconForPlatform(platform), muted);
    else
        paintSiteIcon(p, sourceMark, state.sourceIcon);
    x += 16 + 4;
    QString line;
    double right = l.metadata.right();
    if (single) {
        bool error = false;
        const QString detail = sourceExecutionDetailText(item.session, item.summary, &error);
        if (l.statusLane.width() > 0 && !detail.isEmpty()) {
            const double cy = l.row.center().y();
            // With a sign-in button the message ends at the row's middle, and the button starts 2
            // below it. Without one the message is centred on its own.
            const QRectF box = l.signIn.isValid() ? QRectF(l.statusLane.left(), cy - 30, l.statusLane.width(), 30)
                                                  : QRectF(l.statusLane.left(), cy - 16, l.statusLane.width(), 32);
            p.setPen(error ? QColor::fromRgba(scheme.error) : muted);
            drawUprightText(p, box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap,
                       fm.elidedText(detail, Qt::ElideRight, l.statusLane.width() * 2));
        }
        if (l.signIn.isValid()) {
            const QColor accent = QColor::fromRgba(scheme.primary);
            const QRectF icon(l.signIn.left() + 4, l.signIn.center().y() - 8, 16, 16);
            if (state.signingIn) {
                p.setPen(QPen(withAlpha(accent, 0.6), 2, Qt::SolidLine, Qt::RoundCap));
                p.setBrush(Qt::NoBrush);
                // Qt counts arc angles in sixteenths of a degree from three o'clock, and negative
                // spans run clockwise. This starts at the top and covers three quarters of the
                // circle, leaving the upper left open; the arc stands still.
                p.drawArc(icon.adjusted(1, 1, -1, -1), 90 * 16, -270 * 16);
            } else {
                paintCachedIcon(p, icon, QStringLiteral("login"), accent);
            }
            p.setFont(chooseFont());
            p.setPen(state.signingIn ? withAlpha(accent, 0.5) : accent);
            const QRectF label = l.signIn.adjusted(4 + 16 + 6, 0, -4, 0);
            drawUprightText(p, label, Qt::AlignLeft | Qt::AlignVCenter,
                       cachedFontMetrics(chooseFont()).elidedText(signInLabel(item), Qt::ElideRight, label.width()));
            // Restores the small font, since the line that follows is measured with its metrics.
            p.setFont(metaFont);
        }
        const QString head = PlatformStyleHelper::getNameForPlatform(platform) + QStringLiteral("  ·  ") +
                             l10n(QStringLiteral("navigation.video"));
        p.setPen(muted);
        const double headWidth = std::min(fm.horizontalAdvance(head), std::max(0.0, right - x));
        drawUprightText(p, QRectF(x, l.metadata.top(), headWidth, l.metadata.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   fm.elidedText(head, Qt::ElideRight, headWidth));
        x = paintExecutionMetadataDot(p, fm, x + headWidth, l.metadata, right);
        // The icon appears only if it fits whole; otherwise x stays put and the status text may
        // use the space.
        if (x + 14 < right) {
            paintCachedIcon(p, QRectF(x, l.metadata.center().y() - 7, 14, 14), sourceExecutionStatusIcon(item.summary), muted);
            x += 14 + 4;
        }
        // The whole status line is muted; a failure reads in its detail column.
        line = l10n(view.statusLabel());
    } else {
        const auto& s = item.summary;
        const int completed = s ? s->completedCount : countWhere(item.downloads, DownloadStatus::completed);
        const int failed = s ? s->failedCount : countWhere(item.downloads, DownloadStatus::failed);
        const int cancelled = s ? s->cancelledCount : countWhere(item.downloads, DownloadStatus::cancelled);
        // An item count of zero is treated as not yet known. With no count in the summary, a
        // session total of 25 and 3 downloads so far, the label says 25; without any total it says
        // 3.
        const int total = s && s->itemCount > 0 ? s->itemCount
                                                : int(totalOf(item.session).value_or(item.downloads.size()));
        const QString source = sourceDisplayName(item.session->sourcePlatform, view.sourceUrl());
        const QString media = playlistExecutionMediaLabel(item.downloads, total);
        p.setPen(muted);
        // The source name gives way first, then the media count; the status takes what is left.
        const double dot = fm.horizontalAdvance(QStringLiteral("·")) + 8;
        if (!source.isEmpty() && x < right) {
            // The source is limited to two fifths of the free width: with 300 left, a long host
            // name is cut at 120.
            const double w = std::min(fm.horizontalAdvance(source), std::max(0.0, (right - x) * 0.4));
            drawUprightText(p, QRectF(x, l.metadata.top(), w, l.metadata.height()), Qt::AlignLeft | Qt::AlignVCenter,
                            fm.elidedText(source, Qt::ElideRight, w));
            x = paintExecutionMetadataDot(p, fm, x + w, l.metadata, right);
        }
        if (x < right) {
            // Room for the following dot is held back, so a long media label is elided instead of
            // pushing the separator out.
            const double w = std::min(fm.horizontalAdvance(media), std::max(0.0, right - x - dot));
            drawUprightText(p, QRectF(x, l.metadata.top(), w, l.metadata.height()), Qt::AlignLeft | Qt::AlignVCenter,
                            fm.elidedText(media, Qt::ElideRight, w));
            x = paintExecutionMetadataDot(p, fm, x + w, l.metadata, right);
        }
        line = playlistExecutionStatusText(item.session, cancelled, completed, failed, item.summary);
    }
    // Reached with no room left when a separator did not fit; the status text is then omitted and
    // still heard through the semantics label.
    if (x < right) {
        const QRectF box(x, l.metadata.top(), right - x, l.metadata.height());
        drawUprightText(p, box, Qt::AlignLeft | Qt::AlignVCenter, fm.elidedText(line, Qt::ElideRight, box.width()));
    }

    // Only playlists have this arrow, since the layout gives a single item no open target.
    if (l.openTarget.isValid())
        paintCachedIcon(p, QRectF(l.openTarget.center().x() - 10, l.openTarget.center().y() - 10, 20, 20),
                        QStringLiteral("chevron_right"), muted);

    // The action controls: retry (or, while a choice is awaited, the options button) and the menu.
    // While a sign-in runs they take no input and show it.
    const DownloadListRowGeometry geometry{state.compact, state.brand};
    // Applied around each control and reset after it, so the dimming stays with the buttons and
    // does not reach other parts of the row.
    const double disabled = state.signingIn ? 0.45 : 1.0;
    const QColor secondary = QColor::fromRgba(scheme.onSurfaceVariant);
    if (l.primaryAction.isValid()) {
        p.setOpacity(disabled);
        if (l.primary == DownloadPrimaryAction::startNow) {
            p.setFont(chooseFont());
            p.setPen(QColor::fromRgba(scheme.primary));
            drawUprightText(p, l.primaryAction, Qt::AlignCenter,
                       cachedFontMetrics(chooseFont()).elidedText(chooseLabel(), Qt::ElideRight, l.primaryAction.width() - 16));
        } else {
            const double size = geometry.actionIconSize();
            paintCachedIcon(p, QRectF(l.primaryAction.center().x() - size / 2, l.primaryAction.center().y() - size / 2, size, size),
                            QStringLiteral("refresh"), secondary);
        }
        p.setOpacity(1.0);
    }
    if (l.more.isValid()) {
        const double size = geometry.actionIconSize();
        p.setOpacity(disabled);
        paintCachedIcon(p, QRectF(l.more.center().x() - size / 2, l.more.center().y() - size / 2, size, size),
                        QStringLiteral("more_vert"), secondary);
        p.setOpacity(1.0);
    }
    p.restore();
}

} // namespace tarvo
