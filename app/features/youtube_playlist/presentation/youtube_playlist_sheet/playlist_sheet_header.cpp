/*
 * Builds a playlist's header once as a tree of Qt widgets and afterwards refills the same widgets
 * from state. `build` must run first: it fills the member pointers that `refresh` and `setCompact`
 * use without a null check. Fixed wording goes into closures handed to `KeptTexts`, while texts
 * that depend on the playlist are written by `refresh`. Clicks and ticks go out through `Acts`,
 * and their effect comes back as new state in a later `refresh`, so the header holds no choice of
 * its own beyond what the widgets show.
 */
#include "features/youtube_playlist/presentation/youtube_playlist_sheet/playlist_sheet_header.h"

#include "core/l10n/l10n.h"
#include "core/widgets/elided_label.h"
#include "features/youtube_playlist/presentation/playlist_preset_labels.h"
#include "features/youtube_playlist/presentation/youtube_playlist_sheet/playlist_sheet_state.h"
#include "features/youtube_playlist/presentation/youtube_playlist_sheet/playlist_sheet_widgets.h"
#include "features/youtube_playlist/presentation/youtube_playlist_sheet/playlist_thumbnail_stack.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace tarvo {

namespace labels = playlist_preset_labels;

QWidget* PlaylistSheetHeader::build(QWidget* page, KeptTexts& texts, bool advancedOffered, Acts acts)
{
    auto* meta = new QWidget(page);
    meta->setObjectName(QStringLiteral("playlist-metadata-header"));
    auto* metaRow = new QHBoxLayout(meta);
    metaRow->setContentsMargins(20, 12, 20, 12);
    metaRow->setSpacing(16);
    // The cover gets no size here; `setCompact` sets it, so a caller has to run that as well as
    // `refresh`.
    auto* cover = new YpsThumbnailStack(meta);
    cover->setObjectName(QStringLiteral("playlist-cover-stack"));
    m_coverStack = cover;
    metaRow->addWidget(cover, 0, Qt::AlignTop);
    auto* metaColumn = new QVBoxLayout;
    metaColumn->setContentsMargins(0, 0, 0, 0);
    metaRow->addLayout(metaColumn, 1);
    // The member is a plain `QLabel*`, but `refresh` and `setCompact` cast it back with
    // `static_cast`. Whatever is stored in `m_title` or `m_description` must therefore remain an
    // `ElidedLabel`.
    auto* title = new ElidedLabel(QString(), 2, meta);
    title->setObjectName(QStringLiteral("playlist-title"));
    m_title = title;
    metaColumn->addWidget(m_title);
    m_uploader = ypsLabel(QStringLiteral("playlist-uploader"), meta);
    metaColumn->addWidget(m_uploader);
    auto* description = new ElidedLabel(QString(), 4, meta);
    description->setObjectName(QStringLiteral("playlist-description"));
    m_description = description;
    ypsSetMuted(m_description);
    metaColumn->addWidget(m_description);
    auto* options = new QFrame(meta);
    options->setObjectName(QStringLiteral("playlist-download-options"));
    options->setFrameShape(QFrame::StyledPanel);
    auto* optionsColumn = new QVBoxLayout(options);
    QLabel* optionsTitle = ypsLabel(QStringLiteral("playlist-download-options-title"), options, true);
    // This label's text is set nowhere else. The closure holds a bare pointer, so it must not be
    // run once the label has been destroyed.
    texts.keep([optionsTitle] { optionsTitle->setText(l10n(QStringLiteral("downloadOptions.title"))); });
    optionsColumn->addWidget(optionsTitle);
    auto* presetRow = new QHBoxLayout;
    m_presetLine = new QPushButton(options);
    m_presetLine->setObjectName(QStringLiteral("playlist_default_preset_menu"));
    ypsDressOptionButton(m_presetLine, QStringLiteral("video_library"), false);
    // `connect` keeps its own copy of the function, so `acts` may go away when `build` returns.
    // With `meta` as the context object the connection ends together with the header.
    QObject::connect(m_presetLine, &QPushButton::clicked, meta, acts.choosePreset);
    presetRow->addWidget(m_presetLine, 1);
    auto* advanced = new QPushButton(options);
    texts.keep([advanced] { advanced->setText(l10n(QStringLiteral("playlistExecution.advancedOptions"))); });
    advanced->setObjectName(QStringLiteral("playlist-advanced-options"));
    // Decided once for the life of the header; `refresh` does not look at it again.
    advanced->setVisible(advancedOffered);
    QObject::connect(advanced, &QPushButton::clicked, meta, acts.showAdvancedOptions);
    presetRow->addWidget(advanced);
    optionsColumn->addLayout(presetRow);
    auto* boxes = new QHBoxLayout;
    m_folderBox = new QCheckBox(options);
    texts.keep([box = m_folderBox] { box->setText(l10n(QStringLiteral("playlistExecution.createFolderNamed"))); });
    m_folderBox->setObjectName(QStringLiteral("playlist-create-folder"));
    // `toggled` is also sent when code changes the box, not just on a click, which is why
    // `refresh` blocks signals around `setChecked`.
    QObject::connect(m_folderBox, &QCheckBox::toggled, meta, acts.setCreateFolder);
    boxes->addWidget(m_folderBox);
    m_playlistBox = new QCheckBox(options);
    texts.keep([box = m_playlistBox] { box->setText(l10n(QStringLiteral("playlistExecution.createPlayerPlaylist"))); });
    m_playlistBox->setObjectName(QStringLiteral("playlist-create-playlist"));
    QObject::connect(m_playlistBox, &QCheckBox::toggled, meta, acts.setCreatePlayerPlaylist);
    boxes->addWidget(m_playlistBox);
    optionsColumn->addLayout(boxes);
    metaColumn->addWidget(options);
    return meta;
}

void PlaylistSheetHeader::setCompact(bool compact)
{
    // The cover keeps 16:9, with its backing cards peeking 10 above it.
    const int width = compact ? 220 : 334;
    // Integer division rounds down: 220 gives 123 + 10 = 133 high, and 334 gives 187 + 10 = 197.
    m_coverStack->setFixedSize(width, width * 9 / 16 + 10);
    QFont font = m_title->font();
    font.setBold(true);
    font.setPixelSize(compact ? 16 : 20);
    m_title->setFont(font);
    static_cast<ElidedLabel*>(m_description)->setMaxLines(compact ? 2 : 4);
}

void PlaylistSheetHeader::refresh(const YouTubePlaylistState& s, const PlaylistSheetState& state, PlaylistSheetMode mode)
{
    const std::optional<PlaylistInfo>& info = s.playlist;
    // A title of nothing but spaces counts as missing and gets the localized fallback, just as
    // when no playlist is loaded.
    const QString title = info && !info->title.trimmed().isEmpty() ? info->title.trimmed()
                                                                   : l10n(QStringLiteral("youtubePlaylist.title"));
    static_cast<ElidedLabel*>(m_title)->setFullText(title);
    // In any other mode the cover keeps what it last showed. The first video goes along as a
    // second source and is empty while no videos are loaded.
    if (mode == PlaylistSheetMode::playlist)
        m_coverStack->setCover(info ? info->highQualityThumbnail() : std::nullopt,
                               s.videos.isEmpty() ? std::nullopt : std::optional<PlaylistVideo>(s.videos.first()));
    // A missing playlist, a missing uploader and a blank one all end as an empty string, which
    // hides the label so that it takes no room in the column. The description below follows the
    // same rule.
    const QString uploader = info ? info->uploader.value_or(QString()).trimmed() : QString();
    m_uploader->setText(uploader);
    m_uploader->setVisible(!uploader.isEmpty());
    const QString description = info ? info->description.value_or(QString()).trimmed() : QString();
    static_cast<ElidedLabel*>(m_description)->setFullText(description);
    m_description->setVisible(!description.isEmpty());
    ypsSetOptionTexts(m_presetLine, QString(), labels::oneLineLabel(state.defaultPreset));
    {
        // Without the blockers, writing the state into the boxes would send `toggled` and call the
        // setters in `Acts` from inside a refresh. The braces end the blocking right after the two
        // writes.
        const QSignalBlocker a(m_folderBox);
        const QSignalBlocker b(m_playlistBox);
        m_folderBox->setChecked(state.createFolder);
        m_playlistBox->setChecked(state.createPlayerPlaylist);
    }
}

} // namespace tarvo
