// The library screen's inspector of one item: inline beside the contents, or borrowed by the
// compact one where it does not fit.
#include "features/library/presentation/library_screen.h"

#include "core/l10n/bidi_text.h"
#include "core/utils/file_utils.h"
#include "features/library/presentation/library_annotations_panel.h"
#include "features/library/presentation/library_compact_inspector.h"
#include "features/library/presentation/library_screen_shared.h"

#include "core/theme/app_theme.h"
#include "core/widgets/app_cached_image.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTime>
#include <QToolButton>
#include <QVBoxLayout>

namespace tarvo {

using namespace library_screen;

namespace {

// The kind a probe names ("Video", "Audio", "Image") in the language shown.
QString mediaKindText(const QString& kind)
{
    // The comparison is exact and case-sensitive, so a kind spelled differently falls through to
    // the last return.
    if (kind == QStringLiteral("Audio"))
        return lx(QStringLiteral("audio"));
    if (kind == QStringLiteral("Image"))
        return l10n(QStringLiteral("navigation.image"));
    if (kind == QStringLiteral("Video"))
        return lx(QStringLiteral("video"));
    // An unknown kind is shown as the probe gave it, untranslated, rather than dropped.
    return kind;
}

// The picture of a 16:9 box: its width gives its height.
class PreviewBox : public QLabel {
public:
    using QLabel::QLabel;
    // Tells the layout to ask heightForWidth(), so the box is resized in height whenever the
    // column's width changes.
    bool hasHeightForWidth() const override { return true; }
    // Whole-number division rounds down: 296 wide gives 2664 / 16 = 166, the same pair sizeHint()
    // returns.
    int heightForWidth(int width) const override { return width * 9 / 16; }
    QSize sizeHint() const override { return QSize(296, 166); }
};

// Euclid's method. Each round moves b into a and the remainder into b; std::exchange hands back
// the old b after a % b was computed from the old a. For 1920 and 1080 the pairs run (1080, 840),
// (840, 240), (240, 120), (120, 0), giving 120. Two zeros would give 0, which the caller must not
// divide by.
qint64 greatestCommonDivisor(qint64 a, qint64 b)
{
    while (b != 0)
        a = std::exchange(b, a % b);
    return a;
}

} // namespace

// Reduces the size to its smallest whole ratio: 1920 x 1080 becomes "16:9". The result is exact
// and not rounded to a familiar shape, so 1366 x 768 becomes "683:384".
std::optional<QString> libraryAspectRatio(std::optional<qint64> width, std::optional<qint64> height)
{
    // Both sides must be known and positive. This also keeps the divisor at 1 or more, so the
    // divisions below are sound.
    if (!width || !height || *width <= 0 || *height <= 0)
        return std::nullopt;
    const qint64 divisor = greatestCommonDivisor(*width, *height);
    return QString::number(*width / divisor) + QLatin1Char(':') + QString::number(*height / divisor);
}

// Short texts for the strip on the preview, in a fixed order: container, resolution, ratio, frame
// rate. A fact the probe did not find is left out without a gap, and no facts at all give an empty
// list.
QStringList libraryPreviewBadges(const LibraryMediaMetadata& facts)
{
    QStringList badges;
    if (facts.container)
        badges << *facts.container;
    if (const std::optional<QString> resolution = facts.resolution())
        badges << *resolution;
    if (const std::optional<QString> ratio = libraryAspectRatio(facts.width, facts.height))
        badges << *ratio;
    // Two decimals, so 23.976 reads "23.98 FPS".
    if (facts.frameRate)
        badges << QString::number(*facts.frameRate, 'f', 2) + QStringLiteral(" FPS");
    return badges;
}

// Creates the widgets once and leaves them without an item; refreshInspector() fills them through
// the members set here, so it must run later than this. The click handlers read m_inspectedItemId
// at the moment of the click, which lets one set of widgets serve whichever item is inspected.
QWidget* LibraryScreen::buildInspector()
{
    auto* pane = new QWidget(m_mainRow);
    pane->setObjectName(QStringLiteral("library_inline_inspector"));
    // A scrolling column: the preview, the details and the notes may be taller than the window.
    auto* frame = new QVBoxLayout(pane);
    frame->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(pane);
    scroll->setObjectName(QStringLiteral("library_inspector_scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The body follows the viewport's width. That lets the labels wrap and the preview work out
    // its height, and it goes with the horizontal bar being turned off.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget(scroll);
    body->setObjectName(QStringLiteral("library_inspector_body"));
    scroll->setWidget(body);
    frame->addWidget(scroll);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(12, 8, 12, 8);
    column->setSpacing(8);
    auto* head = new QHBoxLayout();
    // The pane is a temporary parent for the widgets of the column: adding them to its layouts
    // moves them under the scrolling body.
    m_inspectorTitle = new QLabel(pane);
    m_inspectorTitle->setObjectName(QStringLiteral("library_inspector_title"));
    m_inspectorTitle->setWordWrap(true);
    // Titles come from the items, so a name holding something like "<b>" must appear as typed and
    // not be read as rich text.
    m_inspectorTitle->setTextFormat(Qt::PlainText);
    m_inspectorTitle->setStyleSheet(QStringLiteral("font-weight: 600; font-size: 15px;"));
    head->addWidget(m_inspectorTitle, 1);
    m_inspectorMore = libraryIconButton(pane, QStringLiteral("library_inspector_more"), QStyle::SP_FileDialogDetailedView);
    connect(m_inspectorMore, &QToolButton::clicked, this, [this] {
        if (!m_inspectedItemId)
            return;
        // The id is copied because the menu runs its own event loop, during which the inspected
        // item can change. The actions keep to the item the menu was opened for.
        const QString id = *m_inspectedItemId;
        QMenu menu(this);
        QAction* move = menu.addAction(lx(QStringLiteral("moveToCollection")));
        move->setObjectName(QStringLiteral("library_inspector_move"));
        connect(move, &QAction::triggered, this, [this, id] {
            // moveSelectedItems() takes no id and works on the selection, so this item has to be
            // selected first.
            selectItems({id});
            QCoro::connect(moveSelectedItems(), this, [] {});
        });
        QAction* copy = menu.addAction(lx(QStringLiteral("copyPath")));
        copy->setObjectName(QStringLiteral("library_inspector_copy_path_action"));
        connect(copy, &QAction::triggered, this, [this, id] { copyItemPath(id); });
        // Opens at the button's lower left corner. exec() returns when the menu closes, so the
        // menu can live on the stack.
        menu.exec(m_inspectorMore->mapToGlobal(QPoint(0, m_inspectorMore->height())));
    });
    head->addWidget(m_inspectorMore);
    m_inspectorClose = libraryIconButton(pane, QStringLiteral("library_inspector_close"), QStyle::SP_TitleBarCloseButton);
    connect(m_inspectorClose, &QToolButton::clicked, this, [this] { closeInspector(); });
    head->addWidget(m_inspectorClose);
    column->addLayout(head);
    // The picture (or the kind's icon) in a 16:9 box, the play button over it and the facts along
    // its bottom edge.
    m_inspectorPreview = new PreviewBox(pane);
    m_inspectorPreview->setObjectName(QStringLiteral("library_inspector_preview"));
    m_inspectorPreview->setAlignment(Qt::AlignCenter);
    // The height is fixed to what the width asks for; spare room in the column goes to the stretch
    // at its end instead.
    m_inspectorPreview->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // This minimum wins over 16:9 in a narrow column: at widths below 249 the ratio would ask for
    // less than 140.
    m_inspectorPreview->setMinimumHeight(140);
    m_inspectorPreview->setAttribute(Qt::WA_StyledBackground);
    // A layout on the label itself places its children over the picture. The stretches above and
    // below the play button keep it in the middle and push the badges to the bottom edge.
    auto* overlay = new QVBoxLayout(m_inspectorPreview);
    overlay->setContentsMargins(6, 6, 6, 6);
    overlay->addStretch(1);
    m_inspectorPreviewPlay = new QToolButton(m_inspectorPreview);
    m_inspectorPreviewPlay->setObjectName(QStringLiteral("library_inspector_preview_play"));
    m_inspectorPreviewPlay->setText(QStringLiteral("▶"));
    // Half of 48 is the 24px radius in the style sheet, which makes the button a circle.
    m_inspectorPreviewPlay->setFixedSize(48, 48);
    m_inspectorPreviewPlay->setCursor(Qt::PointingHandCursor);
    m_inspectorPreviewPlay->setStyleSheet(
        QStringLiteral("QToolButton { color: white; font-size: 20px; border: none; border-radius: 24px; background: rgba(0, 0, 0, 150); }"));
    connect(m_inspectorPreviewPlay, &QToolButton::clicked, this, [this] {
        if (m_inspectedItemId)
            openItem(*m_inspectedItemId);
    });
    overlay->addWidget(m_inspectorPreviewPlay, 0, Qt::AlignCenter);
    overlay->addStretch(1);
    m_inspectorBadges = new QWidget(m_inspectorPreview);
    m_inspectorBadges->setObjectName(QStringLiteral("library_inspector_badges"));
    auto* badges = new QHBoxLayout(m_inspectorBadges);
    badges->setContentsMargins(0, 0, 0, 0);
    badges->setSpacing(4);
    // This stretch must stay the last entry of the row: badges are inserted before it, and
    // refreshInspector() clears the row down to this one entry.
    badges->addStretch(1);
    overlay->addWidget(m_inspectorBadges);
    column->addWidget(m_inspectorPreview);
    m_inspectorFacts = new QLabel(pane);
    m_inspectorFacts->setObjectName(QStringLiteral("library_inspector_facts"));
    m_inspectorFacts->setTextFormat(Qt::PlainText);
    m_inspectorFacts->setWordWrap(true);
    column->addWidget(m_inspectorFacts);
    m_inspectorMedia = new QLabel(pane);
    m_inspectorMedia->setObjectName(QStringLiteral("library_inspector_media"));
    m_inspectorMedia->setTextFormat(Qt::PlainText);
    m_inspectorMedia->setWordWrap(true);
    column->addWidget(m_inspectorMedia);
    m_inspectorOpenButton = new QPushButton(pane);
    m_inspectorOpenButton->setObjectName(QStringLiteral("library_inspector_open"));
    m_inspectorRevealButton = new QPushButton(pane);
    m_inspectorRevealButton->setObjectName(QStringLiteral("library_inspector_reveal"));
    m_inspectorCopyButton = new QPushButton(pane);
    m_inspectorCopyButton->setObjectName(QStringLiteral("library_inspector_copy_path"));
    m_inspectorLocateButton = new QPushButton(pane);
    m_inspectorLocateButton->setObjectName(QStringLiteral("library_inspector_locate"));
    m_inspectorPlaylistButton = new QPushButton(pane);
    m_inspectorPlaylistButton->setObjectName(QStringLiteral("library_inspector_add_to_playlist"));
    for (QPushButton* b : {m_inspectorOpenButton, m_inspectorRevealButton, m_inspectorCopyButton,
                           m_inspectorLocateButton, m_inspectorPlaylistButton})
        column->addWidget(b);
    connect(m_inspectorLocateButton, &QPushButton::clicked, this, [this] {
        // A relinked item leaves the compact inspector.
        if (m_inspectedItemId)
            QCoro::connect(relinkItem(*m_inspectedItemId), this, [this](bool relinked) {
                // A relink that reports false leaves the compact inspector open, so the user can
                // try again.
                if (relinked && m_compactInspector->isOpen())
                    m_compactInspector->close();
            });
    });
    connect(m_inspectorPlaylistButton, &QPushButton::clicked, this, [this] {
        if (m_inspectedItemId)
            QCoro::connect(addItemsToPlaylist({*m_inspectedItemId}), this, [] {});
    });
    // An empty place holder in the column. refreshInspector() puts the notes panel here, so it
    // appears below the buttons even though it is created later.
    m_annotationsSlot = new QVBoxLayout();
    column->addLayout(m_annotationsSlot);
    connect(m_inspectorOpenButton, &QPushButton::clicked, this, [this] {
        if (m_inspectedItemId)
            openItem(*m_inspectedItemId);
    });
    connect(m_inspectorRevealButton, &QPushButton::clicked, this, [this] {
        if (m_inspectedItemId)
            revealItem(*m_inspectedItemId);
    });
    connect(m_inspectorCopyButton, &QPushButton::clicked, this, [this] {
        if (m_inspectedItemId)
            copyItemPath(*m_inspectedItemId);
    });
    column->addStretch(1);
    pane->hide();
    return pane;
}

// Brings the pane in line with m_inspectedItemId: first the notes panel and the badges, then the
// texts known from the item itself, and last a probe of the file that finishes later in
// readInspectorFacts().
void LibraryScreen::refreshInspector()
{
    // An id whose item can no longer be found is treated like no id at all.
    const std::optional<LibraryMediaItem> item = m_inspectedItemId ? itemById(*m_inspectedItemId) : std::nullopt;
    // Each item gets a panel of its own: nothing typed for one carries over to the next.
    if (m_annotations && (!item || m_annotations->objectName() != QStringLiteral("library_annotations_") + item->id)) {
        // The panel's object name carries the item's id, which is how its owner is recognised. A
        // refresh of the same item therefore keeps the panel and what is being typed in it.
        // Clearing the pointer lets the next step build a new one.
        delete m_annotations;
        m_annotations = nullptr;
    }
    if (item && !m_annotations) {
        m_annotations = new LibraryAnnotationsPanel(
            m_services.repository, m_services.clock, item->id,
            [this](QWidget* parent) {
                return m_services.prompts.askName(parent, lx(QStringLiteral("addTag")), l10n(QStringLiteral("common.ok")),
                                                  QString());
            },
            m_inspector);
        m_annotationsSlot->addWidget(m_annotations);
    }
    // The badges of the last probe go with their item.
    if (auto* row = static_cast<QHBoxLayout*>(m_inspectorBadges->layout())) {
        // Takes entries from the front until the closing stretch is left. takeAt() hands over the
        // layout entry but does not delete the label it holds, so both are deleted, the label
        // first because it is reached through the entry.
        while (row->count() > 1) {
            QLayoutItem* badge = row->takeAt(0);
            delete badge->widget();
            delete badge;
        }
    }
    // Everything below reads the item, so the pane must be emptied and left here when there is
    // none.
    if (!item) {
        m_inspectorTitle->clear();
        m_inspectorTitle->setAccessibleName(QString());
        m_inspectorFacts->clear();
        m_inspectorMedia->clear();
        return;
    }
    m_inspectorTitle->setText(leftToRightRun(item->displayTitle()));
    const AppThemeData theme = AppTheme::installed();
    // The id selector limits the background to the box, so the play button and the badges inside
    // it keep their own. The colour is read from the installed theme at each refresh.
    m_inspectorPreview->setStyleSheet(QStringLiteral("#library_inspector_preview { background: %1; border-radius: 5px; }")
                                          .arg(QColor::fromRgba(theme.scheme.surfaceContainerHighest).name()));
    // The icon is set before the thumbnail is tried, so it remains whenever there is no usable
    // picture.
    const QStyle::StandardPixmap kindIcon = item->isImage() ? QStyle::SP_FileIcon : QStyle::SP_MediaPlay;
    m_inspectorPreview->setPixmap(style()->standardIcon(kindIcon).pixmap(40, 40));
    if (const std::optional<QString> thumbnail = item->thumbnail(); thumbnail && !thumbnail->isEmpty()) {
        // A picture that cannot be read leaves the kind's icon.
        const QImage picture(*thumbnail);
        // The picture is scaled to cover 296 x 166, not to fit inside it: a 400 x 400 one becomes
        // 296 x 296, and the centred label cuts off the surplus above and below.
        if (!picture.isNull())
            m_inspectorPreview->setPixmap(QPixmap::fromImage(picture.scaled(QSize(296, 166), Qt::KeepAspectRatioByExpanding,
                                                                            Qt::SmoothTransformation)));
    }
    // An image has nothing to play and a missing file cannot be opened, so the overlay button is
    // hidden for both. Images are opened with the button below the facts.
    m_inspectorPreviewPlay->setVisible(item->isAvailable() && !item->isImage());
    m_inspectorPreviewPlay->setToolTip(lx(QStringLiteral("play")));
    m_inspectorPreviewPlay->setAccessibleName(lx(QStringLiteral("play")));
    m_inspectorOpenButton->setText(lx(item->isImage() ? QStringLiteral("openImage") : QStringLiteral("play")));
    // Offered for a missing file alone, next to the "missing" line added to the facts.
    m_inspectorLocateButton->setVisible(!item->isAvailable());
    m_inspectorMore->setToolTip(lx(QStringLiteral("moreActions")));
    m_inspectorMore->setAccessibleName(lx(QStringLiteral("moreActions")));
    // Assistive tools get the plain title, without the direction handling applied to the visible
    // text.
    m_inspectorTitle->setAccessibleName(item->displayTitle());
    const QLocale locale;
    m_inspectorFacts->setText(lx(QStringLiteral("fileFacts"),
                                 {{QStringLiteral("name"), leftToRightRun(item->filename)},
                                  {QStringLiteral("size"), leftToRightRun(FileUtils::formatBytes(item->sizeBytes))},
                                  {QStringLiteral("modified"), locale.toString(item->updatedAt, QLocale::ShortFormat)},
                                  {QStringLiteral("folder"), leftToRightRun(item->path)}}) +
                              (item->isAvailable() ? QString() : QStringLiteral("\n") + lx(QStringLiteral("missing"))));
    // Stands in until readInspectorFacts() replaces the whole text with the result of the probe.
    m_inspectorMedia->setText(lx(QStringLiteral("readingMediaInfo")));
    if (!m_services.metadata)
        return;
    QCoro::Task<> reading = readInspectorFacts(*item);
    QCoro::connect(std::move(reading), this, [] {});
}

// The item is taken by value on purpose: the coroutine outlives the call in refreshInspector(),
// and a reference to the local item there would dangle once reading is suspended.
QCoro::Task<> LibraryScreen::readInspectorFacts(LibraryMediaItem probed)
{
    // Turns null if the screen is destroyed while the probe is running.
    QPointer<LibraryScreen> self(this);
    QCoro::Task<LibraryMediaMetadata> task = self->m_services.metadata->read(probed);
    const LibraryMediaMetadata facts = co_await task;
    // A late answer must not be written over another item's details. The pointer is tested first
    // because the member can be read only while the screen exists; an empty m_inspectedItemId also
    // counts as different and drops the result.
    if (!self || self->m_inspectedItemId != probed.id)
        co_return;
    QStringList lines;
    // A failed probe gives this single line, and further down no badges.
    if (facts.probeError) {
        lines << lx(QStringLiteral("mediaInfoUnavailable"));
    } else {
        // The kind in the language shown; every value one left-to-right run after its label.
        lines << mediaKindText(facts.mediaType);
        if (facts.container)
            lines << lx(QStringLiteral("container"), {{QStringLiteral("value"), leftToRightRun(*facts.container)}});
        if (const std::optional<QString> resolution = facts.resolution())
            lines << lx(QStringLiteral("resolution"), {{QStringLiteral("value"), leftToRightRun(*resolution)}});
        // Milliseconds are added to midnight and printed as a clock time: 3,725,000 ms reads
        // "1:02:05".
        if (facts.durationMillis)
            lines << lx(QStringLiteral("duration"),
                        {{QStringLiteral("value"), leftToRightRun(QTime(0, 0).addMSecs(int(*facts.durationMillis)).toString(
                                                       QStringLiteral("H:mm:ss")))}});
        if (facts.frameRate)
            lines << lx(QStringLiteral("frameRate"), {{QStringLiteral("value"), leftToRightRun(QString::number(*facts.frameRate, 'f', 2))}});
        if (facts.videoCodec)
            lines << lx(QStringLiteral("videoCodec"), {{QStringLiteral("value"), leftToRightRun(*facts.videoCodec)}});
        if (facts.audioCodec)
            lines << lx(QStringLiteral("audioCodec"), {{QStringLiteral("value"), leftToRightRun(*facts.audioCodec)}});
    }
    // The lines replace the "reading" text in one step.
    self->m_inspectorMedia->setText(lines.join(QLatin1Char('\n')));
    auto* row = static_cast<QHBoxLayout*>(self->m_inspectorBadges->layout());
    if (!facts.probeError) {
        for (const QString& text : libraryPreviewBadges(facts)) {
            auto* badge = new QLabel(leftToRightRun(text), self->m_inspectorBadges);
            badge->setObjectName(QStringLiteral("library_inspector_badge"));
            badge->setStyleSheet(QStringLiteral("color: white; background: rgba(0, 0, 0, 170); border-radius: 4px; padding: 2px 6px;"));
            // Inserts just before the stretch, which keeps the list's order: with one entry in the
            // row the first badge goes to index 0, with two the next goes to index 1.
            row->insertWidget(row->count() - 1, badge);
        }
    }
}

// Selects the item and shows its details in whichever form the window has room for. An unknown id
// changes nothing, not even the selection.
void LibraryScreen::revealItemDetails(const QString& mediaId)
{
    if (!itemById(mediaId))
        return;
    selectItems({mediaId});
    // The inline pane is marked open only if it fits; otherwise the flag is cleared and the
    // compact inspector is used instead.
    m_inspectorOpen = m_layout.inspectorFits;
    applyLayout();
    if (!m_layout.inspectorFits)
        showCompactInspector(mediaId);
}

// Lends the same inspector widget to the compact one, so there is no second copy to keep up to
// date. It is filled before it is opened, so the previous item's details do not show.
void LibraryScreen::showCompactInspector(const QString& mediaId)
{
    m_inspectedItemId = mediaId;
    refreshInspector();
    // Lifts the width limits on the widget, so the compact inspector can give it whatever width it
    // has.
    m_inspector->setMinimumWidth(0);
    m_inspector->setMaximumWidth(QWIDGETSIZE_MAX);
    m_compactInspector->open(m_inspector);
    // Runs after open(), so the layout is worked out with the inspector already lent.
    applyLayout();
}

// The close button is shared by both forms, so the open compact inspector is dealt with first.
// That path returns early and leaves m_inspectorOpen as it was; otherwise the inline pane is
// marked closed and the layout redone.
void LibraryScreen::closeInspector()
{
    if (m_compactInspector->isOpen()) {
        m_compactInspector->close();
        return;
    }
    m_inspectorOpen = false;
    applyLayout();
}

} // namespace tarvo
