#include "startup/binary_setup_screen.h"

#include "core/widgets/elided_label.h"

#include "core/binaries/binary_manager.h"
#include "core/binaries/binary_providers.h"
#include "core/config/brand_look.h"
#include "core/l10n/localization.h"
#include "core/providers/provider_container.h"
#include "core/theme/app_colors.h"
#include "core/theme/brand_colors.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "core/widgets/app_icon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace tarvo {

namespace {


// The brand the screen is drawn for: the build's, unless a test or the gallery shows another.
const BrandConfig& shownBrand() { return BrandConfig::forBrand(themeBrand()); }

TrNamedArgs appNameArg() { return {{QStringLiteral("appName"), shownBrand().displayName()}}; }

QColor colour(QRgb rgb, double opacity = 1.0) { return AppColors::qcolor(AppColors::withOpacity(rgb, opacity)); }

QPixmap logoMark(int size)
{
    const QPixmap image(AppAssets::resource(AppAssets::logoMark()));
    if (image.isNull())
        return {};
    return image.scaled(size * 2, size * 2, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

// A soft shadow under a rounded box: a few widening, fading outlines.
void paintSoftShadow(QPainter& painter, const QRectF& box, double radius, QColor shadow, double offsetY = 4)
{
    painter.save();
    painter.setPen(Qt::NoPen);
    for (int i = 6; i >= 1; --i) {
        QColor c = shadow;
        c.setAlphaF(shadow.alphaF() * (7 - i) / 28.0);
        painter.setBrush(c);
        painter.drawRoundedRect(box.translated(0, offsetY).adjusted(-i, -i, i, i), radius + i, radius + i);
    }
    painter.restore();
}

void paintBadgeShadow(QPainter& painter, const QRectF& box, double radius, bool dark)
{
    paintSoftShadow(painter, box, radius, QColor(0, 0, 0, dark ? 120 : 40), 2);
}

// One icon badge on the orbit, a widget of its own placed on the hero; the hero paints its shadow.
class BinarySetupOrbitBadge : public QWidget {
public:
    BinarySetupOrbitBadge(const QRect& box, double radius, QString icon, double iconSize, QWidget* hero)
        : QWidget(hero), m_radius(radius), m_icon(std::move(icon)), m_iconSize(iconSize)
    {
        setGeometry(box);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    double radius() const { return m_radius; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppThemeData theme = AppTheme::installed();
        const AppSemanticColors& roles = theme.roles;
        const bool dark = theme.brightness == Brightness::dark;
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(colour(roles.border), 1));
        painter.setBrush(colour(dark ? roles.surface2 : 0xFFFFFFFF));
        painter.drawRoundedRect(box, m_radius, m_radius);
        const QRectF iconBox(width() / 2.0 - m_iconSize / 2, height() / 2.0 - m_iconSize / 2, m_iconSize, m_iconSize);
        AppIcon::paint(painter, iconBox, m_icon, colour(roles.accent));
    }

private:
    double m_radius;
    QString m_icon;
    double m_iconSize;
};

void strokeEllipse(QPainter& painter, QPointF centre, QSizeF size, double rotation)
{
    painter.save();
    painter.translate(centre);
    painter.rotate(rotation * 180.0 / M_PI);
    painter.drawEllipse(QRectF(-size.width() / 2, -size.height() / 2, size.width(), size.height()));
    painter.restore();
}

// The hero above the title: the standard mark, or the illustrated artwork of one brand.
class BinarySetupHero : public QWidget {
public:
    explicit BinarySetupHero(bool illustrated, QWidget* parent) : QWidget(parent), m_illustrated(illustrated)
    {
        setObjectName(QStringLiteral("binary-setup-hero"));
        setFixedSize(illustrated ? QSize(204, 124) : QSize(184, 126));
        if (illustrated) {
            // Corner radius 11 for a box of 36 or more, 9 below.
            const auto badge = [this](QRect box, const char* key, const char* icon, double iconSize) {
                auto* b = new BinarySetupOrbitBadge(box, box.width() >= 36 ? 11 : 9, QString::fromLatin1(icon), iconSize, this);
                b->setObjectName(QString::fromLatin1(key));
                m_badges.append(b);
            };
            badge(QRect(88, 0, 28, 28), "binary-setup-orbit-download", "download", 14);
            badge(QRect(8, 58, 36, 36), "binary-setup-orbit-video", "movie", 19);
            badge(QRect(width() - 4 - 40, 38, 40, 40), "binary-setup-orbit-music", "music_note", 24);
        } else {
            const double radius = brandLook(shownBrand().brand()).screens.binarySetupBadgeRadius;
            for (const auto& [box, icon] : {std::pair{QRect(width() / 2 - 16, 8, 32, 32), "download"},
                                            std::pair{QRect(20, 58, 32, 32), "video_collection"},
                                            std::pair{QRect(width() - 18 - 32, 40, 32, 32), "music_note"}})
                m_badges.append(new BinarySetupOrbitBadge(box, radius, QString::fromLatin1(icon), 17, this));
        }
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppThemeData theme = AppTheme::installed();
        const bool dark = theme.brightness == Brightness::dark;
        if (m_illustrated)
            paintIllustrated(painter, theme.roles, dark);
        else
            paintStandard(painter, theme.roles, dark);
    }

private:
    void paintStandard(QPainter& painter, const AppSemanticColors& roles, bool dark)
    {
        const QPointF c(width() / 2.0, height() / 2.0);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(colour(roles.border, 0.72), 1));
        strokeEllipse(painter, c, {156, 64}, -0.24);
        strokeEllipse(painter, c, {150, 70}, 0.28);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour(roles.accent));
        painter.drawEllipse(c + QPointF(-62, -18), 3, 3);
        painter.drawEllipse(c + QPointF(66, 24), 2.5, 2.5);
        painter.drawEllipse(c + QPointF(18, -48), 2.5, 2.5);

        const ScreensLook& look = brandLook(shownBrand().brand()).screens;
        const double cardRadius = look.binarySetupCardRadius;
        const QRectF card(c.x() - 38, c.y() - 30, 76, 60);
        paintSoftShadow(painter, card, cardRadius, QColor(0, 0, 0, dark ? 140 : 50));
        painter.setPen(QPen(colour(roles.border), 1));
        painter.setBrush(colour(roles.surface1));
        painter.drawRoundedRect(card, cardRadius, cardRadius);
        const QPixmap logo = logoMark(46);
        if (!logo.isNull())
            painter.drawPixmap(QRectF(c.x() - 23, c.y() - 23, 46, 46), logo, logo.rect());

        paintBadgeShadows(painter, dark);
    }

    void paintIllustrated(QPainter& painter, const AppSemanticColors& roles, bool dark)
    {
        const QPointF c(width() / 2.0, height() / 2.0 + 3);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(colour(roles.accent, dark ? 0.25 : 0.15), 1.1));
        strokeEllipse(painter, c, {198, 58}, -0.28);
        strokeEllipse(painter, c, {190, 68}, 0.17);
        strokeEllipse(painter, c, {180, 78}, 0.43);
        painter.setPen(Qt::NoPen);
        for (double angle : {3.78, 0.45}) {
            const double x = std::cos(angle) * 95;
            const double y = std::sin(angle) * 34;
            const QPointF dot = c + QPointF(x * std::cos(0.17) - y * std::sin(0.17), x * std::sin(0.17) + y * std::cos(0.17));
            painter.setBrush(colour(roles.accent, dark ? 0.14 : 0.08));
            painter.drawEllipse(dot, 8.5, 8.5);
            painter.setBrush(colour(roles.accent));
            painter.drawEllipse(dot, 4.8, 4.8);
        }
        const QRectF badge(66, 32, 72, 72);
        paintSoftShadow(painter, badge, 20, QColor(0, 0, 0, dark ? 150 : 45), 6);
        paintSoftShadow(painter, badge, 20, QColor(0, 0, 0, dark ? 90 : 25), 1);
        painter.setPen(QPen(colour(roles.border), 1));
        painter.setBrush(colour(dark ? roles.surface1 : 0xFFFFFFFF));
        painter.drawRoundedRect(badge, 20, 20);
        const QPixmap logo = logoMark(60);
        if (!logo.isNull())
            painter.drawPixmap(QRectF(badge.center().x() - 30, badge.center().y() - 30, 60, 60), logo, logo.rect());
        else
            AppIcon::paint(painter, QRectF(badge.center().x() - 16, badge.center().y() - 16, 32, 32),
                           QStringLiteral("download"), colour(roles.accent));
        paintBadgeShadows(painter, dark);
    }

    // The badges are widgets over the hero; their shadows lie on the hero under them.
    void paintBadgeShadows(QPainter& painter, bool dark)
    {
        for (const BinarySetupOrbitBadge* badge : std::as_const(m_badges))
            paintBadgeShadow(painter, QRectF(badge->geometry()), badge->radius(), dark);
    }

    bool m_illustrated;
    QList<BinarySetupOrbitBadge*> m_badges;
};

void paintIllustratedBackground(QPainter& painter, const QRectF& page, const AppSemanticColors& roles, bool dark)
{
    const double w = page.width();
    const double h = page.height();
    painter.fillRect(page, dark ? colour(roles.background) : QColor(0xF5, 0xF9, 0xFF));
    painter.setPen(Qt::NoPen);
    QPainterPath top;
    top.moveTo(0.64 * w, 0);
    top.cubicTo(0.78 * w, 0.18 * h, 0.88 * w, 0.18 * h, w, 0.24 * h);
    top.lineTo(w, 0);
    top.closeSubpath();
    QLinearGradient topFill(QPointF(w, 0), QPointF(0, h));
    topFill.setColorAt(0, dark ? colour(roles.accent, 0.22) : QColor(0xD6, 0xE6, 0xFF));
    topFill.setColorAt(1, QColor(0, 0, 0, 0));
    painter.fillPath(top, topFill);
    QPainterPath bottom;
    bottom.moveTo(0, 0.68 * h);
    bottom.cubicTo(0.2 * w, 0.68 * h, 0.26 * w, 0.82 * h, 0.4 * w, 0.9 * h);
    bottom.cubicTo(0.56 * w, h, 0.76 * w, 0.96 * h, w, h);
    bottom.lineTo(0, h);
    bottom.closeSubpath();
    QLinearGradient bottomFill(QPointF(0, h), QPointF(w, 0));
    bottomFill.setColorAt(0, dark ? colour(roles.accent, 0.18) : QColor(0xDD, 0xEA, 0xFF));
    bottomFill.setColorAt(1, QColor(0, 0, 0, 0));
    painter.fillPath(bottom, bottomFill);
}

} // namespace

double binarySetupProgress(qint64 done, qint64 total, double fraction, bool isComplete)
{
    if (isComplete)
        return 1.0;
    if (total <= 0)
        return 0.0;
    return std::clamp((double(done) + fraction) / double(total), 0.0, 1.0);
}

QString toString(BinarySetupVisualState state)
{
    switch (state) {
    case BinarySetupVisualState::preparing:
        return QStringLiteral("BinarySetupVisualState.preparing");
    case BinarySetupVisualState::complete:
        return QStringLiteral("BinarySetupVisualState.complete");
    case BinarySetupVisualState::failed:
        return QStringLiteral("BinarySetupVisualState.failed");
    }
    return {};
}

BinarySetupView::BinarySetupView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("binary-setup-screen"));
    const bool illustrated = shownBrand().usesIllustratedBinarySetup();
    const AppTextTheme& text = AppTypography::textTheme();

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(32, 24, 32, 24);
    // Brand header: the logo mark and the name on one line.
    auto* brand = new QWidget(this);
    brand->setObjectName(QStringLiteral("binary-setup-brand"));
    auto* brandRow = new QHBoxLayout(brand);
    brandRow->setContentsMargins(0, 0, 0, 0);
    brandRow->setSpacing(4);
    auto* mark = new QLabel(brand);
    mark->setFixedSize(24, 24);
    const QPixmap logo = logoMark(24);
    if (!logo.isNull())
        mark->setPixmap(logo.scaled(24, 24, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    brandRow->addWidget(mark);
    auto* name = new ElidedLabel(shownBrand().displayName(), 1, brand);
    brandRow->addWidget(name, 1);
    brandRow->addStretch();
    page->addWidget(brand);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // The page's own background shows through the scrolling column.
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; border: none; }"
                                         "QWidget#qt_scrollarea_viewport, QWidget#binary-setup-column { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    auto* holder = new QWidget();
    holder->setObjectName(QStringLiteral("binary-setup-column"));
    holder->setAutoFillBackground(false);
    auto* centre = new QHBoxLayout(holder);
    auto* column = new QWidget(holder);
    column->setMaximumWidth(600);
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setSpacing(12);
    columnLayout->addStretch();
    columnLayout->addWidget(new BinarySetupHero(illustrated, column), 0, Qt::AlignHCenter);
    columnLayout->addSpacing(12);
    m_title = new SpacedLabel(QString(), illustrated ? text.headlineSmall : text.titleLarge, column);
    m_title->setObjectName(QStringLiteral("binary-setup-title"));
    m_title->setAlignment(Qt::AlignCenter);
    if (illustrated) {
        QFont bolder = m_title->font();
        bolder.setWeight(QFont::Bold);
        m_title->setFont(bolder);
    }
    columnLayout->addWidget(m_title);
    m_subtitle = wrappedBodyLabel(QString(), column);
    m_subtitle->setObjectName(QStringLiteral("binary-setup-subtitle"));
    m_subtitle->setAlignment(Qt::AlignCenter);
    m_subtitle->setProperty("role", QStringLiteral("secondary"));
    columnLayout->addWidget(m_subtitle);
    columnLayout->addSpacing(8);

    m_status = new QWidget(column);
    m_stateArea = new QStackedLayout(m_status);
    m_bar = new QProgressBar(m_status);
    m_bar->setObjectName(QStringLiteral("binary-setup-progress"));
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(8);
    m_bar->setStyleSheet(QStringLiteral("QProgressBar { border: none; border-radius: 4px; background: %1; }"
                                        "QProgressBar::chunk { border-radius: 4px; background: %2; }")
                             .arg(AppColors::css(AppTheme::installed().roles.surface3),
                                  AppColors::css(AppTheme::installed().roles.accent)));
    m_stateArea->addWidget(m_bar);
    m_check = new QLabel(m_status);
    m_check->setObjectName(QStringLiteral("binary-setup-complete-icon"));
    m_check->setAlignment(Qt::AlignCenter);
    m_check->setPixmap(AppIcon::icon(QStringLiteral("check_circle_rounded"),
                                     AppColors::qcolor(AppTheme::installed().roles.success), 36)
                           .pixmap(36, 36));
    m_stateArea->addWidget(m_check);
    auto* retryHolder = new QWidget(m_status);
    auto* retryRow = new QHBoxLayout(retryHolder);
    retryRow->setContentsMargins(0, 0, 0, 0);
    m_retry = new QPushButton(l10n(QStringLiteral("common.retry")), retryHolder);
    m_retry->setObjectName(QStringLiteral("binary-setup-retry"));
    m_retry->setProperty("variant", QStringLiteral("filled"));
    m_retry->setIcon(AppIcon::icon(QStringLiteral("refresh"), Qt::white, 18));
    retryRow->addStretch();
    retryRow->addWidget(m_retry);
    retryRow->addStretch();
    m_stateArea->addWidget(retryHolder);
    connect(m_retry, &QPushButton::clicked, this, &BinarySetupView::retryPressed);
    columnLayout->addWidget(m_status);
    columnLayout->addStretch();
    centre->addStretch();
    centre->addWidget(column, 1);
    centre->addStretch();
    scroll->setWidget(holder);
    page->addWidget(scroll, 1);
}

void BinarySetupView::show(BinarySetupVisualState state, double progress, bool isIndeterminate, bool canRetry,
                           const QString& failureHintKey)
{
    m_state = state;
    switch (state) {
    case BinarySetupVisualState::preparing:
        m_title->setText(l10n(QStringLiteral("firstRunSetup.title"), appNameArg()));
        m_subtitle->setText(l10n(QStringLiteral("firstRunSetup.preparing")));
        m_status->setObjectName(QStringLiteral("binary-setup-status"));
        m_stateArea->setCurrentIndex(0);
        if (isIndeterminate) {
            m_bar->setRange(0, 0);
        } else {
            m_bar->setRange(0, 1000);
            m_bar->setValue(int(std::lround(std::clamp(progress, 0.0, 1.0) * 1000)));
        }
        break;
    case BinarySetupVisualState::complete:
        m_title->setText(l10n(QStringLiteral("firstRunSetup.complete")));
        m_subtitle->setText(l10n(QStringLiteral("firstRunSetup.opening"), appNameArg()));
        m_status->setObjectName(QStringLiteral("binary-setup-status"));
        m_stateArea->setCurrentIndex(1);
        break;
    case BinarySetupVisualState::failed: {
        m_title->setText(l10n(QStringLiteral("firstRunSetup.failed")));
        m_subtitle->setText(l10n(failureHintKey));
        m_status->setObjectName(QStringLiteral("binary-setup-error"));
        m_stateArea->setCurrentIndex(2);
        m_retry->setEnabled(canRetry);
        if (canRetry)
            m_retry->setFocus(Qt::OtherFocusReason);
        break;
    }
    }
    // The state area is announced as one live region, labelled with the subtitle.
    m_status->setAccessibleName(m_subtitle->text());
}

void BinarySetupView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const AppThemeData theme = AppTheme::installed();
    if (shownBrand().usesIllustratedBinarySetup()) {
        painter.setRenderHint(QPainter::Antialiasing);
        paintIllustratedBackground(painter, rect(), theme.roles, theme.brightness == Brightness::dark);
    } else {
        painter.fillRect(rect(), colour(theme.roles.background));
    }
    QWidget::paintEvent(event);
}

BinarySetupScreen::BinarySetupScreen(ProviderContainer& container, std::function<void()> onComplete, QWidget* parent)
    : QWidget(parent), m_container(container), m_onComplete(std::move(onComplete))
{
    setObjectName(QStringLiteral("binary-setup"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new BinarySetupView(this);
    layout->addWidget(m_view);
    connect(m_view, &BinarySetupView::retryPressed, this, &BinarySetupScreen::initializeAndDownload);
    render();
    // The work starts after the first frame.
    QTimer::singleShot(0, this, &BinarySetupScreen::initializeAndDownload);
}

BinarySetupVisualState BinarySetupScreen::visualState() const
{
    if (m_error)
        return BinarySetupVisualState::failed;
    return m_isComplete ? BinarySetupVisualState::complete : BinarySetupVisualState::preparing;
}

double BinarySetupScreen::overallProgress() const
{
    const double value = binarySetupProgress(m_completedCount, m_totalCount, m_currentFraction, m_isComplete);
    return std::clamp(value, std::min(m_progressFloor, 1.0), 1.0);
}

bool BinarySetupScreen::isIndeterminate() const
{
    if (m_isComplete || m_error)
        return false;
    if (m_currentStatus) {
        if (*m_currentStatus == BinaryDownloadStatus::starting || *m_currentStatus == BinaryDownloadStatus::extracting)
            return true;
        if (*m_currentStatus == BinaryDownloadStatus::downloading && m_currentTotalBytes < 1)
            return true;
        return false;
    }
    return overallProgress() <= 0;
}

void BinarySetupScreen::render()
{
    // Without the signing key no retry can fetch a tool, so the connection is not what to check.
    const QString hint = m_cannotInstallTools ? QStringLiteral("firstRunSetup.noSigningKey")
                                              : QStringLiteral("firstRunSetup.failureHint");
    m_view->show(visualState(), overallProgress(), isIndeterminate(), canRetry(), hint);
}

void BinarySetupScreen::initializeAndDownload()
{
    if (m_isRunning)
        return;
    m_isRunning = true;
    ++m_runs;
    m_error.reset();
    m_isComplete = false;
    m_isDownloading = true;
    m_completedCount = 0;
    m_currentFraction = 0;
    m_currentTotalBytes = 0;
    m_currentStatus.reset();
    m_progressFloor = 0;
    render();
    QCoro::Task<> work = run();
    Q_UNUSED(work);
}

QCoro::Task<> BinarySetupScreen::run()
{
    QPointer<BinarySetupScreen> self(this);
    std::shared_ptr<BinaryManager> manager = m_container.readShared(binaryManagerProvider);
    m_cannotInstallTools = !manager->canInstallManagedTools();
    std::optional<QString> failure;
    try {
        QCoro::Task<> init = manager->initialize();
        co_await init;
        if (self) {
            QCoro::Task<> missing = downloadMissing(manager);
            co_await missing;
        }
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;
    if (failure) {
        m_error = failure;
        m_isDownloading = false;
        m_isComplete = false;
    }
    m_isRunning = false;
    render();
}

QCoro::Task<> BinarySetupScreen::downloadMissing(std::shared_ptr<BinaryManager> manager)
{
    QPointer<BinarySetupScreen> self(this);
    try {
        QCoro::Task<QList<BinaryType>> listing = manager->getMissingBinaries();
        const QList<BinaryType> missing = co_await listing;
        if (!self)
            co_return;
        m_totalCount = 4;
        m_completedCount = 4 - missing.size();
        m_currentFraction = 0;
        m_currentTotalBytes = 0;
        m_currentStatus.reset();
        m_progressFloor = binarySetupProgress(m_completedCount, 4, 0);
        m_error.reset();
        m_isComplete = false;
        if (missing.isEmpty()) {
            m_isComplete = true;
            m_isDownloading = false;
            m_progressFloor = 1;
            render();
            finishLater();
            co_return;
        }
        render();
        // Events arrive through the sink; once the screen is gone the download is cancelled, and
        // nothing is refreshed or called back.
        auto sawEvent = std::make_shared<bool>(false);
        QCoro::Task<BinaryManagerProgress> download = manager->downloadAllMissing(
            [self, sawEvent](const BinaryManagerProgress& event) {
                if (!self)
                    return;
                *sawEvent = true;
                self->apply(event);
                self->render();
            },
            [self] { return self.isNull(); });
        co_await download;
        if (!self)
            co_return;
        if (*sawEvent)
            refreshBinaryAvailability(m_container);
        if (m_isComplete)
            finishLater();
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        m_error = QString::fromUtf8(e.what());
        m_isDownloading = false;
        m_isComplete = false;
    }
}

void BinarySetupScreen::apply(const BinaryManagerProgress& event)
{
    m_completedCount = event.completedCount;
    m_totalCount = event.totalCount;
    if (event.current) {
        m_currentFraction = event.current->totalBytes < 1 ? 0.0 : double(event.current->receivedBytes) / double(event.current->totalBytes);
        m_currentTotalBytes = event.current->totalBytes;
        m_currentStatus = event.current->status;
    } else {
        m_currentFraction = event.status == BinaryManagerStatus::completed ? 1.0 : 0.0;
        m_currentTotalBytes = 0;
        m_currentStatus.reset();
    }
    m_progressFloor = std::clamp(std::max(m_progressFloor, binarySetupProgress(m_completedCount, m_totalCount, m_currentFraction,
                                                                              event.status == BinaryManagerStatus::completed)),
                                 0.0, 1.0);
    if (event.status == BinaryManagerStatus::completed) {
        m_isComplete = true;
        m_isDownloading = false;
        m_progressFloor = 1;
    } else if (event.status == BinaryManagerStatus::error) {
        m_error = event.error.value_or(QStringLiteral("Download failed"));
        m_isDownloading = false;
    }
}

void BinarySetupScreen::finishLater()
{
    // The complete state stays in view for half a second before the shell replaces it.
    QTimer::singleShot(500, this, [this] {
        if (m_onComplete)
            m_onComplete();
    });
}

} // namespace tarvo
