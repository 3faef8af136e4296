// What the dialog shows of its state: the title, tabs, options, header, summary, rows, body and
// footer, brought up to date after every change.
#include "features/source_analysis/presentation/dialogs/source_search_download_dialog/source_search_download_dialog.h"

#include "features/source_analysis/presentation/dialogs/source_search_download_dialog/source_search_download_controller.h"
#include "features/source_analysis/presentation/dialogs/source_search_download_dialog/source_search_download_options.h"
#include "features/source_analysis/presentation/dialogs/source_search_download_dialog/source_search_download_recovery.h"
#include "features/source_analysis/presentation/dialogs/source_search_download_dialog/source_search_download_rows.h"
#include "features/source_analysis/presentation/dialogs/source_search_download_dialog/source_search_download_widgets.h"

#include "core/errors/caught_error_text.h"
#include "core/widgets/app_cached_image.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/elided_label.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QUrl>

#include <algorithm>

namespace tarvo {

// Brings the dialog's widgets in line with its state in one pass, led by refresh(), which reads
// the session, result and counted selection and hands them to the helpers so that they agree with
// each other. The order matters towards the end: refreshBody picks the page on show,
// refreshRetainedPageFailure tells whether an older page still stands after a failed one, and
// refreshFooter needs both answers. Fitting to the width follows once texts and visibility are
// settled. The small functions before refresh() turn a result or selection into titles, labels, a
// handle or an icon address.
QString SourceSearchDownloadDialog::failureTitle(const std::shared_ptr<const Exception>& error) const
{
    // The error may be null, as it is for an unsupported source; the cast then gives null too and
    // the title falls to the surface's own failure.
    const auto* browse = dynamic_cast<const SourceBrowseException*>(error.get());
    if (browse && browse->kind() == SourceBrowseFailureKind::authenticationRequired)
        return pickerText("signInRequired");
    return pickerText(isAuthorRoot() ? "authorFailed" : isChannelRoot() ? "channelFailed" : "searchFailed");
}

// Finds the first path segment that starts with "@" and has more after it: "/@name/videos" gives
// "@name", while "/channel/abc" or a lone "@" gives nothing. A missing address becomes an empty
// one, which QUrl counts as invalid, so it gives nothing as well.
std::optional<QString> SourceSearchDownloadDialog::channelHandle(const std::optional<QString>& url)
{
    const QUrl parsed(url.value_or(QString()), QUrl::StrictMode);
    if (!parsed.isValid())
        return std::nullopt;
    for (const QString& segment : parsed.path().split(QLatin1Char('/'), Qt::SkipEmptyParts))
        if (segment.startsWith(QLatin1Char('@')) && segment.size() > 1)
            return segment;
    return std::nullopt;
}

// Keeps just the scheme, host and port of the source's address, so its path, query and any user
// name never reach the icon request. The canonical address is preferred to the one that was
// entered. Anything but http or https with a host gives no value.
std::optional<QString> SourceSearchDownloadDialog::sourceFaviconUrl(const SourceBrowseResult& result)
{
    const QUrl parsed(result.canonicalUrl.value_or(result.sourceUrl));
    const QString scheme = parsed.scheme().toLower();
    if ((scheme != QLatin1String("http") && scheme != QLatin1String("https")) || parsed.host().isEmpty())
        return std::nullopt;
    QUrl icon;
    icon.setScheme(scheme);
    icon.setHost(parsed.host());
    // port() is -1 when the address names none, and setting -1 leaves it out again.
    icon.setPort(parsed.port());
    icon.setPath(QStringLiteral("/favicon.ico"));
    return icon.toString();
}

// Rebuilds the picture at the head only when what it shows has changed, so that ticking a row does
// not load the image anew. What it shows is written as a short key, and the prefixes keep an
// avatar and a site icon apart.
void SourceSearchDownloadDialog::refreshHeaderMark(const SourceBrowseResult& result, bool profile)
{
    const bool youtube = result.platform == VideoPlatform::youtube;
    const QString shows = profile ? QStringLiteral("avatar:") + result.thumbnailUrl.value_or(QString())
                          : youtube ? QStringLiteral("youtube")
                                    : QStringLiteral("site:") + sourceFaviconUrl(result).value_or(QString());
    // The pointer is tested as well as the key: with the widget gone, an unchanged key must still
    // lead to a new one.
    if (m_headerMark && shows == m_headerMarkShows)
        return;
    m_headerMarkShows = shows;
    // The old mark goes at once, which also takes it out of the layout before the new one is put
    // first.
    delete m_headerMark.data();
    const QColor muted = palette().color(QPalette::PlaceholderText);
    QWidget* mark = nullptr;
    if (profile) {
        // A radius of 38 is half of 76, which makes the picture a circle.
        auto* avatar = new AppCachedImage({.address = result.thumbnailUrl.value_or(QString()).trimmed(),
                                           .width = 76,
                                           .height = 76,
                                           .fit = ImageFit::cover,
                                           .radius = 38},
                                          pickerPictureMark(QStringLiteral("person"), 76, 76, true, m_headerRow), m_headerRow);
        avatar->setFixedSize(76, 76);
        mark = avatar;
    } else if (youtube) {
        // The red play box of a YouTube source.
        auto* box = new QLabel(m_headerRow);
        box->setFixedSize(52, 38);
        box->setAlignment(Qt::AlignCenter);
        box->setPixmap(AppIcon::icon(QStringLiteral("play_arrow"), Qt::white, 26).pixmap(26, 26));
        box->setStyleSheet(QStringLiteral("background: #ff0000; border-radius: 9px;"));
        mark = box;
    } else {
        auto* frame = new QFrame(m_headerRow);
        frame->setFixedSize(40, 40);
        frame->setObjectName(QStringLiteral("source-header-site"));
        frame->setStyleSheet(QStringLiteral("#source-header-site { border: 1px solid palette(mid); border-radius: 8px; }"));
        auto* inside = new QHBoxLayout(frame);
        // 40 less 8 on either side leaves the 24 that the icon takes.
        inside->setContentsMargins(8, 8, 8, 8);
        auto* globe = new QLabel;
        globe->setAlignment(Qt::AlignCenter);
        globe->setPixmap(AppIcon::icon(QStringLiteral("public"), muted, 22).pixmap(22, 22));
        auto* icon = new AppCachedImage({.address = sourceFaviconUrl(result).value_or(QString()), .width = 24, .height = 24,
                                         .fit = ImageFit::contain},
                                        globe, frame);
        icon->setFixedSize(24, 24);
        inside->addWidget(icon, 0, Qt::AlignCenter);
        mark = frame;
    }
    // The site frame keeps its own name because its style rule selects by it; the other marks have
    // none yet and share one.
    mark->setObjectName(mark->objectName().isEmpty() ? QStringLiteral("source-header-mark") : mark->objectName());
    // The cast is unchecked, so the header row's layout must stay a QHBoxLayout.
    static_cast<QHBoxLayout*>(m_headerRow->layout())->insertWidget(0, mark, 0, Qt::AlignTop);
    m_headerMark = mark;
}

// Only a fixed collection looks at the platform, to tell a YouTube playlist from other
// collections; each other kind has a single wording.
QString SourceSearchDownloadDialog::kindLine(const SourceBrowseResult& result) const
{
    switch (result.kind) {
    case SourceKind::search:
        return pickerText("kindYouTubeSearch");
    case SourceKind::fixedCollection:
        return pickerText(result.platform == VideoPlatform::youtube ? "kindYouTubePlaylist" : "kindMediaCollection");
    case SourceKind::channel:
        return pickerText("kindYouTubeChannel");
    case SourceKind::author:
        return pickerText("kindAuthor");
    default:
        return pickerText("kindSourceResults");
    }
}

// The first match wins. A child level comes before the root it was opened from, and channel and
// author roots have a title for each mode. Of the remaining roots, a download has one title, and
// just a batch draft looks at the kind of result.
QString SourceSearchDownloadDialog::titleText() const
{
    const bool batch = m_config.mode == SourcePickerMode::batchDraft;
    if (depth() > 1)
        return pickerText("selectMedia");
    if (isChannelRoot())
        return pickerText(batch ? "selectFromChannel" : "downloadFromChannel");
    if (isAuthorRoot())
        return pickerText(batch ? "selectFromAuthor" : "downloadFromAuthor");
    if (!batch)
        return pickerText("downloadSearchResults");
    // Until a result has arrived the kind is unknown, and the title falls through to the general
    // one at the end.
    const std::optional<SourceBrowseResult> result = state().snapshot ? state().snapshot->current.result : std::nullopt;
    const SourceKind kind = result ? result->kind : SourceKind::unknown;
    if (kind == SourceKind::fixedCollection)
        return pickerText("selectPlaylistVideos");
    if (kind == SourceKind::search)
        return pickerText("selectSearchResults");
    if (kind == SourceKind::author)
        return pickerText("selectAuthorMedia");
    return pickerText("selectSourceMedia");
}

// The count stands in each of the labels. The wording for upcoming streams needs every pick to be
// upcoming: two upcoming streams and one ordinary video get the usual label with a count of 3. A
// batch draft does not look at this.
QString SourceSearchDownloadDialog::primaryActionLabel(const SourceExplicitSelection& selection) const
{
    const TrNamedArgs count{{QStringLiteral("count"), QString::number(selection.entries().size())}};
    if (m_config.mode == SourcePickerMode::batchDraft)
        return pickerText("addToBatch", count);
    // all_of is true for an empty range, so without the first test an empty selection would be
    // worded as waiting for a live stream.
    const bool allUpcoming = !selection.isEmpty()
        && std::all_of(selection.entries().begin(), selection.entries().end(),
                       [](const SourceSelectedEntry& entry) { return pickerIsUpcoming(entry.liveStatus); });
    return pickerText(allUpcoming ? "downloadWhenLive" : "downloadSelected", count);
}

// Describes the current page's entries and the picks under review as keyed contents, then hands
// both to their lists with a function that makes a row. Both lists are brought up to date
// whichever of them is on show.
void SourceSearchDownloadDialog::rebuildRows()
{
    // Raised until both lists are done. A return added in between would leave it standing.
    m_applyingRows = true;
    // A borrowed pointer into the state's snapshot, valid as long as that snapshot is not
    // replaced.
    const SourceBrowseSessionSnapshot* session = state().snapshot ? &state().snapshot->current : nullptr;
    QList<KeyedRows<SourcePickerRowContent>::Row> rows;
    const bool busy = isBusy();
    const bool streamsTab = isChannelRoot() && session && session->scope == SourceInputScope::streams;
    // One row alone is downloaded from its own button while nothing is picked for the whole.
    const bool offersSingle = m_config.mode == SourcePickerMode::download && combinedSelection().isEmpty();
    if (session && session->result) {
        for (const SourceBrowseEntry& entry : session->result->page.entries) {
            SourcePickerRowContent content;
            content.entry = entry;
            content.selectable = SourceBrowseMemory::isSelectable(entry);
            content.openable = entry.kind == SourceEntryKind::collection || entry.kind == SourceEntryKind::publisher;
            // A row shows as picked only if it can be picked now, even when the controller still
            // holds its key. Without a controller nothing is picked.
            content.selected = content.selectable && state().controller()
                               && state().controller()->isSelected(SourceSelectionKey{entry.platform, entry.id});
            content.busy = busy;
            content.singleDownload = content.selectable && offersSingle;
            content.streamsTab = streamsTab;
            content.title = entry.title.isEmpty() ? pickerText("unavailableMedia") : entry.title;
            const bool unavailable = entry.kind == SourceEntryKind::unavailable || entry.availability == SourceEntryAvailability::unavailable;
            if (!streamsTab) {
                // Being unavailable outranks the rest: an upcoming stream that is also unavailable
                // shows its reason, or the general word when none is given. An ordinary available
                // video matches no branch and keeps this line blank.
                if (unavailable)
                    content.second = entry.unavailableReason.value_or(pickerText("unavailable"));
                else if (pickerIsUpcoming(entry.liveStatus))
                    content.second = pickerText("upcoming");
                else if (entry.kind == SourceEntryKind::collection)
                    content.second = pickerText("playlist");
                else if (entry.kind == SourceEntryKind::publisher)
                    content.second = pickerText("channel");
            }
            // The call also fills in the icon through its last argument, so it must come before
            // the content is added to the rows.
            content.side = sourcePickerSideText(entry, streamsTab, isChannelRoot() || isAuthorRoot(), &content.sideIcon);
            // The kind is part of the key, so a playlist and a video that share an id remain two
            // rows.
            rows.append({QStringLiteral("source-row-") + pickerEntryKindName(entry.kind) + QLatin1Char('-') + entry.id, content});
        }
    }
    const SourcePickerRowActions actions = rowActions();
    m_rows->apply(rows, [&](const SourcePickerRowContent& content) {
        return makeSourcePickerResultRow(content, actions, m_results->widget());
    });
    // Counts only once a result is there: while an author is still loading, the list stays rather
    // than the words for an empty one.
    const bool authorEmpty = isAuthorRoot() && session && session->result && session->result->page.entries.isEmpty();
    m_authorEmpty->setVisible(authorEmpty);
    m_results->setVisible(!authorEmpty);
    m_sideHeading->setText(pickerText(streamsTab                          ? "columnStatus"
                                      : isChannelRoot() || isAuthorRoot() ? "columnPublished"
                                                                          : "columnTypeChannel"));
    m_sideHeading->setFixedWidth(streamsTab ? kPickerStreamSideWidth : kPickerSideWidth);
    // The heading stands outside the scrolled list, so it leaves the scroll bar's width free to
    // line up with the rows. With a bar of 12 the margins are 16 and 28 from left to right; in a
    // right-to-left layout the bar is on the left and they are 28 and 16. Margins are not mirrored
    // by Qt, hence the explicit choice.
    const int barWidth = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_results);
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    m_sideHeading->parentWidget()->layout()->setContentsMargins(rightToLeft ? 16 + barWidth : 16, 0,
                                                                rightToLeft ? 16 : 16 + barWidth, 0);
    QList<KeyedRows<SourcePickerReviewContent>::Row> picks;
    // The selection is built on each call: keep it alive for the whole walk.
    const SourceExplicitSelection selection = combinedSelection();
    // The platform is in the key because picks from two platforms may carry the same media id.
    for (const SourceSelectedEntry& entry : selection.entries())
        picks.append({videoPlatformName(entry.key.platform) + QLatin1Char(':') + entry.key.mediaId, {entry, busy}});
    m_reviewRows->apply(picks, [&](const SourcePickerReviewContent& content) {
        return makeSourcePickerReviewRow(content, actions, m_review->widget());
    });
    m_applyingRows = false;
}

// Meant to be called after any change of state, and it sets everything again rather than working
// out what changed. Helpers that take the session or result accept that either may be absent, as
// while the dialog is opening.
void SourceSearchDownloadDialog::refresh()
{
    // Read once, so that the helpers given it enable and disable their controls by the same
    // answer.
    const bool busy = isBusy();
    const SourceBrowseSessionSnapshot* session = state().snapshot ? &state().snapshot->current : nullptr;
    const std::optional<SourceBrowseResult> result = session ? session->result : std::nullopt;

    refreshTitleBar(busy);
    refreshTabs(session, busy);
    const bool profileRoot = isChannelRoot() || isAuthorRoot();
    refreshOptions(busy, profileRoot);
    refreshHeader(session, result, profileRoot);
    // The summary and the footer take their count from this one selection and so show the same
    // number.
    const SourceExplicitSelection counted = countedSelection();
    refreshSelectionSummary(result, int(counted.entries().size()), busy);
    rebuildRows();
    QWidget* shown = refreshBody(session, profileRoot);
    const bool retained = refreshRetainedPageFailure(session, result);
    // Paging belongs to the listing alone, so the footer is told whether that page was the one
    // chosen, and not the review, a failure or the progress.
    refreshFooter(session, result, counted, shown == m_resultsPage, retained, busy);
    // Fitting depends on the labels and on which buttons are visible, so it waits until both are
    // final.
    fitFooter();
    fitBand();
    Q_EMIT refreshed();
}

// The way back stands on child levels only, and its tip names the surface the dialog was opened
// for. Closing is barred just while submitting, so other work does not hold the dialog open.
void SourceSearchDownloadDialog::refreshTitleBar(bool busy)
{
    m_title->setText(titleText());
    m_back->setVisible(depth() > 1);
    m_back->setEnabled(!busy);
    m_back->setToolTip(pickerText(m_config.surface == SourcePickerSurface::author    ? "backToAuthor"
                                  : m_config.surface == SourcePickerSurface::channel ? "backToChannel"
                                                                                     : "backToSearch"));
    m_close->setEnabled(!state().submitting);
}

// Marks the tab whose scope the session lists and shows on the others how many picks they hold.
// Without a session no tab is marked, and without a controller the counts are 0.
void SourceSearchDownloadDialog::refreshTabs(const SourceBrowseSessionSnapshot* session, bool busy)
{
    for (const auto& [scope, button] : m_tabButtons) {
        // A channel opened without naming a tab has the default scope, which is shown as Videos.
        const bool current = session && (session->scope == scope
                                         || (scope == SourceInputScope::videos && session->scope == SourceInputScope::defaultScope));
        const int picks = state().controller() ? state().controller()->selectedCountForScope(scope) : 0;
        QString label = pickerText(scope == SourceInputScope::shorts      ? "tabShorts"
                                   : scope == SourceInputScope::streams   ? "tabStreams"
                                   : scope == SourceInputScope::playlists ? "tabPlaylists"
                                                                          : "tabVideos");
        // The label and badge are looked up by name and used unchecked, so each tab button must be
        // built with both.
        auto* name = button->findChild<OneLineLabel*>(QStringLiteral("channel-tab-label"));
        auto* badge = button->findChild<QLabel*>(QStringLiteral("channel-tab-count"));
        name->setFullText(label);
        QFont font = name->font();
        font.setWeight(current ? QFont::DemiBold : QFont::Normal);
        name->setFont(font);
        badge->setText(QString::number(picks));
        // With Videos open and three picks under Shorts, Shorts carries a "3". The open tab has no
        // badge, since its picks are ticked in its rows.
        badge->setVisible(!current && picks > 0);
        // The badge is a separate label, so its number is added to the button's spoken name, as in
        // "Shorts (3)".
        button->setAccessibleName(!current && picks > 0 ? label + QStringLiteral(" (%1)").arg(picks) : label);
        button->setChecked(current);
        button->setEnabled(!busy);
        // A hand only over a tab that can be chosen.
        button->setCursor(busy ? Qt::ArrowCursor : Qt::PointingHandCursor);
    }
    // The current tab's heavier font and the badges change the widths, so the tabs are fitted
    // after the loop.
    fitTabs();
}

// Gathers what the options band needs into one struct and passes it on. The band is hidden on
// child levels but still given its state, so it is current when the root returns.
void SourceSearchDownloadDialog::refreshOptions(bool busy, bool profileRoot)
{
    m_options->setVisible(depth() <= 1);
    SourcePickerOptionsShown shown;
    // The options and their two choices are known by the surface they stand on.
    shown.surfaceName = isChannelRoot()  ? QStringLiteral("channel")
                        : isAuthorRoot() ? QStringLiteral("author")
                                         : QStringLiteral("search");
    shown.busy = busy;
    // "Advanced options" leads to a different service for a TikTok author, and is offered only if
    // that very service is set.
    shown.advancedOffered = isTikTokAuthorRoot() ? bool(m_services.tiktokProfile) : bool(m_services.advancedOptions);
    shown.tiktokAuthorRoot = isTikTokAuthorRoot();
    shown.presetId = state().preset.id;
    shown.tiktokOptions = state().tiktokOptions;
    const bool library = m_services.libraryAvailable;
    shown.library = library;
    // A channel, an author or a fixed collection names the folder itself; any other result is a
    // search, and the folder takes the search's name.
    const std::optional<SourceBrowseResult>& root = state().rootResult;
    shown.namedBySource = profileRoot || (root && root->kind == SourceKind::fixedCollection);
    // Until the root result is known the playlist is offered on the strength of the library and
    // the kind of surface alone. Afterwards the submission's own rule decides, from the platform
    // and kind; the other fields of the summary are left empty.
    shown.offersPlaylist = library && !isMixedMediaAuthorRoot() && (!root || SourceBrowseDownloadSubmission::offersPlayerPlaylist(
                                                         SourceBrowseSummary{root->platform, root->kind, {}, {}, {}}));
    m_options->showState(shown);
}

// With nothing to head, the texts keep their old words and the row is just hidden.
void SourceSearchDownloadDialog::refreshHeader(const SourceBrowseSessionSnapshot* session, const std::optional<SourceBrowseResult>& result, bool profileRoot)
{
    // A profile band names the root's result, also while one of its tabs failed to load.
    const std::optional<SourceBrowseResult> headed = profileRoot && state().rootResult ? state().rootResult : result;
    if (headed) {
        // From here on "result" means the headed one and hides the parameter, so a profile's title
        // and picture come from its root and not from the open tab.
        const std::optional<SourceBrowseResult>& result = headed;
        // A profile counts what the controller has loaded for the tab's scope; elsewhere the count
        // is the number of entries on the current page.
        const int loaded = profileRoot && state().controller() ? state().controller()->loadedEntryCountForScope(session->scope)
                                                       : int(result->page.entries.size());
        // hasMore may be unset. Only a definite "no" ends the results; unknown is worded as more
        // being available, which agrees with the Next button in the footer.
        const QString more = result->page.hasMore == false ? pickerText("endOfResults") : pickerText("moreAvailable");
        // A label takes its direction from its first letters: the mark of the dialog's own keeps a
        // Latin title from turning an Arabic summary around (and the other way round).
        const QChar direction = layoutDirection() == Qt::RightToLeft ? QChar(0x200F) : QChar(0x200E);
        // A search or a child level says what it lists; a channel or author names itself, its handle
        // and how many of the tab's entries are loaded.
        QString second;
        QString counted;
        if (profileRoot) {
            // Without a handle the second line stays empty and is hidden below. The direction mark
            // is added only with the handle, since on its own it would make the line count as
            // filled.
            if (const std::optional<QString> handle = channelHandle(result->canonicalUrl))
                second = direction + *handle;
            const SourceInputScope scope = session->scope;
            counted = pickerCount(isAuthorRoot()                             ? "loadedPosts"
                                  : scope == SourceInputScope::shorts        ? "loadedShorts"
                                  : scope == SourceInputScope::streams       ? "loadedStreams"
                                  : scope == SourceInputScope::playlists     ? "loadedPlaylists"
                                                                             : "loadedVideos",
                                  loaded);
        } else {
            second = direction + kindLine(*result);
            counted = pickerCount("resultsLoaded", loaded);
        }
        // A profile's name may take two lines beside its round picture; a source's title one.
        m_headerTitle->setMaxLines(profileRoot ? 2 : 1);
        // Beside the round picture the count may need a second line in a longer language.
        m_headerCount->setMaxLines(profileRoot ? 2 : 1);
        m_headerTitle->setFullText(direction + result->title.value_or(QString()));
        m_headerLine->setFullText(second);
        m_headerLine->setVisible(!second.isEmpty());
        m_headerCount->setFullText(direction + counted + QStringLiteral("  ·  ") + more);
        refreshHeaderMark(*result, profileRoot);
    }
    m_headerRow->setVisible(headed.has_value());
}

// The page's tick box speaks for the entries on show, the count for the selection handed in, and
// the buttons for the combined selection at the root.
void SourceSearchDownloadDialog::refreshSelectionSummary(const std::optional<SourceBrowseResult>& result, int count, bool busy)
{
    const SourcePageSelectionState pageState =
        state().controller() ? state().controller()->currentPageSelectionState() : SourcePageSelectionState::none;
    m_pageCheck->setCheckState(pageState == SourcePageSelectionState::all       ? Qt::Checked
                               : pageState == SourcePageSelectionState::partial ? Qt::PartiallyChecked
                                                                                : Qt::Unchecked);
    // A page of entries that cannot be picked leaves the tick box disabled, as does a missing
    // result.
    const bool pageHasSelectable = result && std::any_of(result->page.entries.begin(), result->page.entries.end(),
                                                         SourceBrowseMemory::isSelectable);
    m_pageCheck->setEnabled(!busy && pageHasSelectable);
    // Over an author's empty listing there is nothing to tick, and the words for an empty author
    // stand there instead.
    m_pageCheck->setVisible(!(isAuthorRoot() && result && result->page.entries.isEmpty()));
    m_selectedCount->setText(pickerText("selectedCount", {{QStringLiteral("count"), QString::number(count)}}));
    const bool root = depth() <= 1;
    const bool anyCombined = !combinedSelection().isEmpty();
    // One button goes both ways: it opens the review, and while reviewing its label leads back to
    // the results.
    m_viewSelected->setVisible(root && anyCombined);
    m_viewSelected->setText(state().reviewing ? pickerText("backToResults")
                                        : pickerCount("viewSelected", count));
    m_viewSelected->setEnabled(!busy);
    m_clearAll->setVisible(root && anyCombined);
    m_clearAll->setEnabled(!busy);
    // Depends on there being a step to undo, not on any picks, so it can remain after the last
    // pick is gone.
    m_undo->setVisible(root && state().selection.canUndo());
    m_undo->setEnabled(!busy);
}

// Chooses the one page the body shows and returns it. The tests run by precedence: a failure to
// open, then loading, then an unsupported source, then a failed session, and the review only when
// none of these holds. If no test matches, the listing stays.
QWidget* SourceSearchDownloadDialog::refreshBody(const SourceBrowseSessionSnapshot* session, bool profileRoot)
{
    QWidget* shown = m_resultsPage;
    // The dialog's frame (band, tabs, summary, footer) stands around a listing, and around a
    // channel or author root's failure once the root is known; any other failure, and the
    // opening, fill the body alone.
    bool framed = true;
    // A failure that calls for signing in gets the recovery in place of the plain failure page,
    // and the message given is then not used. The branches below therefore need not tell the two
    // apart.
    const auto showFailure = [&](const std::shared_ptr<const Exception>& error, const QString& message) {
        if (needsAuthenticationRecovery(error)) {
            shown = m_recovery;
            m_recovery->showState(state().rootPlatform(), state().retrying);
            return;
        }
        shown = m_failure;
        m_failureTitle->setText(failureTitle(error));
        m_failureMessage->setText(message);
    };
    if (state().openError) {
        framed = false;
        // The error's own words where it has any; a bare failure asks to check the connection.
        const QString said = readableMessage(*state().openError).trimmed();
        showFailure(state().openError, said.isEmpty() ? pickerText("checkConnection") : said);
    } else if (!session || session->status == SourceBrowseSessionStatus::loadingInitial
               || session->status == SourceBrowseSessionStatus::idle) {
        framed = false;
        shown = m_progress;
    } else if (session->status == SourceBrowseSessionStatus::unsupported) {
        framed = false;
        // There is no error object here, so the title is the surface's general one and the message
        // says why.
        showFailure(nullptr, pickerText("unsupported"));
    } else if ((session->status == SourceBrowseSessionStatus::failed && !hasRetainedPageFailure())
               || session->status == SourceBrowseSessionStatus::anchorFallbackRequired) {
        // The branch takes in two statuses, but only a failed one may keep the frame. A channel
        // whose Shorts fail after its root has loaded keeps its tabs, so another can be chosen; a
        // failed search fills the body alone.
        framed = session->status == SourceBrowseSessionStatus::failed && profileRoot && state().rootResult.has_value();
        // Only this type of error has words meant for display; for another type, or none, the
        // message asks to check the connection.
        const auto* browse = dynamic_cast<const SourceBrowseException*>(session->error.get());
        showFailure(session->error, browse ? browse->message() : pickerText("checkConnection"));
    } else if (state().reviewing) {
        shown = m_review;
    }
    m_body->setCurrentWidget(shown);
    m_band->setVisible(framed);
    // Set before the line above the summary, which goes by whether the tabs are visible.
    m_tabs->setVisible(framed && isChannelRoot());
    m_summaryBar->setVisible(framed);
    // Under the channel tabs their own line stands above the summary.
    m_summaryTopLine->setVisible(!m_tabs->isVisibleTo(this));
    m_footer->setVisible(framed);
    pickerShowWorking(m_failureRetry, m_failureRetryRing, state().retrying, pickerText("retry"),
                      AppIcon::icon(QStringLiteral("refresh"), palette().color(QPalette::ButtonText), 18));
    m_failureRetry->setEnabled(!state().retrying);

    return shown;
}

// Handles the case where a further page failed while an earlier one is still listed; refreshBody
// leaves such a failure out so that the listing stays. The session and result are read unchecked
// once the answer is yes, so that answer must imply both are present.
bool SourceSearchDownloadDialog::refreshRetainedPageFailure(const SourceBrowseSessionSnapshot* session, const std::optional<SourceBrowseResult>& result)
{
    const bool retained = hasRetainedPageFailure();
    m_retained->setVisible(retained);
    if (retained) {
        // If page 3 failed while page 2 is listed, the text names both and the button offers to
        // retry 3. Without a recorded number the page on show is named.
        const int failed = session->failedPageNumber.value_or(result->page.pageNumber);
        m_retainedText->setFullText(pickerText("pageNotLoaded", {{QStringLiteral("failed"), QString::number(failed)},
                                                                 {QStringLiteral("shown"), QString::number(result->page.pageNumber)}}));
        pickerShowWorking(m_retainedRetry, m_retainedRetryRing, state().retrying,
                          pickerText("retryPage", {{QStringLiteral("page"), QString::number(failed)}}),
                          AppIcon::icon(QStringLiteral("refresh"), palette().color(QPalette::ButtonText), 18));
        m_retainedRetry->setEnabled(!state().retrying);
    }

    return retained;
}

// Sets the paging controls and the main button, whose meaning depends on the level: at the root it
// submits, on a child level it takes the picks back to the root or removes those saved earlier.
void SourceSearchDownloadDialog::refreshFooter(const SourceBrowseSessionSnapshot* session, const std::optional<SourceBrowseResult>& result,
                                               const SourceExplicitSelection& counted, bool resultsShown, bool retained, bool busy)
{
    const int count = int(counted.entries().size());
    const bool paging = !state().reviewing && result && resultsShown;
    // Loading is known from the dialog's own flag or from the session's status, and either one
    // holds both paging buttons.
    const bool pageLoading = state().loadingPage || (session && session->status == SourceBrowseSessionStatus::loadingPage);
    m_previous->setVisible(paging);
    m_next->setVisible(paging);
    m_pageLabel->setVisible(paging);
    if (result) {
        m_pageLabel->setText(pickerText("page", {{QStringLiteral("page"), QString::number(result->page.pageNumber)}}));
        // Page 1 has nothing before it. After a failed page both directions are held, which leaves
        // the retry button as the way on.
        m_previous->setEnabled(!busy && result->page.pageNumber >= 2 && !pageLoading && !retained);
        // Only a definite "no" stops going on; when it is unknown whether more follows, Next stays
        // available.
        m_next->setEnabled(!busy && result->page.hasMore != false && !pageLoading && !retained);
    }
    bool canRemoveSaved = false;
    // An open playlist with nothing picked is still worth confirming if picks from it were saved
    // before: the button then removes them.
    if (depth() > 1 && state().activeChild && counted.isEmpty()) {
        canRemoveSaved = state().selection.hasSavedFor(childKey(*state().activeChild));
    }
    if (depth() > 1) {
        // The object name follows the button's role, so anything that looks it up by name must ask
        // for the one that fits the current level.
        m_primary->setObjectName(QStringLiteral("source-add-child"));
        m_primary->setText(canRemoveSaved ? pickerText("removePlaylistSelection")
                                          : pickerCount("addItems", count));
    } else {
        m_primary->setObjectName(QStringLiteral("source-download-selected"));
        // The label gives way to the ring while submitting, and the accessible name says what is
        // going on instead.
        m_primary->setText(state().submitting ? QString() : primaryActionLabel(counted));
        m_primary->setAccessibleName(state().submitting ? pickerText("submitting") : primaryActionLabel(counted));
    }
    // An empty selection normally disables the button; removing saved picks is the one exception,
    // since there the empty selection is the point.
    m_primary->setEnabled((!counted.isEmpty() || canRemoveSaved) && !busy);
    // Submitting is shown at the root alone, where the label was blanked to make room.
    m_primaryRing->setVisible(state().submitting && depth() <= 1);
}

} // namespace tarvo
