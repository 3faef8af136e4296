/*
 * Lays out the face that offers one video for download and fills it from the listing. build
 * creates the widgets once, wires the controls to the given acts and keeps pointers to those that
 * change; refresh then writes the current hero, preset, folder and button states into them. build
 * must therefore run before refresh, and the pointers are good for as long as the returned page
 * lives. Wording that depends on nothing but the language is set through texts, while wording that
 * depends on the state is set in refresh. The face decides nothing about downloads itself: clicks
 * go out through the acts.
 */
#include "features/youtube_playlist/presentation/youtube_playlist_sheet/playlist_sheet_quick.h"

#include "core/l10n/l10n.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/elided_label.h"
#include "features/youtube_playlist/presentation/playlist_icon_button.h"
#include "features/youtube_playlist/presentation/playlist_preset_labels.h"
#include "features/youtube_playlist/presentation/youtube_playlist_sheet/playlist_sheet_state.h"
#include "features/youtube_playlist/presentation/youtube_playlist_sheet/playlist_sheet_widgets.h"
#include "features/youtube_playlist/presentation/youtube_playlist_sheet/playlist_thumbnail_stack.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace tarvo {

namespace rules = playlist_sheet_rules;
namespace labels = playlist_preset_labels;

// The acts are copied into the connections, so the caller's struct need not outlive this call. A
// click calls its act without checking it, so an act must be set for any control the user can
// reach.
QWidget* PlaylistSheetQuick::build(QWidget* parent, KeptTexts& texts, bool advancedOffered, Acts acts)
{
    auto* page = new QWidget(parent);
    page->setObjectName(QStringLiteral("playlist_quick"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(24, 12, 24, 24);
    auto* top = new QHBoxLayout;
    top->addStretch(1);
    QToolButton* close = playlistIconButton(QStringLiteral("playlist-quick-close"), QStringLiteral("close_rounded"),
                                       l10n(QStringLiteral("common.close")), page);
    texts.keep([close] { ypsTip(close, QStringLiteral("common.close")); });
    // The page is the context object, so the connection ends when the page is destroyed and the
    // act cannot be called for a dead face.
    QObject::connect(close, &QToolButton::clicked, page, acts.close);
    top->addWidget(close);
    column->addLayout(top);
    auto* hero = new QHBoxLayout;
    m_thumbnailStack = new YpsThumbnailStack(page);
    hero->addWidget(m_thumbnailStack, 0, Qt::AlignTop);
    auto* copy = new QVBoxLayout;
    auto* heroTitle = new ElidedLabel(QString(), 2, page);
    heroTitle->setObjectName(QStringLiteral("playlist-hero-title"));
    // Copies the label's own font and changes just the weight, so family and size stay as they
    // were.
    QFont heroFont = heroTitle->font();
    heroFont.setBold(true);
    heroTitle->setFont(heroFont);
    // The member is a plain QLabel pointer, but refresh casts it back to ElidedLabel. The type
    // created here and the cast there must change together; the same goes for m_heroChannel and
    // OneLineLabel.
    m_heroTitle = heroTitle;
    copy->addWidget(m_heroTitle);
    auto* heroChannel = new OneLineLabel(QString(), page);
    heroChannel->setObjectName(QStringLiteral("playlist-hero-channel"));
    m_heroChannel = heroChannel;
    copy->addWidget(m_heroChannel);
    m_heroViews = ypsLabel(QStringLiteral("playlist-hero-views"), page);
    ypsSetMuted(m_heroViews);
    copy->addWidget(m_heroViews);
    // Keeps title, channel and views together at the top when the pictures are taller than the
    // text.
    copy->addStretch(1);
    hero->addLayout(copy, 1);
    column->addLayout(hero);
    auto* options = new QFrame(page);
    options->setObjectName(QStringLiteral("playlist-quick-options"));
    options->setFrameShape(QFrame::StyledPanel);
    auto* optionsColumn = new QVBoxLayout(options);
    auto* quickOptions = new QLabel(options);
    texts.keep([quickOptions] { quickOptions->setText(l10n(QStringLiteral("youtubePlaylistSurface.quickOptions"))); });
    optionsColumn->addWidget(quickOptions);
    auto* line = new QHBoxLayout;
    m_quickPreset = new QPushButton(options);
    m_quickPreset->setObjectName(QStringLiteral("playlist_default_preset_menu"));
    ypsDressOptionButton(m_quickPreset, QStringLiteral("tune"), true);
    QObject::connect(m_quickPreset, &QPushButton::clicked, page, acts.choosePreset);
    line->addWidget(m_quickPreset, 1);
    m_quickFolder = new QPushButton(options);
    m_quickFolder->setObjectName(QStringLiteral("playlist-folder-tile"));
    // Created without a parent and handed over below as the trailing part of the folder button.
    auto* pickFolder = new QToolButton;
    pickFolder->setObjectName(QStringLiteral("playlist-folder-tile-button"));
    pickFolder->setAutoRaise(true);
    pickFolder->setIcon(AppIcon::icon(QStringLiteral("folder_open"), page->palette().color(QPalette::ButtonText), 20));
    texts.keep([pickFolder] { ypsTip(pickFolder, QStringLiteral("home.preset.saveLocationPickerTitle")); });
    ypsDressOptionButton(m_quickFolder, QStringLiteral("folder_open"), true, pickFolder);
    QObject::connect(m_quickFolder, &QPushButton::clicked, page, acts.chooseFolder);
    // The small button forwards to click() on the tile instead of calling the act itself, so both
    // ways lead through the connection above and chooseFolder runs once per click. A disabled tile
    // also ignores the forwarded click.
    QObject::connect(pickFolder, &QToolButton::clicked, m_quickFolder, &QPushButton::click);
    line->addWidget(m_quickFolder, 1);
    auto* advanced = new QPushButton(options);
    texts.keep([advanced] { advanced->setText(l10n(QStringLiteral("playlistExecution.advanced"))); });
    advanced->setObjectName(QStringLiteral("playlist-advanced-options"));
    // The button is built and wired in either case and just hidden when the options are not
    // offered. This is settled at build time; refresh does not look at it again.
    advanced->setVisible(advancedOffered);
    QObject::connect(advanced, &QPushButton::clicked, page, acts.showAdvancedOptions);
    line->addWidget(advanced);
    optionsColumn->addLayout(line);
    m_quickDownload = new QPushButton(options);
    texts.keep([download = m_quickDownload] { download->setText(l10n(QStringLiteral("browser.downloadVideo"))); });
    m_quickDownload->setObjectName(QStringLiteral("playlist-quick-download"));
    // In a dialog, the default button is the one that Enter presses.
    m_quickDownload->setDefault(true);
    QObject::connect(m_quickDownload, &QPushButton::clicked, page, acts.downloadHero);
    optionsColumn->addWidget(m_quickDownload);
    column->addWidget(options);
    auto* orRow = new QHBoxLayout;
    // The rules on both sides share the spare width equally, which keeps the word between them
    // centred.
    orRow->addWidget(ypsRule(page), 1);
    auto* orLabel = new QLabel(page);
    texts.keep([orLabel] { orLabel->setText(l10n(QStringLiteral("youtubePlaylistSurface.or"))); });
    orRow->addWidget(orLabel);
    orRow->addWidget(ypsRule(page), 1);
    column->addLayout(orRow);
    // Gets no text here because its wording depends on the listing; refresh supplies it.
    m_showList = new QPushButton(page);
    m_showList->setObjectName(QStringLiteral("playlist_show_list_button"));
    QObject::connect(m_showList, &QPushButton::clicked, page, acts.showList);
    column->addWidget(m_showList);
    column->addStretch(1);
    return page;
}

// Safe to repeat, since each call writes the whole state again and keeps nothing of the last one.
// The labels and buttons are updated in any mode, so they are already right when the face is
// shown; the picture stack is the exception.
void PlaylistSheetQuick::refresh(const YouTubePlaylistState& s, const PlaylistSheetState& state, PlaylistSheetMode mode,
                                 const QString& downloadFolder)
{
    const std::optional<PlaylistVideo> hero = rules::heroVideo(s);
    // The pictures are handed over just while this face is the one on show, so other modes leave
    // the stack as it was.
    if (mode == PlaylistSheetMode::quick) {
        // The fan needs at least four entries and then shows the first three. With 3 videos the
        // stack gets one picture, with 4 it gets three.
        const bool fanned = s.videos.size() >= 4;
        m_thumbnailStack->setVideos(s.videos.mid(0, fanned ? 3 : 1), fanned);
    }
    // An empty listing has no hero, and the texts are then blanked so that no earlier video's
    // title stays behind.
    static_cast<ElidedLabel*>(m_heroTitle)->setFullText(hero ? hero->title : QString());
    static_cast<OneLineLabel*>(m_heroChannel)->setFullText(hero ? hero->channel.value_or(QString()) : QString());
    const QString views = hero ? hero->formattedViewCount() : QString();
    m_heroViews->setText(views);
    // The line is hidden when there is no view count to show, so it leaves no gap under the
    // channel.
    m_heroViews->setVisible(!views.isEmpty());
    // Put together from two translated words at each call, so it follows the language in use at
    // the time of the refresh.
    const QString presetTitle =
        l10n(QStringLiteral("home.preset.format")) + QStringLiteral(" / ") + l10n(QStringLiteral("home.preset.quality"));
    ypsSetOptionTexts(m_quickPreset, presetTitle, labels::compactLabel(state.defaultPreset));
    // A folder named by the preset wins over the settings' folder. An empty but present
    // saveLocation still counts as named, because value_or looks at presence and not at content.
    const QString folder = state.defaultPreset.saveLocation.value_or(downloadFolder);
    ypsSetOptionTexts(m_quickFolder, l10n(QStringLiteral("home.preset.saveLocation")), labels::shortPath(folder));
    // Blocks a second start while a download of the selection is being handed over.
    m_quickDownload->setEnabled(!state.downloadingSelected);
    // In single video mode the button carries no count; otherwise the text from playlistCountText
    // is put into the wording.
    m_showList->setText(s.isSingleVideoMode ? l10n(QStringLiteral("smartCta.viewPlaylist"))
                                            : l10n(QStringLiteral("youtubePlaylistSurface.showPlaylist"),
                                                   {{QStringLiteral("count"), rules::playlistCountText(s)}}));
}

} // namespace tarvo
