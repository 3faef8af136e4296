/*
 * Implements the two buttons of the detail pane that draw their content with child widgets instead
 * of button text. The still keeps its picture and veil at its own size, and the quality card lays
 * out a title, an optional detail line and a mark or a ring. Neither handles its own click: the
 * panel that creates them connects to the signal and decides what happens.
 */
#include "features/youtube_search/presentation/video_detail_widgets.h"

#include "core/theme/color_scheme.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/turning_ring.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tarvo {

// The layers are not managed by a layout, so they are sized here by hand. Either can be null, as
// when the still is resized before its layers are set, and is then skipped.
void VideoDetailStill::resizeEvent(QResizeEvent* event)
{
    QPushButton::resizeEvent(event);
    if (m_picture)
        m_picture->setFixedSize(size());
    if (m_veil)
        m_veil->setGeometry(rect());
}

// Everything is decided at construction, so a card that becomes recommended or starts preparing
// has to be built anew.
VideoDetailQualityCard::VideoDetailQualityCard(const QString& title, const QString& detail, bool recommended, bool preparing,
                                               const AppColorScheme& scheme, QWidget* parent)
    : QPushButton(parent)
{
    setObjectName(QStringLiteral("video-detail-quality"));
    setCursor(Qt::PointingHandCursor);
    // Asks for a repaint when the pointer enters or leaves, which the hover colour in the style
    // sheet below depends on.
    setAttribute(Qt::WA_Hover);
    setProperty("recommended", recommended);
    setMinimumHeight(48);
    // The visible texts are child labels and the button's own text is empty, so the name is put
    // together here: "1080p • MP4" and "H.264 • 30 FPS" are joined with a comma.
    setAccessibleName(detail.isEmpty() ? title : title + QStringLiteral(", ") + detail);
    const QString accent = QColor::fromRgb(scheme.primary).name();
    // The left edge has to come after the general border, which would otherwise overwrite it. A
    // recommended card gets 3 pixels in the accent colour there; any other gets 1 pixel in the
    // outline colour and so looks evenly framed.
    setStyleSheet(QStringLiteral("QPushButton#video-detail-quality { text-align: left; background: %1; border: 1px solid %2;"
                                 " border-left: %3px solid %4; border-radius: 8px; }"
                                 "QPushButton#video-detail-quality:hover { background: %5; }")
                      .arg(QColor::fromRgb(scheme.surfaceContainerLow).name(), QColor::fromRgb(scheme.outlineVariant).name())
                      .arg(recommended ? 3 : 1)
                      .arg(recommended ? accent : QColor::fromRgb(scheme.outlineVariant).name(),
                           QColor::fromRgb(scheme.surfaceContainerHigh).name()));
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(12, 6, 12, 6);
    line->setSpacing(8);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto* name = new QLabel(title, this);
    name->setObjectName(QStringLiteral("video-detail-quality-title"));
    // Shown as plain text, so characters that look like markup in a format's label are not
    // interpreted.
    name->setTextFormat(Qt::PlainText);
    // The labels lie on top of the button and pass the mouse through, so a press on the text still
    // clicks the card.
    name->setAttribute(Qt::WA_TransparentForMouseEvents);
    name->setStyleSheet(QStringLiteral("background: transparent; border: none; font-weight: %1; color: %2;")
                            .arg(recommended ? 700 : 500)
                            .arg(QColor::fromRgb(scheme.onSurface).name()));
    texts->addWidget(name);
    if (!detail.isEmpty()) {
        auto* facts = new QLabel(detail, this);
        facts->setObjectName(QStringLiteral("video-detail-quality-detail"));
        facts->setTextFormat(Qt::PlainText);
        facts->setAttribute(Qt::WA_TransparentForMouseEvents);
        facts->setStyleSheet(QStringLiteral("background: transparent; border: none; font-size: 11px; color: %1;")
                                 .arg(QColor::fromRgb(scheme.onSurfaceVariant).name()));
        texts->addWidget(facts);
    }
    line->addLayout(texts, 1);
    // The ring takes the place of the download mark. The card itself is not disabled; the panel's
    // click handler ignores presses while a download is being prepared.
    if (preparing) {
        auto* ring = new TurningRing(2, 2, this);
        ring->setObjectName(QStringLiteral("video-detail-quality-preparing"));
        ring->setFixedSize(16, 16);
        line->addWidget(ring, 0, Qt::AlignVCenter);
    } else {
        auto* mark = new QLabel(this);
        mark->setObjectName(QStringLiteral("video-detail-quality-mark"));
        mark->setAttribute(Qt::WA_TransparentForMouseEvents);
        mark->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
        const QColor ink = recommended ? QColor::fromRgb(scheme.primary) : QColor::fromRgb(scheme.onSurfaceVariant);
        mark->setPixmap(AppIcon::icon(recommended ? QStringLiteral("download_for_offline") : QStringLiteral("file_download"), ink, 20)
                            .pixmap(20, 20));
        line->addWidget(mark, 0, Qt::AlignVCenter);
    }
}

} // namespace tarvo
