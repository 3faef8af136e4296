/*
 * Builds the picture, message and optional browser button that stand in for an empty list, and
 * fits them to the height available. The constructor creates the widgets once; after that
 * applyForm alone switches between a roomy and a compact form. Resizing calls it only when the
 * stored form no longer matches the height, while a palette change needs just the icons drawn
 * again. The button stays hidden until a callback is given.
 */
#include "features/home/presentation/list/downloads_list_empty_state.h"

#include "core/l10n/localization.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/elided_label.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tarvo {

DownloadEmptyStateView::DownloadEmptyStateView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("downloads-empty-state"));
    m_icon = new QLabel(this);
    m_icon->setObjectName(QStringLiteral("downloads-empty-icon"));
    m_icon->setAlignment(Qt::AlignCenter);
    m_title = wrappedBodyLabel(l10n(QStringLiteral("downloads.emptyTitle")), this);
    m_title->setObjectName(QStringLiteral("downloads-empty-title"));
    m_title->setAlignment(Qt::AlignCenter);
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    m_subtitle = new ElidedLabel(l10n(QStringLiteral("downloads.emptySubtitle")), 3, this);
    m_subtitle->setObjectName(QStringLiteral("downloads-empty-subtitle"));
    m_subtitle->setAlignment(Qt::AlignCenter);
    m_browser = new QPushButton(l10n(QStringLiteral("downloads.emptyOpenBrowserAction")), this);
    m_browser->setObjectName(QStringLiteral("downloads-empty-open-browser"));
    m_browser->setProperty("variant", QStringLiteral("outlined"));
    m_browser->hide();
    // Connected once and reading the member at click time, so a later setOpenBrowser takes effect
    // without reconnecting.
    connect(m_browser, &QPushButton::clicked, this, [this] {
        if (m_openBrowser)
            m_openBrowser();
    });
    // The block keeps its own width: a wrapped label asks for little when centred, and its
    // height is measured at the width it is given so that no line is cut.
    m_block = new QWidget(this);
    auto* block = new QVBoxLayout(m_block);
    block->setContentsMargins(0, 0, 0, 0);
    block->setSpacing(8);
    m_icon->setParent(m_block);
    m_title->setParent(m_block);
    m_subtitle->setParent(m_block);
    m_browser->setParent(m_block);
    block->addWidget(m_icon);
    block->addWidget(m_title);
    block->addWidget(m_subtitle);
    block->addSpacing(4);
    block->addWidget(m_browser, 0, Qt::AlignHCenter);
    auto* row = new QHBoxLayout();
    row->addStretch(1);
    // The large factor gives the block nearly all the width until its maximum stops it; the side
    // stretches then share the rest. In a 1020 wide row a 520 block leaves 250 on each side.
    row->addWidget(m_block, 100);
    row->addStretch(1);
    m_column = new QVBoxLayout(this);
    m_column->addStretch(26);
    m_column->addLayout(row);
    m_column->addStretch(74);
    // Must come last: it uses the block, the labels, the button and the column's stretches.
    applyForm();
}

void DownloadEmptyStateView::setOpenBrowser(std::function<void()> open)
{
    m_openBrowser = std::move(open);
    // Tests the member, since the parameter has been moved from; an empty function hides the
    // button again.
    m_browser->setVisible(bool(m_openBrowser));
}

void DownloadEmptyStateView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if ((height() < 320) != m_compact)
        applyForm();
}

void DownloadEmptyStateView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        paintIcon();
}

void DownloadEmptyStateView::applyForm()
{
    // A height of zero counts as roomy; 319 is compact and 320 is not.
    m_compact = height() > 0 && height() < 320;
    m_block->setMaximumWidth(m_compact ? 440 : 520);
    m_subtitle->setMaxLines(m_compact ? 2 : 3);
    // Compact: centred; otherwise a little above the middle.
    m_column->setStretch(0, m_compact ? 1 : 26);
    // Items 0 and 2 are the stretches around the row. With 200 spare pixels the roomy form puts 52
    // above and 148 below, the compact one 100 each.
    m_column->setStretch(2, m_compact ? 1 : 74);
    paintIcon();
}

void DownloadEmptyStateView::paintIcon()
{
    const int size = m_compact ? 40 : 56;
    // The colour is baked into the pixmap, so it follows the theme only by being drawn again.
    QColor tint = palette().color(QPalette::WindowText);
    tint.setAlphaF(0.6);
    m_icon->setPixmap(AppIcon::icon(QStringLiteral("download_for_offline"), tint, size).pixmap(size, size));
    m_browser->setIcon(AppIcon::icon(QStringLiteral("public"), m_browser->palette().color(QPalette::ButtonText), 18));
}

} // namespace tarvo
