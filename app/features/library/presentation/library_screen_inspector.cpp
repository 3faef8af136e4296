// The library screen's inspector of one item: inline beside the contents, or borrowed by the
// compact one where it does not fit.
#include "features/library/presentation/library_screen.h"

#include "core/l10n/bidi_text.h"
#include "core/utils/file_utils.h"
#include "features/library/presentation/library_annotations_panel.h"
#include "features/library/presentation/library_compact_inspector.h"
#include "features/library/presentation/library_screen_shared.h"

#include <QLabel>
#include <QPushButton>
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
    return kind;
}

} // namespace

QWidget* LibraryScreen::buildInspector()
{
    auto* pane = new QWidget(m_mainRow);
    pane->setObjectName(QStringLiteral("library_inline_inspector"));
    auto* column = new QVBoxLayout(pane);
    column->setContentsMargins(12, 8, 12, 8);
    column->setSpacing(8);
    auto* head = new QHBoxLayout();
    m_inspectorTitle = new QLabel(pane);
    m_inspectorTitle->setObjectName(QStringLiteral("library_inspector_title"));
    m_inspectorTitle->setWordWrap(true);
    m_inspectorTitle->setTextFormat(Qt::PlainText);
    m_inspectorTitle->setStyleSheet(QStringLiteral("font-weight: 600; font-size: 15px;"));
    head->addWidget(m_inspectorTitle, 1);
    m_inspectorClose = libraryIconButton(pane, QStringLiteral("library_inspector_close"), QStyle::SP_TitleBarCloseButton);
    connect(m_inspectorClose, &QToolButton::clicked, this, [this] { closeInspector(); });
    head->addWidget(m_inspectorClose);
    column->addLayout(head);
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
                if (relinked && m_compactInspector->isOpen())
                    m_compactInspector->close();
            });
    });
    connect(m_inspectorPlaylistButton, &QPushButton::clicked, this, [this] {
        if (m_inspectedItemId)
            QCoro::connect(addItemsToPlaylist({*m_inspectedItemId}), this, [] {});
    });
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

void LibraryScreen::refreshInspector()
{
    const std::optional<LibraryMediaItem> item = m_inspectedItemId ? itemById(*m_inspectedItemId) : std::nullopt;
    // Each item gets a panel of its own: nothing typed for one carries over to the next.
    if (m_annotations && (!item || m_annotations->objectName() != QStringLiteral("library_annotations_") + item->id)) {
        delete m_annotations;
        m_annotations = nullptr;
    }
    if (item && !m_annotations) {
        m_annotations = new LibraryAnnotationsPanel(
            m_services.repository, m_services.clock, item->id,
            [this](QWidget* parent) {
                return m_services.prompts.askName(parent, lx(QStringLiteral("addTag")), QString());
            },
            m_inspector);
        m_annotationsSlot->addWidget(m_annotations);
    }
    if (!item) {
        m_inspectorTitle->clear();
        m_inspectorTitle->setAccessibleName(QString());
        m_inspectorFacts->clear();
        m_inspectorMedia->clear();
        return;
    }
    m_inspectorTitle->setText(leftToRightRun(item->displayTitle()));
    m_inspectorTitle->setAccessibleName(item->displayTitle());
    const QLocale locale;
    m_inspectorFacts->setText(lx(QStringLiteral("fileFacts"),
                                 {{QStringLiteral("name"), leftToRightRun(item->filename)},
                                  {QStringLiteral("size"), leftToRightRun(FileUtils::formatBytes(item->sizeBytes))},
                                  {QStringLiteral("modified"), locale.toString(item->updatedAt, QLocale::ShortFormat)},
                                  {QStringLiteral("folder"), leftToRightRun(item->path)}}) +
                              (item->isAvailable() ? QString() : QStringLiteral("\n") + lx(QStringLiteral("missing"))));
    m_inspectorMedia->setText(lx(QStringLiteral("readingMediaInfo")));
    if (!m_services.metadata)
        return;
    QCoro::Task<> reading = readInspectorFacts(*item);
    QCoro::connect(std::move(reading), this, [] {});
}

QCoro::Task<> LibraryScreen::readInspectorFacts(LibraryMediaItem probed)
{
    QPointer<LibraryScreen> self(this);
    QCoro::Task<LibraryMediaMetadata> task = self->m_services.metadata->read(probed);
    const LibraryMediaMetadata facts = co_await task;
    if (!self || self->m_inspectedItemId != probed.id)
        co_return;
    QStringList lines;
    if (facts.probeError) {
        lines << lx(QStringLiteral("mediaInfoUnavailable"));
    } else {
        // The kind in the language shown; every value one left-to-right run after its label.
        lines << mediaKindText(facts.mediaType);
        if (facts.container)
            lines << lx(QStringLiteral("container"), {{QStringLiteral("value"), leftToRightRun(*facts.container)}});
        if (const std::optional<QString> resolution = facts.resolution())
            lines << lx(QStringLiteral("resolution"), {{QStringLiteral("value"), leftToRightRun(*resolution)}});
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
    self->m_inspectorMedia->setText(lines.join(QLatin1Char('\n')));
}

void LibraryScreen::revealItemDetails(const QString& mediaId)
{
    if (!itemById(mediaId))
        return;
    selectItems({mediaId});
    m_inspectorOpen = m_layout.inspectorFits;
    applyLayout();
    if (!m_layout.inspectorFits)
        showCompactInspector(mediaId);
}

void LibraryScreen::showCompactInspector(const QString& mediaId)
{
    m_inspectedItemId = mediaId;
    refreshInspector();
    m_inspector->setMinimumWidth(0);
    m_inspector->setMaximumWidth(QWIDGETSIZE_MAX);
    m_compactInspector->open(m_inspector);
    applyLayout();
}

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
