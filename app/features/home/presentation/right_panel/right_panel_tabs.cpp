#include "features/home/presentation/right_panel/right_panel_tabs.h"

#include "core/l10n/localization.h"
#include "core/widgets/app_icon.h"

#include <QLabel>
#include <QListWidget>
#include <QPalette>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tarvo {

namespace {


QWidget* emptyPage(const QString& icon, const QString& text, QWidget* parent)
{
    auto* page = new QWidget(parent);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(24, 24, 24, 24);
    column->addStretch(1);
    const QColor muted = page->palette().color(QPalette::PlaceholderText);
    auto* glyph = new QLabel(page);
    glyph->setPixmap(AppIcon::icon(icon, muted, 32).pixmap(32, 32));
    glyph->setAlignment(Qt::AlignCenter);
    column->addWidget(glyph);
    column->addSpacing(8);
    auto* label = new QLabel(text, page);
    label->setObjectName(QStringLiteral("right_panel_tab_empty"));
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    column->addWidget(label);
    column->addStretch(1);
    return page;
}

} // namespace

int rightPanelTabViewportHeight(int itemCount, double width, double viewportHeight)
{
    const double room = viewportHeight - width * 9.0 / 16.0 - 260.0;
    const double cap = itemCount * 66.0 + 48.0;
    const double h = std::isnan(room) ? cap : std::min(room, cap);
    return static_cast<int>(std::clamp(h, 240.0, 720.0));
}

QString rightPanelFormatTimestamp(double seconds)
{
    const qint64 s = std::llround(seconds);
    const qint64 h = s / 3600;
    const qint64 m = (s % 3600) / 60;
    const qint64 x = s % 60;
    if (h == 0)
        return QStringLiteral("%1:%2").arg(m).arg(x, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2:%3").arg(h).arg(m, 2, 10, QLatin1Char('0')).arg(x, 2, 10, QLatin1Char('0'));
}

std::optional<int> rightPanelCurrentChapter(const QList<ChapterInfo>& chapters, qint64 positionMs)
{
    const double position = positionMs / 1000.0;
    std::optional<int> current;
    for (int i = 0; i < chapters.size(); ++i)
        if (chapters[i].startTime <= position)
            current = i;
    return current;
}

QString rightPanelQueueMeta(const DownloadEntity& item)
{
    QStringList parts;
    const QString uploader = item.uploader.value_or(QString()).trimmed();
    if (!uploader.isEmpty())
        parts << uploader;
    const QString quality = item.qualityLabel.value_or(QString()).trimmed();
    if (!quality.isEmpty())
        parts << quality;
    const QString extension = item.fileExtension();
    const QString bare = (extension.startsWith(QLatin1Char('.')) ? extension.mid(1) : extension).toUpper();
    if (!bare.isEmpty())
        parts << bare;
    if (parts.isEmpty())
        return Localization::instance().tr(displayLabelKey(item.status));
    return parts.join(QStringLiteral(" · "));
}

RightPanelTabs::RightPanelTabs(const DownloadEntity& download, int queueCount, int viewportHeight, QWidget* parent)
    : QWidget(parent), m_download(download), m_queueCount(queueCount), m_viewportHeight(viewportHeight)
{
    setObjectName(QStringLiteral("right_panel_tabs"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    m_bar = new QTabBar(this);
    m_bar->setObjectName(QStringLiteral("right_panel_tab_bar"));
    m_bar->setExpanding(true);
    // The labels are plain text: an ampersand is not a shortcut mark.
    for (const char* key : {"rightPanel.tabs.playlist", "rightPanel.tabs.subsAudio", "rightPanel.tabs.chapters"})
        m_bar->addTab(l10n(QString::fromLatin1(key)).replace(QLatin1Char('&'), QStringLiteral("&&")));
    column->addWidget(m_bar);
    m_pages = new QStackedWidget(this);
    column->addWidget(m_pages);
    fillPages();
    m_bar->setCurrentIndex(pickDefaultTab(download, queueCount));
    m_pages->setCurrentIndex(m_bar->currentIndex());
    connect(m_bar, &QTabBar::currentChanged, m_pages, &QStackedWidget::setCurrentIndex);
    applyHeight();
}

int RightPanelTabs::pickDefaultTab(const DownloadEntity& download, int queueCount)
{
    if (download.hasChapters())
        return chapters;
    if (queueCount > 1)
        return playlist;
    return subsAudio;
}

void RightPanelTabs::setInputs(const DownloadEntity& download, int queueCount, int viewportHeight)
{
    const bool chaptersChanged = download.chaptersJson != m_download.chaptersJson;
    m_download = download;
    m_queueCount = queueCount;
    m_viewportHeight = viewportHeight;
    if (chaptersChanged) {
        const int tab = m_bar->currentIndex();
        fillPages();
        m_pages->setCurrentIndex(tab);
    }
    applyHeight();
}

int RightPanelTabs::currentTab() const { return m_bar->currentIndex(); }

int RightPanelTabs::pageHeight() const { return m_pages->minimumHeight(); }

void RightPanelTabs::applyHeight()
{
    const int width = this->width() > 0 ? this->width() : 320;
    m_pages->setFixedHeight(rightPanelTabViewportHeight(m_queueCount, width, m_viewportHeight));
}

void RightPanelTabs::fillPages()
{
    while (m_pages->count() > 0) {
        QWidget* page = m_pages->widget(0);
        m_pages->removeWidget(page);
        delete page;
    }
    // No play queue until a player exists.
    m_pages->addWidget(emptyPage(QStringLiteral("queue_music"), l10n(QStringLiteral("rightPanel.playlistTab.empty")), m_pages));
    m_pages->addWidget(
        emptyPage(QStringLiteral("subtitles_off"), l10n(QStringLiteral("rightPanel.subsAudioTab.notReady")), m_pages));
    const QList<ChapterInfo> list = m_download.chapters();
    if (list.isEmpty()) {
        m_pages->addWidget(emptyPage(QStringLiteral("bookmark"), l10n(QStringLiteral("rightPanel.chaptersTab.empty")), m_pages));
        return;
    }
    auto* rows = new QListWidget(m_pages);
    rows->setObjectName(QStringLiteral("right_panel_chapters"));
    const std::optional<int> current = rightPanelCurrentChapter(list, 0);
    for (int i = 0; i < list.size(); ++i) {
        auto* row = new QListWidgetItem(rightPanelFormatTimestamp(list[i].startTime) + QStringLiteral("  ") + list[i].title, rows);
        if (current == i) {
            QFont bold = row->font();
            bold.setWeight(QFont::DemiBold);
            row->setFont(bold);
        }
    }
    m_pages->addWidget(rows);
}

} // namespace tarvo
