#include "features/youtube_channel/presentation/following_workspace/following_rows.h"

#include "core/desktop/clipboard_service.h"
#include "core/l10n/localization.h"
#include "core/theme/color_scheme.h"
#include "core/utils/formatters.h"
#include "core/widgets/app_cached_image.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/turning_ring.h"
#include "features/youtube_channel/domain/entities/followed_source_identity.h"
#include "features/youtube_channel/presentation/following_workspace/following_look.h"
#include "features/youtube_channel/presentation/following_workspace/following_rules.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace tarvo {

QWidget* makeFollowingSourceRow(const FollowingSourceRow& content, const AppColorScheme& scheme, const FollowingSourceRowActions& actions)
{
    const SubscribedChannel& source = content.source;
    const qint64 unread = content.unread;
    auto* row = new QPushButton;
    row->setObjectName(QStringLiteral("following_channel_%1").arg(source.id));
    row->setFlat(true);
    row->setCursor(Qt::PointingHandCursor);
    const bool isSelected = content.selected;
    row->setStyleSheet(isSelected ? QStringLiteral("QPushButton#%1 { background: %2; border-radius: 10px; text-align: left; }")
                                        .arg(row->objectName(), followingColour(scheme.primaryContainer))
                                  : QStringLiteral("QPushButton#%1 { text-align: left; }").arg(row->objectName()));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(12, 8, 8, 8);
    auto* avatar = new AppCachedImage({.address = source.thumbnail.value_or(QString()),
                                       .width = 52,
                                       .height = 52,
                                       .fit = ImageFit::cover,
                                       .background = QColor::fromRgb(scheme.surfaceContainerHigh),
                                       .radius = 26},
                                      followingPictureMark(QStringLiteral("person"), 28, QColor::fromRgb(scheme.onSurfaceVariant),
                                                           QColor::fromRgb(scheme.surfaceContainerHigh), 26),
                                      row);
    avatar->setFixedSize(52, 52);
    avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    line->addWidget(avatar);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* name = new ElidedLabel(source.channelName, 1, row);
    name->setObjectName(QStringLiteral("following-source-name"));
    name->setStyleSheet(QStringLiteral("font-weight: 600;"));
    texts->addWidget(name);
    if (source.channelHandle) {
        QString mark;
        switch (source.sourcePlatform()) {
        case FollowedSourcePlatform::youtube: mark = QStringLiteral("play_circle_outline"); break;
        case FollowedSourcePlatform::tiktok: mark = QStringLiteral("music_note"); break;
        case FollowedSourcePlatform::instagram: mark = QStringLiteral("photo_camera"); break;
        }
        auto* handleLine = new QHBoxLayout;
        handleLine->setSpacing(4);
        auto* platform = new QLabel(row);
        platform->setObjectName(QStringLiteral("following-source-platform"));
        platform->setPixmap(AppIcon::icon(mark, QColor::fromRgb(scheme.onSurfaceVariant), 14).pixmap(14, 14));
        platform->setFixedSize(14, 14);
        handleLine->addWidget(platform);
        auto* handle = new ElidedLabel(source.displayHandle(), 1, row);
        handle->setObjectName(QStringLiteral("following-source-handle"));
        handle->setStyleSheet(QStringLiteral("color: %1;").arg(followingColour(scheme.onSurfaceVariant)));
        handleLine->addWidget(handle, 1);
        texts->addLayout(handleLine);
    }
    auto* status = new QLabel(content.status, row);
    status->setObjectName(QStringLiteral("following-source-status"));
    status->setTextFormat(Qt::PlainText);
    QRgb colour = scheme.primary;
    if (source.lastCheckErrorCode == subscriptionCheckCode::boundedCursorMiss) {
        colour = scheme.error;
        status->setToolTip(l10n(QStringLiteral("followingWorkspace.incompleteCheckTooltip")));
    } else if (source.isPaused || source.consecutiveFailureCount == 1)
        colour = scheme.tertiary;
    else if (source.consecutiveFailureCount >= 2 || source.lastCheckErrorCode || FollowingRules::hasInvalidAutoDownloadConfiguration(source))
        colour = scheme.error;
    else if (unread == 0)
        colour = scheme.onSurfaceVariant;
    status->setStyleSheet(QStringLiteral("color: %1;").arg(followingColour(colour)));
    texts->addWidget(status);
    line->addLayout(texts, 1);
    auto* menu = new QToolButton(row);
    menu->setObjectName(QStringLiteral("following-source-actions"));
    menu->setIcon(followingIcon(menu, QStringLiteral("more_vert"), 20));
    menu->setToolTip(l10n(QStringLiteral("followingWorkspace.actions")));
    QObject::connect(menu, &QToolButton::clicked, menu, [openMenu = actions.openMenu, source, menu] { openMenu(source, menu); });
    line->addWidget(menu);
    const qint64 id = source.id;
    QObject::connect(row, &QPushButton::clicked, row, [select = actions.select, id] { select(id); });
    return row;
}

QWidget* makeFollowingFeedRow(const SubscriptionDiscoveredItem& item, bool ticked, const AppColorScheme& scheme,
                              const FollowingFeedRowActions& actions)
{
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("following_item_%1").arg(item.id));
    // One-pixel dividers between the rows.
    row->setAttribute(Qt::WA_StyledBackground);
    row->setStyleSheet(QStringLiteral("#%1 { border-bottom: 1px solid %2; }")
                           .arg(row->objectName(), followingColour(scheme.outlineVariant)));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(12, 8, 8, 8);
    auto* tick = new QCheckBox(row);
    tick->setObjectName(QStringLiteral("following-item-tick"));
    tick->setChecked(ticked);
    const qint64 id = item.id;
    QObject::connect(tick, &QCheckBox::toggled, tick, [setTicked = actions.setTicked, id](bool on) { setTicked(id, on); });
    line->addWidget(tick);
    auto* dot = new QLabel(item.readState == SubscriptionReadState::unread ? QStringLiteral("●") : QString(), row);
    dot->setObjectName(QStringLiteral("following-item-unread"));
    dot->setFixedWidth(12);
    dot->setStyleSheet(QStringLiteral("color: %1; font-size: 9px;").arg(followingColour(scheme.primary)));
    line->addWidget(dot);
    auto* thumbnail = new AppCachedImage({.address = item.thumbnailUrl.value_or(QString()),
                                          .width = 142,
                                          .height = 80,
                                          .fit = ImageFit::cover,
                                          .background = QColor::fromRgb(scheme.surfaceContainerHigh),
                                          .radius = 6},
                                         followingPictureMark(QStringLiteral("smart_display"), 32, QColor::fromRgb(scheme.onSurfaceVariant),
                                                              QColor::fromRgb(scheme.surfaceContainerHigh), 6),
                                         row);
    thumbnail->setFixedSize(142, 80);
    line->addWidget(thumbnail);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = new ElidedLabel(item.title, 2, row);
    title->setObjectName(QStringLiteral("following-item-title"));
    title->setStyleSheet(QStringLiteral("font-weight: 600;"));
    texts->addWidget(title);
    QString subtitle = item.channelName;
    if (item.publishedAt)
        subtitle += QStringLiteral("  •  ") + Formatters::formatDate(FollowingRules::publishedDateForDisplay(*item.publishedAt));
    auto* sub = new ElidedLabel(subtitle, 1, row);
    sub->setStyleSheet(QStringLiteral("color: %1;").arg(followingColour(scheme.onSurfaceVariant)));
    texts->addWidget(sub);
    if (item.admissionState != SubscriptionAdmissionState::notRequested) {
        auto* admission = new QLabel(FollowingRules::admissionLabel(item), row);
        admission->setObjectName(QStringLiteral("following-item-admission"));
        admission->setTextFormat(Qt::PlainText);
        admission->setStyleSheet(QStringLiteral("color: %1;").arg(followingColour(
            item.admissionState == SubscriptionAdmissionState::failed ? scheme.error : scheme.onSurfaceVariant)));
        texts->addWidget(admission);
    }
    texts->addStretch();
    line->addLayout(texts, 1);
    auto* download = new QToolButton(row);
    download->setObjectName(QStringLiteral("following-item-download"));
    download->setToolTip(l10n(QStringLiteral("common.download")));
    if (item.admissionState == SubscriptionAdmissionState::admitting)
        followingButtonRing(download, 16)->show();
    else
        download->setIcon(followingIcon(download, item.admissionState == SubscriptionAdmissionState::admitted
                                                      ? QStringLiteral("download_done")
                                                      : QStringLiteral("download"),
                                        20));
    download->setEnabled(item.admissionState != SubscriptionAdmissionState::admitting
                         && item.admissionState != SubscriptionAdmissionState::admitted);
    QObject::connect(download, &QToolButton::clicked, download, [admit = actions.admit, item] { admit(item); });
    line->addWidget(download);
    auto* more = new QToolButton(row);
    more->setObjectName(QStringLiteral("following-item-more"));
    more->setIcon(followingIcon(more, QStringLiteral("more_vert"), 20));
    more->setToolTip(l10n(QStringLiteral("followingWorkspace.moreActions")));
    more->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(more);
    const QString url = item.sourceUrl;
    menu->addAction(l10n(QStringLiteral("followingWorkspace.copyLink")), menu, [url] { ClipboardService::setText(url); });
    more->setMenu(menu);
    line->addWidget(more);
    return row;
}

// The row under the uploads that loads older ones; while they load, a ring before its words.
QWidget* makeFollowingOlderRow(bool loading, const std::function<void()>& loadOlder)
{
    auto* older = new QPushButton(loading ? l10n(QStringLiteral("common.loading")) : l10n(QStringLiteral("followingWorkspace.loadOlder")));
    older->setObjectName(QStringLiteral("following-load-older"));
    older->setFlat(true);
    if (!loading) {
        older->setIcon(followingIcon(older, QStringLiteral("expand_more"), 18));
    } else {
        // The ring stands before the text, where the icon stood.
        auto* ring = new TurningRing(2, 2, older);
        ring->setFixedSize(16, 16);
        ring->setAttribute(Qt::WA_TransparentForMouseEvents);
        const int textWidth = older->fontMetrics().horizontalAdvance(older->text());
        auto* holder = new QHBoxLayout(older);
        holder->addStretch(1);
        holder->addWidget(ring);
        holder->addSpacing(textWidth + 4);
        holder->addStretch(1);
    }
    older->setEnabled(!loading);
    older->setMinimumHeight(56);
    QObject::connect(older, &QPushButton::clicked, older, [loadOlder] { loadOlder(); });
    return older;
}

} // namespace tarvo
