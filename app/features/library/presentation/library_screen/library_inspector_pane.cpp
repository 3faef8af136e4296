// The library screen's inspector of one item: its picture and facts, its notes and its actions;
// and the texts of the facts it shows.
#include "features/library/presentation/library_screen/library_inspector_pane.h"

#include "features/library/presentation/library_screen/library_item_texts.h"

#include "core/l10n/bidi_text.h"
#include "core/utils/file_utils.h"
#include "features/library/presentation/library_screen/library_annotations_panel.h"
#include "features/library/presentation/library_screen/library_screen_shared.h"

#include "core/errors/app_exception.h"
#include "core/logging/app_logger.h"
#include "core/theme/app_theme.h"
#include "core/widgets/app_cached_image.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/elided_label.h"

#include <QChildEvent>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLocale>
#include <QProgressBar>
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
    if (kind == QStringLiteral("Audio"))
        return lx(QStringLiteral("audio"));
    if (kind == QStringLiteral("Image"))
        return l10n(QStringLiteral("navigation.image"));
    if (kind == QStringLiteral("Video"))
        return lx(QStringLiteral("video"));
    // A kind other than these three, which are matched by exact case, is shown as the probe wrote
    // it.
    return kind;
}

// The picture of a 16:9 box: its width gives its height.
class PreviewBox : public QLabel {
public:
    using QLabel::QLabel;
    bool hasHeightForWidth() const override { return true; }
    // Whole-number division rounds down: a width of 296 gives 2664 / 16 = 166, the height that
    // sizeHint names for the same width.
    int heightForWidth(int width) const override { return width * 9 / 16; }
    QSize sizeHint() const override { return QSize(296, 166); }

protected:
    // The picture fills the whole box, under the play button and the badges.
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        // The picture sits outside the preview's layout, so it has to be sized here by hand. It is
        // found by the object name that showItem gives it, and the two names must stay equal.
        // There is none until an item with a picture address has been shown.
        if (auto* picture = findChild<QWidget*>(QStringLiteral("library_inspector_picture"), Qt::FindDirectChildrenOnly)) {
            picture->setFixedSize(size());
            picture->move(0, 0);
        }
    }
};

// The item's kind from its file name, translated, while its probe has not told.
QString inspectorItemKind(const LibraryMediaItem& item)
{
    if (item.isImage())
        return l10n(QStringLiteral("navigation.image"));
    if (item.isAudio())
        return lx(QStringLiteral("audio"));
    // Whatever is neither an image nor audio counts as a video, so there is no empty answer for a
    // file name of an unfamiliar kind.
    return lx(QStringLiteral("video"));
}

// A value with places to break after its commas and slashes: a probe's container ("mov,mp4,m4a,...")
// is one word that would otherwise run past its column.
QString inspectorBreakableValue(const QString& value)
{
    QString out;
    out.reserve(value.size() + 8);
    for (const QChar c : value) {
        out += c;
        // The added character is a zero-width space: it shows nothing but lets a line break there.
        // "mov,mp4" stays one word to the eye and may wrap after the comma. The break characters
        // are for display, so callers hand screen readers the plain value instead.
        if (c == QLatin1Char(',') || c == QLatin1Char('/'))
            out += QChar(0x200B);
    }
    return out;
}

// The badges along the preview's bottom edge, in rows that wrap to its width.
class InspectorBadgeRow : public QWidget {
public:
    using QWidget::QWidget;
    static constexpr int kGap = 4;
    bool hasHeightForWidth() const override { return true; }
    // A dry run of place: it measures the wrapped rows and moves nothing, so a layout may ask
    // about widths the row never takes.
    int heightForWidth(int width) const override { return place(width, false); }
    // The height depends on the width the row has now. A width of 0, before the first layout, is
    // raised to 1 so that place has a column to measure in.
    QSize sizeHint() const override { return QSize(width(), heightForWidth(std::max(1, width()))); }
    // A minimum width of 0 lets the pane grow as narrow as it likes; the badges then wrap into
    // more rows, and the height asked for here makes room for them.
    QSize minimumSizeHint() const override { return QSize(0, heightForWidth(std::max(1, width()))); }

protected:
    void resizeEvent(QResizeEvent*) override { place(width(), true); }
    void childEvent(QChildEvent* event) override
    {
        QWidget::childEvent(event);
        // A badge coming or going changes the height the row needs, and the layout around it asks
        // for the new size hints only when told that they changed.
        if (event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildRemoved)
            updateGeometry();
    }

private:
    // Lays the badges out from the start of the reading direction; answers the height they take.
    int place(int width, bool move) const
    {
        int x = 0;
        int y = 0;
        int rowHeight = 0;
        for (QObject* child : children()) {
            auto* badge = qobject_cast<QWidget*>(child);
            // isHidden tells whether the badge itself was hidden or not yet shown, not whether it
            // can be seen. The badges are therefore measured rightly even while the whole pane is
            // hidden, which isVisible would not allow.
            if (!badge || badge->isHidden())
                continue;
            // A badge wider than the row is cut to the row's width, so it takes a row of its own
            // instead of running past the edge.
            const QSize size = badge->sizeHint().boundedTo(QSize(width, QWIDGETSIZE_MAX));
            // The test of x keeps a row's first badge where it is, so a wide one cannot leave an
            // empty row above it. With a width of 200 and badges 90, 80 and 60 wide and 20 high,
            // the first two start at 0 and 94; the third would end at 178 + 60 = 238, so it moves
            // to x = 0, y = 24, and the height is 44.
            if (x > 0 && x + size.width() > width) {
                x = 0;
                y += rowHeight + kGap;
                rowHeight = 0;
            }
            if (move) {
                // x counts from the reading start, so right-to-left mirrors it: in a width of 200,
                // a badge 80 wide at x = 94 gets its left edge at 200 - 94 - 80 = 26.
                const int left = layoutDirection() == Qt::RightToLeft ? width - x - size.width() : x;
                badge->setGeometry(left, y, size.width(), size.height());
            }
            x += size.width() + kGap;
            rowHeight = std::max(rowHeight, size.height());
        }
        // With no badge to show the height is 0, so the row takes no room at the foot of the
        // preview.
        return rowHeight == 0 ? 0 : y + rowHeight;
    }
};

} // namespace

// Builds the lasting widgets once and wires them to m_item, which their handlers read when
// clicked, so showItem can change the item without connecting anything again. The words on the
// buttons come from retranslate and showItem. The picture, the badges, the detail rows and the
// notes panel belong to one item and are made later.
LibraryInspectorPane::LibraryInspectorPane(Services services, QWidget* parent)
    : QWidget(parent), m_services(std::move(services))
{
    auto* pane = this;
    setObjectName(QStringLiteral("library_inline_inspector"));
    // A scrolling column: the preview, the details and the notes may be taller than the window.
    auto* frame = new QVBoxLayout(pane);
    frame->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(pane);
    scroll->setObjectName(QStringLiteral("library_inspector_scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The body follows the width of the scroll area. With the horizontal bar off, long texts have
    // to wrap or be elided inside that width, as nothing can be scrolled sideways.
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
    // The title takes at most two lines, the second cut with an ellipsis.
    m_title = new ElidedLabel(QString(), 2, pane);
    m_title->setObjectName(QStringLiteral("library_inspector_title"));
    QFont titleFont = m_title->font();
    titleFont.setWeight(QFont::DemiBold);
    titleFont.setPixelSize(15);
    m_title->setFont(titleFont);
    head->addWidget(m_title, 1);
    m_more = libraryIconButton(pane, QStringLiteral("library_inspector_more"), QStyle::SP_FileDialogDetailedView);
    connect(m_more, &QToolButton::clicked, this, [this] {
        if (!m_item)
            return;
        // The id is copied before the menu opens. exec runs an event loop of its own, in which
        // showItem may put another item in m_item; the signals still name the item the menu was
        // opened for.
        const QString id = m_item->id;
        QMenu menu(this);
        QAction* move = menu.addAction(lx(QStringLiteral("moveToCollection")));
        move->setObjectName(QStringLiteral("library_inspector_move"));
        connect(move, &QAction::triggered, this, [this, id] { Q_EMIT moveRequested(id); });
        QAction* copy = menu.addAction(lx(QStringLiteral("copyFilePath")));
        copy->setObjectName(QStringLiteral("library_inspector_copy_path"));
        connect(copy, &QAction::triggered, this, [this, id] { Q_EMIT copyPathRequested(id); });
        menu.exec(m_more->mapToGlobal(QPoint(0, m_more->height())));
    });
    head->addWidget(m_more);
    m_close = libraryIconButton(pane, QStringLiteral("library_inspector_close"), QStyle::SP_TitleBarCloseButton);
    connect(m_close, &QToolButton::clicked, this, [this] { Q_EMIT closeRequested(); });
    head->addWidget(m_close);
    column->addLayout(head);
    // The picture (or the kind's icon) in a 16:9 box, the play button over it and the facts along
    // its bottom edge.
    m_preview = new PreviewBox(pane);
    m_preview->setObjectName(QStringLiteral("library_inspector_preview"));
    m_preview->setAlignment(Qt::AlignCenter);
    m_preview->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_preview->setMinimumHeight(140);
    m_preview->setAttribute(Qt::WA_StyledBackground);
    auto* overlay = new QVBoxLayout(m_preview);
    overlay->setContentsMargins(6, 6, 6, 6);
    // This stretch and the one after the play button share the free height, which holds the button
    // in the middle and pushes the badges to the bottom edge.
    overlay->addStretch(1);
    m_previewPlay = new QToolButton(m_preview);
    m_previewPlay->setObjectName(QStringLiteral("library_inspector_preview_play"));
    m_previewPlay->setText(QStringLiteral("▶"));
    m_previewPlay->setFixedSize(48, 48);
    m_previewPlay->setCursor(Qt::PointingHandCursor);
    m_previewPlay->setStyleSheet(
        QStringLiteral("QToolButton { color: white; font-size: 20px; border: none; border-radius: 24px; background: rgba(0, 0, 0, 150); }"));
    connect(m_previewPlay, &QToolButton::clicked, this, [this] {
        if (m_item)
            Q_EMIT openRequested(m_item->id);
    });
    overlay->addWidget(m_previewPlay, 0, Qt::AlignCenter);
    overlay->addStretch(1);
    m_badges = new InspectorBadgeRow(m_preview);
    m_badges->setObjectName(QStringLiteral("library_inspector_badges"));
    m_badges->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    overlay->addWidget(m_badges);
    column->addWidget(m_preview);
    m_details = new QWidget(pane);
    m_details->setObjectName(QStringLiteral("library_inspector_details"));
    // showDetails casts this layout back to a QGridLayout and fills three columns: icon, label,
    // value. The last one takes the spare width.
    auto* details = new QGridLayout(m_details);
    details->setContentsMargins(0, 4, 0, 4);
    details->setHorizontalSpacing(8);
    details->setVerticalSpacing(6);
    details->setColumnStretch(2, 1);
    column->addWidget(m_details);
    m_probing = new QProgressBar(pane);
    m_probing->setObjectName(QStringLiteral("library_inspector_probing"));
    // An empty range turns the bar into a busy indicator, as a probe reports no progress.
    m_probing->setRange(0, 0);
    m_probing->setTextVisible(false);
    m_probing->setFixedHeight(2);
    m_probing->hide();
    column->addWidget(m_probing);
    // An empty layout that keeps the place of the notes panel, so that showItem can delete one
    // panel and add the next at the same spot in the column.
    m_annotationsSlot = new QVBoxLayout();
    column->addLayout(m_annotationsSlot);
    auto* divider = new QFrame(pane);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setProperty("role", QStringLiteral("divider"));
    column->addWidget(divider);
    m_locateButton = new QPushButton(pane);
    m_locateButton->setObjectName(QStringLiteral("library_inspector_relink"));
    m_locateButton->setProperty("variant", QStringLiteral("outlined"));
    m_locateButton->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    m_openButton = new QPushButton(pane);
    m_openButton->setObjectName(QStringLiteral("library_inspector_primary_action"));
    m_openButton->setProperty("variant", QStringLiteral("filled"));
    m_revealButton = new QPushButton(pane);
    m_revealButton->setObjectName(QStringLiteral("library_inspector_open_folder"));
    m_revealButton->setProperty("variant", QStringLiteral("outlined"));
    m_revealButton->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    m_playlistButton = new QPushButton(pane);
    m_playlistButton->setObjectName(QStringLiteral("library_inspector_add_to_playlist"));
    m_playlistButton->setProperty("variant", QStringLiteral("outlined"));
    m_playlistButton->setIcon(style()->standardIcon(QStyle::SP_FileDialogListView));
    for (QPushButton* b : {m_locateButton, m_openButton, m_revealButton, m_playlistButton})
        column->addWidget(b);
    // Each button asks for its act on the item shown; the screen that holds the pane does it.
    const auto onItem = [this](QPushButton* button, void (LibraryInspectorPane::*asked)(const QString&)) {
        // The signal is captured by value because the parameter is gone once onItem returns. With
        // no item shown a click does nothing.
        connect(button, &QPushButton::clicked, this, [this, asked] {
            if (m_item)
                Q_EMIT(this->*asked)(m_item->id);
        });
    };
    onItem(m_locateButton, &LibraryInspectorPane::relinkRequested);
    onItem(m_playlistButton, &LibraryInspectorPane::addToPlaylistRequested);
    onItem(m_openButton, &LibraryInspectorPane::openRequested);
    onItem(m_revealButton, &LibraryInspectorPane::revealRequested);
    column->addStretch(1);
    // The pane starts hidden, and showItem does not show it: that is left to its holder.
    hide();
}

// Sets the texts that are the same for every item. Those of the play, open and "more" buttons and
// of the detail rows are written by showItem and showDetails, so a change of language needs
// showItem as well.
void LibraryInspectorPane::retranslate()
{
    m_revealButton->setText(lx(QStringLiteral("openFolder")));
    m_locateButton->setText(lx(QStringLiteral("locateFile")));
    m_playlistButton->setText(lx(QStringLiteral("addToPlaylist")));
    m_close->setToolTip(lx(QStringLiteral("closeDetails")));
    m_close->setAccessibleName(lx(QStringLiteral("closeDetails")));
}

// Covers the preview's background alone; the glyph's and the labels' colours are read from the
// theme in showItem and showDetails. The rule names the preview's id so that the background is not
// inherited by the play button and the badges inside it.
void LibraryInspectorPane::retintPreview()
{
    if (m_item)
        m_preview->setStyleSheet(
            QStringLiteral("#library_inspector_preview { background: %1; border-radius: 5px; }")
                .arg(QColor::fromRgba(AppTheme::installed().scheme.surfaceContainerHighest).name()));
}

// Makes the next showItem probe again even for the item already shown. The rows on screen stay
// until then.
void LibraryInspectorPane::forgetFacts()
{
    m_factsId.clear();
    m_metadata.reset();
}

// Shows an item, or empties the pane when given none. It may be called again for the item already
// shown, as after a change to it: the notes panel, an unchanged picture and the facts already read
// are then kept, while the texts, buttons and rows are renewed. For another item these are
// replaced and a new probe begins.
void LibraryInspectorPane::showItem(const std::optional<LibraryMediaItem>& item)
{
    m_item = item;
    // Each item gets a panel of its own: nothing typed for one carries over to the next.
    if (m_annotations && (!item || m_annotations->objectName() != QStringLiteral("library_annotations_") + item->id)) {
        // The panel's object name ends in its item's id, and that is how a renewed item is told
        // from another one. The name is not set here, so the panel must carry it by itself; under
        // any other name it would be rebuilt on each call and lose what was being typed.
        delete m_annotations;
        m_annotations = nullptr;
    }
    if (item && !m_annotations) {
        // Without a way to ask for a tag the panel gets the same empty answer as from a question
        // left unanswered.
        m_annotations = new LibraryAnnotationsPanel(
            m_services.repository, m_services.clock, item->id,
            [this](QWidget* parent) { return m_services.askTag ? m_services.askTag(parent) : std::nullopt; }, this);
        m_annotationsSlot->addWidget(m_annotations);
    }
    // The badges of the last probe go with their item.
    qDeleteAll(m_badges->findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    // m_factsId names the item that m_metadata describes, and the two are cleared together so that
    // one item never shows the facts of another. A failed read leaves the id empty, so showing the
    // item again tries again.
    if (!item || m_factsId != item->id) {
        m_factsId.clear();
        m_metadata.reset();
    }
    if (!item) {
        // m_title is made as an ElidedLabel in the constructor, which this cast and the one below
        // rely on.
        static_cast<ElidedLabel*>(m_title)->setFullText(QString());
        m_title->setAccessibleName(QString());
        showDetails(std::nullopt);
        return;
    }
    static_cast<ElidedLabel*>(m_title)->setFullText(leftToRightRun(item->displayTitle()));
    const AppThemeData theme = AppTheme::installed();
    m_preview->setStyleSheet(QStringLiteral("#library_inspector_preview { background: %1; border-radius: 5px; }")
                                          .arg(QColor::fromRgba(theme.scheme.surfaceContainerHighest).name()));
    // Without a picture: an image glyph for a picture, a movie glyph for anything else.
    const QPixmap kindGlyph = AppIcon::icon(item->isImage() ? QStringLiteral("image") : QStringLiteral("movie"),
                                            QColor::fromRgba(theme.roles.textMuted), 40)
                                  .pixmap(40, 40);
    m_preview->setPixmap(kindGlyph);
    // The download's picture, on this disk or on the network, with its address on the network to
    // fall back on and the kind's glyph where neither can be shown.
    const QString address = item->thumbnail().value_or(QString());
    auto* shown = m_preview->findChild<AppCachedImage*>(QStringLiteral("library_inspector_picture"),
                                                                 Qt::FindDirectChildrenOnly);
    // An address that has not changed keeps its picture, so renewing the item neither loads it
    // again nor makes it flicker.
    if (shown && (address.isEmpty() || shown->options().address != address)) {
        delete shown;
        shown = nullptr;
    }
    if (!address.isEmpty() && !shown) {
        AppCachedImage::Options options;
        options.address = address;
        options.fit = ImageFit::cover;
        options.radius = 5;
        // Decoded for the pane's widest width; the box then holds it at its own size.
        options.width = 480;
        options.height = 270;
        const QString remote = item->download ? item->download->thumbnail.value_or(QString()).trimmed() : QString();
        // The network address is a fallback only where it differs from the first one; otherwise
        // the address that has just failed would be tried twice.
        if (remote != address)
            options.fallbackAddress = remote;
        auto* glyph = new QLabel;
        glyph->setPixmap(kindGlyph);
        glyph->setAlignment(Qt::AlignCenter);
        shown = new AppCachedImage(options, glyph, m_preview);
        // PreviewBox::resizeEvent and the search above find the picture by this name.
        shown->setObjectName(QStringLiteral("library_inspector_picture"));
        shown->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The box may already have its final size, in which case no resize event would come to fit
        // the picture.
        shown->setFixedSize(m_preview->size());
        shown->move(0, 0);
        // A new child lies on top of its siblings, so without this the picture would cover the
        // play button and the badges. It also has to be shown by hand, since the preview may
        // already be visible.
        shown->lower();
        shown->show();
    }
    m_previewPlay->setVisible(item->isAvailable() && !item->isImage());
    m_previewPlay->setToolTip(lx(QStringLiteral("play")));
    m_previewPlay->setAccessibleName(lx(QStringLiteral("play")));
    m_openButton->setText(lx(item->isImage() ? QStringLiteral("openImage") : QStringLiteral("play")));
    m_openButton->setIcon(style()->standardIcon(item->isImage() ? QStyle::SP_FileIcon : QStyle::SP_MediaPlay));
    m_locateButton->setVisible(!item->isAvailable());
    m_more->setToolTip(lx(QStringLiteral("moreActions")));
    m_more->setAccessibleName(lx(QStringLiteral("moreActions")));
    m_title->setAccessibleName(item->displayTitle());
    // The facts of this item are at hand, so it is shown complete at once and no second probe
    // starts.
    if (m_metadata) {
        showDetails(*item);
        showBadges();
        return;
    }
    m_probing->setVisible(bool(m_services.metadata));
    // The file's own rows appear straight away; readFacts builds the rows again when the probe has
    // answered.
    showDetails(*item);
    if (!m_services.metadata)
        return;
    QCoro::Task<> reading = readFacts(*item);
    // readFacts puts its result into the pane itself, so there is nothing left for the callback to
    // do.
    QCoro::connect(std::move(reading), this, [] {});
}

void LibraryInspectorPane::showDetails(const std::optional<LibraryMediaItem>& item)
{
    auto* grid = static_cast<QGridLayout*>(m_details->layout());
    // takeAt gives back the layout's cell but leaves its widget alive as a child of m_details, so
    // both are deleted. The loop ends when no cell is left and takeAt answers null.
    while (QLayoutItem* cell = grid->takeAt(0)) {
        delete cell->widget();
        delete cell;
    }
    if (!item)
        return;
    const std::optional<LibraryMediaMetadata>& facts = m_metadata;
    struct Detail {
        QStyle::StandardPixmap icon;
        QString label;
        QString value;
        QString key;
    };
    QList<Detail> lines;
    // The probe's kind, in the language shown, else the kind the file name gives.
    lines << Detail{QStyle::SP_FileIcon, lx(QStringLiteral("type")),
                    facts ? mediaKindText(facts->mediaType) : inspectorItemKind(*item), QStringLiteral("type")};
    if (facts && facts->durationMillis)
        lines << Detail{QStyle::SP_MediaPlay, l10n(QStringLiteral("home.durationLabel")),
                        libraryMediaDuration(*facts->durationMillis), QStringLiteral("duration")};
    lines << Detail{QStyle::SP_DriveHDIcon, lx(QStringLiteral("size")), libraryExactSize(item->sizeBytes), QStringLiteral("size")};
    lines << Detail{QStyle::SP_FileDialogInfoView, lx(QStringLiteral("modified")),
                    libraryDateText(item->updatedAt), QStringLiteral("modified")};
    lines << Detail{QStyle::SP_FileDialogInfoView, lx(QStringLiteral("createdDate")),
                    libraryDateText(item->createdAt), QStringLiteral("created")};
    // An item that was not downloaded is named as local. A download with an empty platform gets no
    // source row.
    const QString source = item->download ? item->download->platform : lx(QStringLiteral("local"));
    if (!source.isEmpty())
        lines << Detail{QStyle::SP_DriveNetIcon, l10n(QStringLiteral("videoDetail.metaSource")), source, QStringLiteral("source")};
    const QString folder = QDir::fromNativeSeparators(item->path);
    // Empty parts are skipped so that a slash at the end does not count: "/media/clips/" shows
    // "clips". A path of slashes alone has no parts and is shown whole.
    const QStringList segments = folder.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    lines << Detail{QStyle::SP_DirIcon, lx(QStringLiteral("folder")), segments.isEmpty() ? folder : segments.back(),
                    QStringLiteral("folder")};
    if (facts) {
        if (const std::optional<QString> resolution = facts->resolution())
            lines << Detail{QStyle::SP_DesktopIcon, l10n(QStringLiteral("mediaInfo.resolution")), *resolution,
                            QStringLiteral("resolution")};
        if (facts->frameRate)
            lines << Detail{QStyle::SP_MediaSeekForward, l10n(QStringLiteral("mediaInfo.frameRate")),
                            QString::number(*facts->frameRate, 'f', 2) + QStringLiteral(" FPS"), QStringLiteral("frameRate")};
        QStringList codecs;
        // The picture's codec comes before the sound's. A missing or empty one is left out before
        // joining, so a file with one codec shows no stray slash.
        for (const std::optional<QString>& codec : {facts->videoCodec, facts->audioCodec})
            if (codec && !codec->isEmpty())
                codecs << *codec;
        if (!codecs.isEmpty())
            lines << Detail{QStyle::SP_FileDialogDetailedView, l10n(QStringLiteral("mediaInfo.codec")),
                            codecs.join(QStringLiteral(" / ")), QStringLiteral("codec")};
        if (facts->container)
            lines << Detail{QStyle::SP_DirClosedIcon, l10n(QStringLiteral("settings.containerFormat")), *facts->container,
                            QStringLiteral("container")};
        if (facts->bitrate)
            lines << Detail{QStyle::SP_ArrowRight, l10n(QStringLiteral("mediaInfo.bitrate")), libraryBitrate(*facts->bitrate),
                            QStringLiteral("bitrate")};
        // A probe may answer with an error beside whatever it did find; the message is then added
        // as the last row, while showBadges shows nothing.
        if (facts->probeError)
            lines << Detail{QStyle::SP_MessageBoxWarning, l10n(QStringLiteral("common.info")), *facts->probeError,
                            QStringLiteral("info")};
    }
    const QColor muted = QColor::fromRgba(AppTheme::installed().scheme.onSurfaceVariant);
    int row = 0;
    for (const Detail& d : lines) {
        auto* icon = new QLabel(m_details);
        icon->setPixmap(style()->standardIcon(d.icon).pixmap(16, 16));
        icon->setFixedSize(16, 16);
        // One line in its 72-wide column; the whole label stays in the tooltip and for a reader.
        auto* label = new QLabel(m_details);
        label->setObjectName(QStringLiteral("library_inspector_label_") + d.key);
        label->setTextFormat(Qt::PlainText);
        label->setFixedWidth(72);
        label->setText(label->fontMetrics().elidedText(d.label, Qt::ElideRight, 72));
        label->setToolTip(d.label);
        label->setAccessibleName(d.label);
        label->setStyleSheet(QStringLiteral("color: %1;").arg(muted.name()));
        // Each value is one left-to-right run inside a right-to-left line; the reader gets it plain.
        auto* value = new ElidedLabel(inspectorBreakableValue(leftToRightRun(d.value)), 2, m_details);
        // The duration's value has a name of its own, while "size" gives
        // library_inspector_detail_size. The names are built from the untranslated key, so they
        // stay the same in every language.
        value->setObjectName(d.key == QStringLiteral("duration") ? QStringLiteral("library_inspector_duration")
                                                                 : QStringLiteral("library_inspector_detail_") + d.key);
        value->setAccessibleName(d.value);
        value->setMinimumWidth(40);
        grid->addWidget(icon, row, 0, Qt::AlignTop);
        grid->addWidget(label, row, 1, Qt::AlignTop);
        grid->addWidget(value, row, 2, Qt::AlignTop);
        ++row;
    }
}

// Reads the facts of one item and shows them if that item is still the one in the pane. The item
// is taken by value because the coroutine outlives the call that started it, and showItem may
// replace m_item meanwhile.
QCoro::Task<> LibraryInspectorPane::readFacts(LibraryMediaItem probed)
{
    // The pane may be destroyed while the read is under way. This pointer then becomes null, so
    // after the co_await the pane is reached through it and only once it has been tested.
    QPointer<LibraryInspectorPane> self(this);
    std::optional<LibraryMediaMetadata> facts;
    try {
        QCoro::Task<LibraryMediaMetadata> task = self->m_services.metadata->read(probed);
        facts = co_await task;
    } catch (const std::exception& error) {
        // A read that failed as a whole shows no media lines; the file's own lines stay.
        appLogger().warning(QStringLiteral("Library media details could not be read"), exceptionText(error));
    }
    // A late answer is dropped. If A is being read when B is shown, A's facts find B in m_item and
    // stop here; the busy bar is left alone because it now stands for B's read.
    if (!self || !self->m_item || self->m_item->id != probed.id)
        co_return;
    // Hidden before the facts are looked at, so that a failed read also ends the busy bar.
    self->m_probing->hide();
    if (!facts)
        co_return;
    // The id is stored with the facts, since showItem keeps them only while it matches.
    self->m_factsId = probed.id;
    self->m_metadata = facts;
    // Takes m_item and not the copy that was probed, as the item may have been renewed under the
    // same id during the read.
    self->showDetails(*self->m_item);
    self->showBadges();
}

void LibraryInspectorPane::showBadges()
{
    // Two reads of one item can both finish, when it is shown again before the first is done;
    // clearing first keeps the badges from appearing twice.
    qDeleteAll(m_badges->findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    if (!m_metadata || m_metadata->probeError)
        return;
    for (const QString& text : libraryPreviewBadges(*m_metadata)) {
        auto* badge = new QLabel(inspectorBreakableValue(leftToRightRun(text)), m_badges);
        badge->setObjectName(QStringLiteral("library_inspector_badge"));
        badge->setTextFormat(Qt::PlainText);
        badge->setStyleSheet(QStringLiteral("color: white; background: rgba(0, 0, 0, 170); border-radius: 4px; padding: 2px 6px;"));
        // A label added to a parent that is already visible stays hidden until shown, and place
        // skips hidden badges.
        badge->show();
    }
    // When the labels were added they were still hidden and counted for no height, so the layout
    // is told again now that they can be measured.
    m_badges->updateGeometry();
}

} // namespace tarvo
