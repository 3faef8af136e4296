#include "features/youtube_search/presentation/youtube_search_result_item.h"

#include "core/config/brand_config.h"
#include "core/l10n/localization.h"
#include "core/theme/color_scheme.h"
#include "core/widgets/app_cached_image.h"
#include "features/youtube_search/presentation/download_action_guard.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace tarvo {

YouTubeSearchResultItem::YouTubeSearchResultItem(YouTubeSearchResult result, std::function<void(QString url)> onDownload,
                                                 std::shared_ptr<Clock> clock, QWidget* parent)
    : QFrame(parent), m_result(std::move(result)), m_onDownload(std::move(onDownload))
{
    const bool dark = parent && parent->palette().color(QPalette::Window).lightness() < 128;
    const AppColorScheme& scheme =
        dark ? AppColorScheme::dark(BrandConfig::current().brand()) : AppColorScheme::light(BrandConfig::current().brand());
    setObjectName(QStringLiteral("youtube-result"));
    setFixedHeight(92);
    setAccessibleName(m_result.title);
    m_background = QColor::fromRgb(scheme.surfaceContainerLow).name();
    m_accent = QColor::fromRgb(scheme.primary).name();
    setSelected(false);
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(6, 6, 10, 6);
    const double width = m_result.isChannel() ? 80 : 142;
    auto* thumbnail = new AppCachedImage({.address = m_result.highQualityThumbnail().value_or(m_result.thumbnail.value_or(QString())),
                                          .width = width,
                                          .height = 80,
                                          .fit = ImageFit::cover,
                                          .background = QColor::fromRgb(scheme.surfaceContainerHigh),
                                          .radius = m_result.isChannel() ? 40 : 6},
                                         nullptr, this);
    thumbnail->setFixedSize(int(width), 80);
    line->addWidget(thumbnail);
    auto* texts = new QVBoxLayout;
    auto* title = new QLabel(m_result.title, this);
    title->setObjectName(QStringLiteral("youtube-result-title"));
    title->setTextFormat(Qt::PlainText);
    title->setStyleSheet(QStringLiteral("font-weight: 600;"));
    texts->addWidget(title);
    auto* meta = new QLabel(metaLine(m_result), this);
    meta->setTextFormat(Qt::PlainText);
    meta->setStyleSheet(QStringLiteral("color: %1;").arg(QColor::fromRgb(scheme.onSurfaceVariant).name()));
    texts->addWidget(meta);
    texts->addStretch();
    line->addLayout(texts, 1);
    if (m_result.isChannel())
        return;
    m_guard = new DownloadActionGuard(std::move(clock), DownloadActionGuard::kCooldown, this);
    m_download = new QPushButton(l10n(QStringLiteral("youtubeSearch.download")), this);
    m_download->setObjectName(QStringLiteral("youtube-result-download"));
    m_download->setAccessibleName(m_download->text() + QStringLiteral(" ") + m_result.title);
    m_download->setEnabled(bool(m_onDownload));
    connect(m_download, &QPushButton::clicked, this, [this] {
        QPointer<QPushButton> button(m_download);
        m_guard->tryRun([this] { m_onDownload(m_result.url); },
                        [button](bool busy) {
                            if (button)
                                button->setText(busy ? l10n(QStringLiteral("youtubeSearch.preparing"))
                                                     : l10n(QStringLiteral("youtubeSearch.download")));
                        });
    });
    line->addWidget(m_download);
}

void YouTubeSearchResultItem::setSelected(bool selected)
{
    setProperty("selected", selected);
    setStyleSheet(QStringLiteral("#youtube-result { background: %1; border-radius: 8px; border-left: 3px solid %2; }")
                      .arg(m_background, selected ? m_accent : QStringLiteral("transparent")));
}

void YouTubeSearchResultItem::mouseReleaseEvent(QMouseEvent* event)
{
    QFrame::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT tapped();
}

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
