#include "features/home/presentation/header/home_banners.h"

#include "core/config/brand_config.h"
#include "core/config/brand_look.h"
#include "core/l10n/l10n.h"
#include "core/storage/preferences_store.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "core/theme/desktop_appearance.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/elided_label.h"

#include <QDialog>
#include <QGridLayout>
#include <QLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace tarvo {

namespace {


AppColorScheme scheme() { return AppTheme::installed().scheme; }

QString versionOf(const UpdateCheckResponse& offer) { return offer.latestVersion.value_or(QString()); }

QToolButton* closeButton(QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QStringLiteral("banner-dismiss"));
    button->setFixedSize(32, 32);
    button->setIconSize(QSize(17, 17));
    button->setIcon(AppIcon::icon(QStringLiteral("close_rounded"), QColor::fromRgba(installedRole(&AppSemanticColors::textMuted)), 17));
    button->setToolTip(l10n(QStringLiteral("common.close")));
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

void setIcon(QLabel* label, const QString& name, QRgb color, int size)
{
    label->setPixmap(AppIcon::icon(name, QColor::fromRgba(color), size).pixmap(size, size));
}

QString statusIconName(UpdateStatus status)
{
    switch (status) {
    case UpdateStatus::idle: return QStringLiteral("system_update_rounded");
    case UpdateStatus::downloading: return QStringLiteral("downloading_rounded");
    case UpdateStatus::waitingToRetry: return QStringLiteral("schedule_rounded");
    case UpdateStatus::verifying: return QStringLiteral("verified_user_rounded");
    case UpdateStatus::readyToInstall: return QStringLiteral("check_circle_rounded");
    case UpdateStatus::installing: return QStringLiteral("install_desktop_rounded");
    case UpdateStatus::failed: return QStringLiteral("error_outline_rounded");
    }
    return QStringLiteral("system_update_rounded");
}

} // namespace

// ---- pure rules

std::optional<QUrl> announcementLink(const QString& content)
{
    static const QRegularExpression pattern(QStringLiteral("https://[^\\s<>\"'()]+"));
    static const QRegularExpression trailing(QStringLiteral("[.,;:!?]+$"));
    const QRegularExpressionMatch match = pattern.match(content);
    if (!match.hasMatch())
        return std::nullopt;
    QString text = match.captured(0);
    text.remove(trailing);
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    return url;
}

QString updateBannerTitleKey(UpdateStatus status, bool mandatory)
{
    switch (status) {
    case UpdateStatus::idle: return mandatory ? QStringLiteral("home.requiredUpdate") : QStringLiteral("home.updateAvailable");
    case UpdateStatus::downloading: return QStringLiteral("autoUpdate.downloading");
    case UpdateStatus::waitingToRetry: return QStringLiteral("autoUpdate.waitingToRetry");
    case UpdateStatus::verifying: return QStringLiteral("autoUpdate.verifying");
    case UpdateStatus::readyToInstall: return QStringLiteral("autoUpdate.restartRequired");
    case UpdateStatus::installing: return QStringLiteral("autoUpdate.installing");
    case UpdateStatus::failed: return QStringLiteral("autoUpdate.failed");
    }
    return QStringLiteral("home.updateAvailable");
}

std::optional<QString> updateBannerSubtitle(const UpdateState& state, const UpdateCheckResponse& offer,
                                            const QString& languageCode)
{
    switch (state.status) {
    case UpdateStatus::downloading:
        if (state.totalBytes <= 0)
            return std::nullopt;
        return QString::number(int(state.progress * 100)) + QStringLiteral("% — ") + formatBytes(state.receivedBytes) +
               QStringLiteral(" / ") + formatBytes(state.totalBytes);
    case UpdateStatus::failed: return l10n(QStringLiteral("home.updateCheckFailed"));
    case UpdateStatus::idle: return offer.localizedNotesFor(languageCode);
    default: return std::nullopt;
    }
}

// ---- update banner

UpdateBanner::UpdateBanner(std::shared_ptr<AppUpdateOfferHolder> offer, std::shared_ptr<AutoUpdateNotifier> updater,
                           HomeBannerServices services, QWidget* parent)
    : QFrame(parent), m_offer(std::move(offer)), m_updater(std::move(updater)), m_services(std::move(services))
{
    setObjectName(QStringLiteral("update-banner"));
    setAttribute(Qt::WA_StyledBackground);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* body = new QWidget(this);
    m_grid = new QGridLayout(body);
    m_grid->setContentsMargins(14, 10, 10, 10);
    m_grid->setHorizontalSpacing(12);
    m_grid->setVerticalSpacing(2);
    outer->addWidget(body);

    m_icon = new QLabel(body);
    m_icon->setFixedSize(34, 34);
    m_icon->setAlignment(Qt::AlignCenter);
    m_title = new ElidedLabel(QString(), 1, body);
    m_title->setTextFormat(Qt::PlainText);
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    m_subtitle = new ElidedLabel(QString(), 1, body);
    m_subtitle->setObjectName(QStringLiteral("update-banner-subtitle"));
    m_subtitle->setTextFormat(Qt::PlainText);
    m_subtitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_primary = new QPushButton(body);
    m_primary->setObjectName(QStringLiteral("update-banner-primary-action"));
    m_primary->setIconSize(QSize(18, 18));
    m_primary->setMinimumHeight(40);
    m_primary->setCursor(Qt::PointingHandCursor);
    connect(m_primary, &QPushButton::clicked, this, &UpdateBanner::onPrimary);
    m_dismiss = closeButton(body);
    connect(m_dismiss, &QToolButton::clicked, this, &UpdateBanner::dismiss);

    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("update-banner-progress"));
    m_progress->setFixedHeight(3);
    m_progress->setTextVisible(false);
    m_progress->setRange(0, 1000);
    outer->addWidget(m_progress);

    connect(m_offer.get(), &AppUpdateOfferHolder::offerChanged, this, &UpdateBanner::refresh);
    connect(m_updater.get(), &AutoUpdateNotifier::stateChanged, this, &UpdateBanner::refresh);
    arrange();
    refresh();
}

QLabel* UpdateBanner::titleLabel() const { return m_title; }
QLabel* UpdateBanner::subtitleLabel() const { return m_subtitle; }

void UpdateBanner::refresh()
{
    const std::optional<UpdateCheckResponse>& offer = m_offer->offer();
    if (!offer || !offer->updateAvailable) {
        hide();
        return;
    }
    const UpdateState& state = m_updater->state();
    const QString version = versionOf(*offer);
    const bool canDownloadInApp = !offer->downloadUrl.value_or(QString()).isEmpty();

    if (offer->latestVersion != m_trackedVersion) {
        m_trackedVersion = offer->latestVersion;
        const QVariantMap properties{{QStringLiteral("version"), version}, {QStringLiteral("is_mandatory"), offer->isMandatory}};
        QPointer<UpdateBanner> self(this);
        QTimer::singleShot(0, this, [self, properties] {
            if (self && self->m_services.track) {
                try {
                    self->m_services.track(QStringLiteral("update_banner_visible"), properties);
                } catch (...) {
                }
            }
        });
    }
    if (offer->isMandatory && state.status == UpdateStatus::idle && !m_autoDownloadStarted && canDownloadInApp) {
        m_autoDownloadStarted = true;
        // The state may have moved on by then (a retry pressed in the same turn starts its own).
        QTimer::singleShot(0, this, [this] {
            if (m_updater->state().status == UpdateStatus::idle)
                startDownload(QStringLiteral("mandatory_auto"));
        });
    }

    const bool failed = state.status == UpdateStatus::failed;
    const QRgb accent = installedRole(&AppSemanticColors::accent);
    const QRgb error = scheme().error;
    m_title->setFullText(l10n(updateBannerTitleKey(state.status, offer->isMandatory), {{QStringLiteral("version"), version}}));
    m_title->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::css(failed ? error : installedRole(&AppSemanticColors::textPrimary))));

    const std::optional<QString> subtitle = updateBannerSubtitle(state, *offer, currentLanguage());
    m_subtitle->setVisible(subtitle.has_value());
    if (subtitle)
        m_subtitle->setFullText(QString(*subtitle).replace(QLatin1Char('\n'), QLatin1Char(' ')));

    if (state.status == UpdateStatus::idle && !offer->isMandatory && currentBrandLook().home.updateBannerShowsLogo) {
        m_icon->setObjectName(QStringLiteral("update-banner-tarvo-icon"));
        m_icon->setPixmap(QPixmap(AppAssets::resource(AppAssets::logo()))
                              .scaled(34, 34, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        m_icon->setAccessibleName(BrandConfig::current().displayName());
    } else {
        m_icon->setObjectName(QStringLiteral("update-banner-status-icon"));
        setIcon(m_icon, statusIconName(state.status), failed ? error : accent, 24);
        m_icon->setAccessibleName(QString());
    }

    // The primary action for the status: none while the work runs on by itself.
    QString label, icon;
    switch (state.status) {
    case UpdateStatus::idle:
    case UpdateStatus::failed:
        if (canDownloadInApp) {
            label = l10n(state.status == UpdateStatus::idle ? QStringLiteral("update.updateNow") : QStringLiteral("update.retry"));
            icon = state.status == UpdateStatus::idle ? QStringLiteral("download_rounded") : QStringLiteral("refresh_rounded");
        } else {
            label = l10n(QStringLiteral("update.downloadUpdate"));
            icon = QStringLiteral("open_in_new_rounded");
        }
        break;
    case UpdateStatus::readyToInstall:
        label = l10n(QStringLiteral("update.restartToUpdate"));
        icon = QStringLiteral("restart_alt_rounded");
        break;
    default: break;
    }
    m_primary->setVisible(!label.isEmpty());
    if (!label.isEmpty()) {
        m_primary->setText(label);
        m_primary->setIcon(AppIcon::icon(icon, QColor::fromRgba(accent), 18));
        m_primary->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 10px;"
                                                " padding: 0 14px; font-weight: 600; }")
                                     .arg(AppColors::css(accent), AppColors::css(AppColors::withOpacity(accent, 0.15))));
    }
    m_dismiss->setVisible(state.status != UpdateStatus::installing && !offer->isMandatory);

    const bool working = state.status == UpdateStatus::downloading || state.status == UpdateStatus::verifying;
    m_progress->setVisible(working);
    if (state.status == UpdateStatus::verifying)
        m_progress->setRange(0, 0);
    else {
        m_progress->setRange(0, 1000);
        m_progress->setValue(int(qBound(0.0, state.progress, 1.0) * 1000));
    }
    m_progress->setStyleSheet(QStringLiteral("QProgressBar { background: %1; border: none; border-bottom-left-radius: 12px;"
                                             " border-bottom-right-radius: 12px; } QProgressBar::chunk { background: %2; }")
                                  .arg(AppColors::css(AppColors::withOpacity(accent, 0.25)), AppColors::css(accent)));

    setCursor(state.status == UpdateStatus::idle ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setStyleSheet(QStringLiteral("QFrame#update-banner { background: %1; border: 1px solid %2; border-radius: 12px; }")
                      .arg(AppColors::css(installedRole(&AppSemanticColors::surface2)), AppColors::css(installedRole(&AppSemanticColors::border))));
    m_title->setMaxLines(m_compact ? 2 : 1);
    show();
}

void UpdateBanner::arrange()
{
    while (m_grid->count() > 0)
        delete m_grid->takeAt(0);
    // The gaps are rows and columns of their own, so that each keeps its own size.
    m_grid->setHorizontalSpacing(0);
    m_grid->setVerticalSpacing(0);
    for (int i = 0; i < 7; ++i) {
        m_grid->setColumnMinimumWidth(i, 0);
        m_grid->setColumnStretch(i, 0);
        m_grid->setRowMinimumHeight(i, 0);
    }
    m_grid->setColumnMinimumWidth(1, 12);
    if (m_compact) {
        // Icon, title and close on the first row; the subtitle 4 under the title; the action 8
        // under that, at the end.
        m_grid->addWidget(m_icon, 0, 0, Qt::AlignTop);
        m_grid->addWidget(m_title, 0, 2);
        m_grid->setColumnMinimumWidth(3, 4);
        m_grid->addWidget(m_dismiss, 0, 4, Qt::AlignTop);
        m_grid->setRowMinimumHeight(1, 4);
        m_grid->addWidget(m_subtitle, 2, 2, 1, 3);
        m_grid->setRowMinimumHeight(3, 8);
        m_grid->addWidget(m_primary, 4, 2, 1, 3, Qt::AlignRight);
    } else {
        // One row: the icon, the title with its subtitle 2 below, the action after 12 and the close
        // after 4.
        m_grid->addWidget(m_icon, 0, 0, 3, 1, Qt::AlignVCenter);
        m_grid->addWidget(m_title, 0, 2, Qt::AlignBottom);
        m_grid->setRowMinimumHeight(1, 2);
        m_grid->addWidget(m_subtitle, 2, 2, Qt::AlignTop);
        m_grid->setColumnMinimumWidth(3, 12);
        m_grid->addWidget(m_primary, 0, 4, 3, 1, Qt::AlignVCenter);
        m_grid->setColumnMinimumWidth(5, 4);
        m_grid->addWidget(m_dismiss, 0, 6, 3, 1, Qt::AlignVCenter);
    }
    m_grid->setColumnStretch(2, 1);
}

void UpdateBanner::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    // The room that counts is the one inside the card's padding, where the content is laid out.
    const QMargins padding = m_grid->contentsMargins();
    const bool compact = width() - padding.left() - padding.right() < kCompactBelow;
    if (compact != m_compact) {
        m_compact = compact;
        arrange();
        m_title->setMaxLines(m_compact ? 2 : 1);
    }
}

void UpdateBanner::mouseReleaseEvent(QMouseEvent* event)
{
    QFrame::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return;
    if (m_updater->state().status == UpdateStatus::idle && m_services.showUpdateDialog)
        m_services.showUpdateDialog();
}

void UpdateBanner::startDownload(const QString& source)
{
    const std::optional<UpdateCheckResponse>& offer = m_offer->offer();
    if (!offer)
        return;
    const QString url = offer->downloadUrl.value_or(QString());
    if (url.isEmpty())
        return;
    m_updater->downloadUpdate(url, offer->checksum.value_or(QString()), versionOf(*offer), offer->fileSize, source);
}

void UpdateBanner::onPrimary()
{
    const std::optional<UpdateCheckResponse>& offer = m_offer->offer();
    if (!offer)
        return;
    const bool canDownloadInApp = !offer->downloadUrl.value_or(QString()).isEmpty();
    switch (m_updater->state().status) {
    case UpdateStatus::idle:
        if (canDownloadInApp)
            startDownload(QStringLiteral("banner_click"));
        else if (m_services.openExternal)
            m_services.openExternal(QUrl(BrandConfig::current().websiteOrigin()));
        break;
    case UpdateStatus::failed:
        if (canDownloadInApp) {
            m_updater->reset();
            m_autoDownloadStarted = false;
            startDownload(QStringLiteral("banner_click"));
        } else if (m_services.openExternal) {
            m_services.openExternal(QUrl(BrandConfig::current().websiteOrigin()));
        }
        break;
    case UpdateStatus::readyToInstall: {
        std::shared_ptr<AutoUpdateNotifier> updater = m_updater;
        QCoro::connect(updater->installAndRestart(), this, [updater] {});
        break;
    }
    default: break;
    }
}

void UpdateBanner::dismiss()
{
    const std::optional<UpdateCheckResponse>& offer = m_offer->offer();
    if (m_services.track) {
        try {
            m_services.track(QStringLiteral("update_banner_dismissed"),
                             {{QStringLiteral("version"), offer ? versionOf(*offer) : QString()}});
        } catch (...) {
        }
    }
    // Not stored: the next check that finds the offer publishes it again.
    m_offer->setOffer(std::nullopt);
}

// ---- announcement banner

AnnouncementBanner::AnnouncementBanner(std::shared_ptr<AnnouncementsHolder> announcements,
                                       std::shared_ptr<DismissedAnnouncementIds> dismissed,
                                       std::shared_ptr<PreferencesStore> preferences, HomeBannerServices services,
                                       QWidget* parent)
    : QFrame(parent), m_announcements(std::move(announcements)), m_dismissed(std::move(dismissed)),
      m_preferences(std::move(preferences)), m_services(std::move(services))
{
    setObjectName(QStringLiteral("announcement-banner"));
    setAttribute(Qt::WA_StyledBackground);
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 8, 8, 8);
    row->setSpacing(12);
    m_icon = new QLabel(this);
    m_icon->setFixedSize(24, 24);
    row->addWidget(m_icon, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout();
    column->setSpacing(2);
    m_title = new QLabel(this);
    m_title->setTextFormat(Qt::PlainText);
    QFont semibold = m_title->font();
    semibold.setWeight(QFont::DemiBold);
    m_title->setFont(semibold);
    m_title->setObjectName(QStringLiteral("announcement-banner-title"));
    m_content = new ElidedLabel(QString(), 2, this);
    m_content->setTextFormat(Qt::PlainText);
    m_content->setObjectName(QStringLiteral("announcement-banner-content"));
    column->addWidget(m_title);
    column->addWidget(m_content);
    row->addLayout(column, 1);
    m_link = new QPushButton(l10n(QStringLiteral("home.openFile")), this);
    m_link->setObjectName(QStringLiteral("announcement-banner-open-link"));
    m_link->setProperty("variant", QStringLiteral("text"));
    m_link->setIconSize(QSize(16, 16));
    m_link->setCursor(Qt::PointingHandCursor);
    connect(m_link, &QPushButton::clicked, this, [this] {
        if (!m_shown || !m_services.openExternal)
            return;
        if (const std::optional<QUrl> link = announcementLink(m_shown->content))
            m_services.openExternal(*link);
    });
    row->addWidget(m_link, 0, Qt::AlignVCenter);
    m_dismiss = closeButton(this);
    connect(m_dismiss, &QToolButton::clicked, this, &AnnouncementBanner::dismiss);
    row->addWidget(m_dismiss, 0, Qt::AlignVCenter);

    // The holder outlives no view of it: a banner already gone hears nothing.
    QPointer<AnnouncementBanner> self(this);
    m_announcements->listen([self](const QList<AnnouncementResponse>&) {
        if (self)
            self->refresh();
    });
    refresh();
}

void AnnouncementBanner::refresh()
{
    const QList<AnnouncementResponse>& list = m_announcements->value();
    if (list.isEmpty()) {
        m_shown.reset();
        hide();
        return;
    }
    m_shown = list.first();
    const AnnouncementResponse& a = *m_shown;
    QRgb background, accent;
    QString icon = QStringLiteral("campaign_rounded");
    const Brightness brightness = AppTheme::installed().brightness;
    if (a.type == QLatin1String("critical")) {
        background = scheme().errorContainer ? scheme().errorContainer : scheme().error;
        accent = scheme().error;
    } else if (a.type == QLatin1String("warning")) {
        background = AppColors::warningBg(brightness);
        accent = AppColors::warning(brightness);
    } else {
        background = scheme().secondaryContainer ? scheme().secondaryContainer : scheme().secondary;
        accent = scheme().secondary;
        icon = QStringLiteral("info_outline_rounded");
    }
    setStyleSheet(QStringLiteral("QFrame#announcement-banner { background: %1; border: 1px solid %2; border-radius: 12px; }"
                                 " QPushButton#announcement-banner-open-link { color: %3; border: none; padding: 4px 8px; }")
                      .arg(AppColors::css(background), AppColors::css(AppColors::withOpacity(accent, 0.32)),
                           AppColors::css(accent)));
    setIcon(m_icon, icon, accent, 22);
    m_title->setText(a.title);
    m_content->setFullText(a.content);
    const bool hasLink = announcementLink(a.content).has_value();
    m_link->setVisible(hasLink);
    m_link->setIcon(AppIcon::icon(QStringLiteral("open_in_new_rounded"), QColor::fromRgba(accent), 16));
    show();
}

void AnnouncementBanner::mouseReleaseEvent(QMouseEvent* event)
{
    QFrame::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_shown)
        showFullAnnouncement();
}

void AnnouncementBanner::showFullAnnouncement()
{
    if (!m_shown)
        return;
    const AnnouncementResponse announcement = *m_shown;
    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("announcement-dialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(announcement.title);
    auto* column = new QVBoxLayout(dialog);
    auto* title = new QLabel(announcement.title, dialog);
    title->setTextFormat(Qt::PlainText);
    QFont big = title->font();
    big.setPointSizeF(big.pointSizeF() * 1.2);
    big.setWeight(QFont::DemiBold);
    title->setFont(big);
    column->addWidget(title);
    auto* scroll = new QScrollArea(dialog);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QLabel(announcement.content);
    content->setObjectName(QStringLiteral("announcement-dialog-content"));
    content->setTextFormat(Qt::PlainText);
    content->setWordWrap(true);
    content->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    content->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    scroll->setWidget(content);
    scroll->setMinimumSize(420, 160);
    column->addWidget(scroll, 1);
    auto* actions = new QHBoxLayout();
    actions->addStretch(1);
    const std::optional<QUrl> link = announcementLink(announcement.content);
    if (link) {
        auto* open = new QPushButton(l10n(QStringLiteral("home.openFile")), dialog);
        open->setObjectName(QStringLiteral("announcement-dialog-open-link"));
        const QUrl target = *link;
        const std::function<void(const QUrl&)> opener = m_services.openExternal;
        connect(open, &QPushButton::clicked, dialog, [dialog, target, opener] {
            dialog->accept();
            if (opener)
                opener(target);
        });
        actions->addWidget(open);
    }
    auto* close = new QPushButton(l10n(QStringLiteral("common.close")), dialog);
    close->setObjectName(QStringLiteral("announcement-dialog-close"));
    connect(close, &QPushButton::clicked, dialog, &QDialog::reject);
    actions->addWidget(close);
    column->addLayout(actions);
    dialog->open();
}

void AnnouncementBanner::dismiss()
{
    if (!m_shown)
        return;
    const AnnouncementResponse announcement = *m_shown;
    m_dismissed->ids.insert(announcement.id);
    QList<AnnouncementResponse> rest = m_announcements->value();
    rest.removeIf([&](const AnnouncementResponse& a) { return a.id == announcement.id; });
    m_announcements->set(rest);
    try {
        rememberAnnouncementDismissal(*m_preferences, announcement);
    } catch (...) {
        // The dismissal still holds for this run.
    }
}

// ---- BannerSizeHost

BannerSizeHost::BannerSizeHost(QWidget* parent) : QWidget(parent), m_ease(new QVariantAnimation(this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_ease->setEasingCurve(QEasingCurve::Linear);
    connect(m_ease, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) { setFixedHeight(value.toInt()); });
    connect(m_ease, &QVariantAnimation::finished, this, [this] { settle(m_ease->endValue().toInt()); });
    hide();
}

void BannerSizeHost::hold(QWidget* banner)
{
    m_banner = banner;
    setObjectName(banner->objectName() + QStringLiteral("-room"));
    // The banner keeps its own height while the room eases; the room cuts it off at its bottom.
    static_cast<QVBoxLayout*>(layout())->addWidget(banner, 0, Qt::AlignTop);
    banner->installEventFilter(this);
    setVisible(!banner->isHidden());
}

bool BannerSizeHost::easing() const { return m_ease->state() == QAbstractAnimation::Running; }

bool BannerSizeHost::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_banner && m_banner) {
        switch (event->type()) {
        case QEvent::ShowToParent:
        case QEvent::HideToParent:
        case QEvent::LayoutRequest: follow(); break;
        default: break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

int BannerSizeHost::naturalHeight() const
{
    if (!m_banner || m_banner->isHidden())
        return 0;
    // A room still hidden has no width of its own yet: it will take the column's.
    int width = this->width() > 0 && isVisible() ? this->width() : 0;
    if (width <= 0 && parentWidget() && parentWidget()->layout())
        width = parentWidget()->layout()->contentsRect().width();
    if (width <= 0)
        width = m_banner->sizeHint().width();
    const int height = m_banner->hasHeightForWidth() ? m_banner->heightForWidth(width) : m_banner->sizeHint().height();
    // As the layout sizes it: an explicit minimum wins over the hint, the maximum caps it.
    const int least = m_banner->minimumHeight() > 0 ? m_banner->minimumHeight() : m_banner->minimumSizeHint().height();
    return std::min(std::max(height, least), m_banner->maximumHeight());
}

void BannerSizeHost::settle(int height)
{
    // At rest the room follows the banner by itself (a wider window, a wrapped title).
    setMinimumHeight(0);
    setMaximumHeight(QWIDGETSIZE_MAX);
    setVisible(height > 0 && m_banner && !m_banner->isHidden());
}

void BannerSizeHost::follow()
{
    const int target = naturalHeight();
    if (easing() && m_ease->endValue().toInt() == target)
        return;
    const int current = isVisible() ? height() : 0;
    const bool shown = window() && window()->isVisible();
    m_ease->stop();
    if (current == target || !shown || DesktopAppearance::instance().animationsDisabled()) {
        settle(target);
        return;
    }
    setFixedHeight(current);
    show();
    m_ease->setStartValue(current);
    m_ease->setEndValue(target);
    m_ease->setDuration(200);
    m_ease->start();
}

} // namespace tarvo
