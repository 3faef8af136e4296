/*
 * Shows the install state of the companion browser as one card and turns its buttons into calls on
 * the install controller. The constructor builds the lasting widgets once; rebuild then fills them
 * from the controller's current state, and makes the action buttons anew, whenever the state or
 * the pending address changes. The wording, colour and icon of a state come from presentationOf,
 * so rebuild itself decides only visibility, progress and actions. Opening the browser passes on
 * the pending address and clears it after a success.
 */
#include "features/browser/presentation/companion/tarvo_browser_launcher_screen.h"

#include "core/l10n/app_localizations.h"
#include "core/l10n/bidi_text.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/destination_page.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/app_snack_bar.h"
#include "core/widgets/flow_layout.h"
#include "core/widgets/turning_ring.h"

#include <QAccessible>
#include <QBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>

#include <cmath>

namespace tarvo {

namespace {

using Phase = TarvoBrowserInstallPhase;
using Tr = AppLocalizations;

// Keeps the alpha channel, which style sheets read in front: 0x80FF0000 becomes "#80ff0000". A
// colour made with fromRgb would come out opaque.
QString colorName(QRgb color) { return QColor::fromRgba(color).name(QColor::HexArgb); }

// The product's picture is the brand's own mark, so each brand's launcher shows its own
// product; scaled to fit the square it is shown in.
QPixmap productIcon(int size, qreal ratio)
{
    // A missing picture gives a null pixmap, returned as it is, so the label stays empty.
    QPixmap mark(AppAssets::resource(AppAssets::logoMark()));
    if (mark.isNull())
        return mark;
    // Scaled to device pixels and then tagged with the ratio: 64 at a ratio of 1.5 is fitted into
    // 96 pixels and still takes 64 in the layout, so it stays sharp.
    mark = mark.scaled(QSize(size, size) * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    mark.setDevicePixelRatio(ratio);
    return mark;
}

// Error codes reported as "unavailable" rather than as a failed install. They are matched whole,
// so a new code has to be listed here to get that wording.
const QStringList& unavailableCodes()
{
    static const QStringList codes{"browser_manifest_not_configured", "browser_update_key_not_configured",
                                   "browser_update_key_invalid", "browser_publisher_not_configured",
                                   "publisher_not_configured"};
    return codes;
}

// Error codes of failed integrity or publisher checks, which get the security message. A code
// missing here falls through to the general install failure.
const QStringList& securityCodes()
{
    static const QStringList codes{
        "browser_manifest_envelope_invalid", "browser_manifest_payload_invalid", "browser_manifest_signature_invalid",
        "browser_archive_sha256_mismatch", "browser_inventory_missing", "browser_inventory_invalid",
        "browser_inventory_file_set_mismatch", "browser_inventory_file_mismatch", "browser_download_origin_invalid",
        "browser_authenticode_untrusted", "authenticode_untrusted", "authenticode_publisher_missing",
        "authenticode_publisher_mismatch"};
    return codes;
}

} // namespace

// Sorts a code into one of three messages. No code at all, or one in neither list, reads as a
// plain install failure.
QString TarvoBrowserLauncherScreen::errorText(const std::optional<QString>& code)
{
    if (code && unavailableCodes().contains(*code))
        return Tr::browserLauncherUnavailable();
    if (code && securityCodes().contains(*code))
        return Tr::browserLauncherSecurityFailed();
    return Tr::browserLauncherInstallFailed();
}

QString TarvoBrowserLauncherScreen::formatBytes(qint64 bytes)
{
    // Covers a total that is not known yet as well as a negative count.
    if (bytes < 1)
        return QStringLiteral("0 MB");
    // Units are binary: 1572864 bytes divide to 1.5 and read "1.5 MB", while 1610612736 bytes are
    // 1536 MB, pass the 1024 limit and read "1.5 GB".
    const double megabytes = double(bytes) / 1048576.0;
    if (megabytes >= 1024)
        return QString::number(megabytes / 1024.0, 'f', 1) + QStringLiteral(" GB");
    return QString::number(megabytes, 'f', 1) + QStringLiteral(" MB");
}

// Translates a state into what the card says of it. It touches no widget, so a change of wording,
// colour or icon belongs here and not in rebuild.
TarvoBrowserLauncherScreen::StatusPresentation TarvoBrowserLauncherScreen::presentationOf(const TarvoBrowserInstallState& state)
{
    const AppThemeData theme = AppTheme::installed();
    const Brightness brightness = theme.brightness;
    StatusPresentation out;
    // The accent is the starting colour; checking, downloading and installing keep it, and the
    // other phases replace it.
    out.color = theme.roles.accent;
    switch (state.phase) {
    // Checking sets no icon, because rebuild shows the turning ring in that place.
    case Phase::checking: out.message = Tr::browserLauncherChecking(); break;
    case Phase::notInstalled:
        out.message = Tr::browserLauncherNotInstalled();
        out.color = AppColors::muted(brightness);
        out.icon = QStringLiteral("download");
        break;
    case Phase::downloading:
        out.message = Tr::browserLauncherDownloading();
        out.icon = QStringLiteral("sync");
        break;
    case Phase::installing:
        out.message = Tr::browserLauncherInstalling();
        out.icon = QStringLiteral("sync");
        break;
    case Phase::ready:
        out.message = Tr::browserLauncherReady();
        out.color = AppColors::success(brightness);
        out.icon = QStringLiteral("check_circle_outline");
        break;
    case Phase::updateAvailable:
        out.message = Tr::browserLauncherUpdateAvailable();
        out.color = AppColors::warning(brightness);
        out.icon = QStringLiteral("system_update");
        break;
    case Phase::error:
        out.message = errorText(state.errorCode);
        out.color = theme.scheme.error;
        out.icon = QStringLiteral("error_outline");
        break;
    case Phase::unsupported:
        out.message = Tr::browserLauncherUnsupported();
        out.color = AppColors::muted(brightness);
        out.icon = QStringLiteral("info_outline");
        break;
    }
    // While an update waits, the version shown is the offered one; in any other phase it is the
    // installed one. A version of "development" is left out, so such a build shows no version
    // line.
    const std::optional<QString> version = state.phase == Phase::updateAvailable
                                               ? state.availableVersion
                                               : (state.version && *state.version != QLatin1String("development")
                                                      ? state.version
                                                      : std::nullopt);
    // A blank version leaves the detail unset, which hides the version line instead of showing an
    // empty one.
    if (version && !version->trimmed().isEmpty())
        out.detail = Tr::browserLauncherVersion(*version);
    return out;
}

// Either pointer may be null: without a controller the card shows a default state and opening does
// nothing, and without a holder the browser opens with no address.
TarvoBrowserLauncherScreen::TarvoBrowserLauncherScreen(TarvoBrowserInstallController* controller,
                                                       BrowserPendingChromiumUrlHolder* pending, QWidget* parent)
    : QWidget(parent), m_controller(controller), m_pending(pending)
{
    setObjectName(QStringLiteral("tarvoBrowserLauncherScreen"));
    setAttribute(Qt::WA_StyledBackground);
    // The frame of a secondary destination: a 52 high title bar over the body, which sits at the
    // top centre inside its margins.
    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->setSpacing(0);
    m_bar = new DestinationBar(QString(), {}, this);
    m_bar->setObjectName(QStringLiteral("tarvo_browser_destination_bar"));
    m_title = m_bar->titleLabel();
    m_title->setObjectName(QStringLiteral("tarvo_browser_destination_title"));
    frame->addWidget(m_bar);
    auto* page = new QVBoxLayout;
    page->setContentsMargins(16, 16, 16, 24);
    page->setSpacing(20);
    // The stretch gives the body all the height below the title bar.
    frame->addLayout(page, 1);

    m_card = new QWidget(this);
    m_card->setObjectName(QStringLiteral("tarvo_browser_status_panel"));
    m_card->setAttribute(Qt::WA_StyledBackground);
    m_card->setMaximumWidth(760);
    // The direction here is only a start: resizeEvent switches this layout between a row and a
    // column, so it is kept in a member.
    m_cardLayout = new QBoxLayout(QBoxLayout::LeftToRight, m_card);
    m_cardLayout->setContentsMargins(24, 20, 24, 20);
    m_cardLayout->setSpacing(20);
    m_productIcon = new QLabel(m_card);
    m_productIcon->setFixedSize(64, 64);
    m_productIcon->setObjectName(QStringLiteral("tarvo_browser_product_icon"));
    m_productIcon->setAlignment(Qt::AlignCenter);
    // Top alignment keeps the picture level with the status line when the details beside it grow
    // taller.
    m_cardLayout->addWidget(m_productIcon, 0, Qt::AlignTop);

    auto* details = new QWidget(m_card);
    auto* detailsLayout = new QVBoxLayout(details);
    detailsLayout->setContentsMargins(0, 0, 0, 0);
    detailsLayout->setSpacing(6);
    auto* statusRow = new QHBoxLayout;
    statusRow->setSpacing(8);
    // The ring and the status icon share one size and one place in the row, so the message does
    // not shift when one replaces the other.
    m_spinner = new TurningRing(2, 2, details);
    m_spinner->setFixedSize(18, 18);
    m_statusIcon = new QLabel(details);
    m_statusIcon->setFixedSize(18, 18);
    // A failure's words and the release's version come from outside: shown as written.
    m_message = wrappedBodyLabel(QString(), details);
    m_message->setObjectName(QStringLiteral("tarvo_browser_status_message"));
    QFont messageFont = m_message->font();
    messageFont.setWeight(QFont::DemiBold);
    m_message->setFont(messageFont);
    statusRow->addWidget(m_spinner);
    statusRow->addWidget(m_statusIcon);
    statusRow->addWidget(m_message, 1);
    detailsLayout->addLayout(statusRow);
    m_version = new QLabel(details);
    m_version->setObjectName(QStringLiteral("tarvo_browser_version"));
    // Without a fixed format the label would guess, and render a version that looks like markup.
    m_version->setTextFormat(Qt::PlainText);
    detailsLayout->addWidget(m_version);
    m_progress = new QProgressBar(details);
    m_progress->setFixedHeight(6);
    m_progress->setTextVisible(false);
    detailsLayout->addWidget(m_progress);
    // The two amounts sit in a widget of their own, so that rebuild can hide them with one call
    // and leave no gap.
    m_bytesRow = new QWidget(details);
    auto* bytesLayout = new QHBoxLayout(m_bytesRow);
    bytesLayout->setContentsMargins(0, 0, 0, 0);
    m_bytes = new QLabel(m_bytesRow);
    m_bytes->setObjectName(QStringLiteral("tarvo_browser_bytes"));
    m_percent = new QLabel(m_bytesRow);
    m_percent->setObjectName(QStringLiteral("tarvo_browser_percent"));
    bytesLayout->addWidget(m_bytes, 1);
    bytesLayout->addWidget(m_percent);
    detailsLayout->addWidget(m_bytesRow);
    m_cardLayout->addWidget(details, 1);

    // Two buttons that do not fit side by side wrap onto a second line.
    m_actions = new QWidget(m_card);
    new FlowLayout(m_actions, 12, 8);
    m_cardLayout->addWidget(m_actions, 0, Qt::AlignVCenter);

    // Centred, as wide as the page allows up to its own limit.
    auto* centred = new QHBoxLayout;
    // The card alone has a stretch factor, so it takes the width first; the empty sides share only
    // what is left beyond its limit of 760.
    centred->addStretch(0);
    centred->addWidget(m_card, 1);
    centred->addStretch(0);
    // As tall as its width needs: wrapped buttons make the card taller.
    m_card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    page->addLayout(centred);
    // Takes up the spare height, which holds the card at the top.
    page->addStretch(1);

    if (m_controller)
        connect(m_controller, &TarvoBrowserInstallController::stateChanged, this, [this] { rebuild(); });
    if (m_pending)
        connect(m_pending, &ValueHolderBase::changed, this, [this] { rebuild(); });
    // Gives the widgets their first content. It has to stay last, since rebuild touches every
    // member created above.
    rebuild();
}

// Makes a button in the action area and returns it unconnected; the caller joins it to its action.
// The key becomes the object name, by which the button can be found.
QPushButton* TarvoBrowserLauncherScreen::addButton(const QString& text, const QString& icon, const QString& key, ButtonLook look)
{
    const AppThemeData theme = AppTheme::installed();
    auto* button = new QPushButton(text, m_actions);
    button->setObjectName(key);
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(36);
    // One colour serves both the label and the icon, so it is chosen before either is painted.
    const QRgb foreground = look == ButtonLook::filled ? theme.roles.onCtaBg
                            : look == ButtonLook::text ? theme.roles.accent
                                                       : theme.roles.textPrimary;
    if (!icon.isEmpty())
        button->setIcon(AppIcon::icon(icon, QColor::fromRgba(foreground), 18));
    switch (look) {
    case ButtonLook::filled:
        button->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:%2;border:none;border-radius:8px;padding:0 16px;}")
                                  .arg(colorName(theme.roles.ctaBg), colorName(foreground)));
        break;
    case ButtonLook::outlined:
        button->setStyleSheet(QStringLiteral("QPushButton{background:transparent;color:%1;border:1px solid %2;border-radius:8px;padding:0 16px;}")
                                  .arg(colorName(foreground), colorName(theme.roles.borderStrong)));
        break;
    case ButtonLook::text:
        // A text button: its label and icon alone, with no frame of its own.
        button->setStyleSheet(QStringLiteral("QPushButton{background:transparent;color:%1;border:none;border-radius:8px;padding:0 12px;}")
                                  .arg(colorName(foreground)));
        break;
    }
    m_actions->layout()->addWidget(button);
    // Qt keeps a child added to an already visible parent hidden until it is shown, and rebuild
    // often runs with the card on screen.
    button->show();
    return button;
}

// Brings the whole card in line with the current state. It works from the state alone and not from
// what was shown before, so it can be called at any time and any number of times.
void TarvoBrowserLauncherScreen::rebuild()
{
    const AppThemeData theme = AppTheme::installed();
    // Copied once, so that all parts of the card describe the same moment.
    const TarvoBrowserInstallState state = m_controller ? m_controller->state() : TarvoBrowserInstallState{};
    const StatusPresentation look = presentationOf(state);

    m_titleText = Tr::appName() + QLatin1Char(' ') + Tr::navBrowser();
    m_title->setFullText(m_titleText);
    m_title->setToolTip(m_titleText);
    // Colours are read from the installed theme on each pass, for the bar as well as for the style
    // sheets below.
    m_bar->restyle();
    setStyleSheet(QStringLiteral("#tarvoBrowserLauncherScreen{background:%1;}"
                                 "#tarvo_browser_destination_title{color:%2;}")
                      .arg(colorName(theme.brightness == Brightness::dark ? AppColors::darkBg() : AppColors::lightBase()),
                           colorName(theme.roles.textPrimary)));
    m_card->setStyleSheet(QStringLiteral("#tarvo_browser_status_panel{background:%1;border:1px solid %2;border-radius:12px;}")
                              .arg(colorName(theme.roles.surface1), colorName(theme.roles.border)));
    m_productIcon->setPixmap(productIcon(64, devicePixelRatioF()));
    m_productIcon->setAccessibleName(m_titleText);
    // Exactly one of the ring and the icon is visible in any phase.
    m_spinner->setVisible(state.phase == Phase::checking);
    m_statusIcon->setVisible(state.phase != Phase::checking);
    // With no icon name the old picture stays in the label, which does not show: only checking has
    // none, and the icon is hidden then.
    if (!look.icon.isEmpty())
        m_statusIcon->setPixmap(AppIcon::icon(look.icon, QColor::fromRgba(look.color), 18).pixmap(18, 18));
    m_message->setText(look.message);
    // The status speaks in its own colour, as its icon does.
    m_message->setStyleSheet(QStringLiteral("color:%1;").arg(colorName(look.color)));
    // Keeps the icon's name readable on the label, as a pixmap does not tell which icon it was
    // made from.
    m_statusIcon->setProperty("iconName", look.icon);
    m_version->setVisible(look.detail.has_value());
    m_version->setText(look.detail.value_or(QString()));
    m_version->setStyleSheet(QStringLiteral("color:%1;").arg(colorName(theme.roles.textSecondary)));

    const bool downloading = state.phase == Phase::downloading;
    const bool installing = state.phase == Phase::installing;
    // The bar serves both working phases, while the amounts and the percentage below belong to the
    // download alone.
    m_progress->setVisible(downloading || installing);
    m_progress->setStyleSheet(QStringLiteral("QProgressBar{background:%1;border:none;border-radius:3px;}"
                                             "QProgressBar::chunk{background:%2;border-radius:3px;}")
                                  .arg(colorName(theme.progressTrack), colorName(look.color)));
    // An empty range turns the bar into a moving busy sign. Installing has no measure to show, and
    // neither has a download whose total size is not known.
    if (installing || (downloading && state.totalBytes < 1)) {
        m_progress->setRange(0, 0);
    } else {
        // A thousand steps move more finely than whole percents: a progress of 0.4567 sets the bar
        // to 457.
        m_progress->setRange(0, 1000);
        m_progress->setValue(int(std::round(state.progress() * 1000)));
    }
    m_bytesRow->setVisible(downloading);
    // Each amount reads as one run with its unit, also inside right-to-left text.
    m_bytes->setText(Tr::browserLauncherDownloadedOfTotal(leftToRightRun(formatBytes(state.receivedBytes)),
                                                          leftToRightRun(formatBytes(state.totalBytes))));
    m_percent->setText(QString::number(state.percentage()) + QLatin1Char('%'));

    // A screen reader gets the card as one sentence run, the status first and then the version if
    // there is one.
    QStringList spoken{look.message};
    if (look.detail)
        spoken << *look.detail;
    m_card->setAccessibleName(spoken.join(QStringLiteral(". ")));
    // The event is built only while an assistive tool is active.
    if (QAccessible::isActive()) {
        QAccessibleEvent changed(m_card, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&changed);
    }

    for (QPushButton* old : m_actions->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly))
        delete old;
    // The click handlers hold the controller weakly, so a click after it is gone does nothing.
    QPointer<TarvoBrowserInstallController> controller = m_controller;
    // Shared by the first install and by both forms of retry, which run the same operation.
    const auto install = [controller] {
        // The empty callback ignores the end of the task; the card follows the work through
        // stateChanged.
        if (controller)
            QCoro::connect(controller->install(), controller.data(), [] {});
    };
    switch (state.phase) {
    // Nothing can be done in these two phases, so the action area stays empty.
    case Phase::checking:
    case Phase::unsupported: break;
    case Phase::notInstalled:
        connect(addButton(Tr::browserLauncherInstall(), QStringLiteral("download"), QStringLiteral("tarvoBrowserInstallButton"), ButtonLook::filled),
                &QPushButton::clicked, this, install);
        break;
    case Phase::downloading:
    case Phase::installing:
        // Download and install share one cancel button, in the quietest look.
        connect(addButton(Tr::commonCancel(), QStringLiteral("close_rounded"), QStringLiteral("tarvoBrowserCancelButton"), ButtonLook::text),
                &QPushButton::clicked, this, [controller] {
                    if (controller)
                        QCoro::connect(controller->cancel(), controller.data(), [] {});
                });
        break;
    case Phase::ready:
        connect(addButton(Tr::browserLauncherOpen(), QStringLiteral("open_in_new"), QStringLiteral("tarvoBrowserOpenButton"), ButtonLook::filled),
                &QPushButton::clicked, this, [this] { openBrowser(); });
        break;
    case Phase::updateAvailable:
        // The installed browser can still be opened, but the filled look goes to the update beside
        // it, as the preferred action.
        connect(addButton(Tr::browserLauncherOpen(), QStringLiteral("open_in_new"), QStringLiteral("tarvoBrowserOpenButton"), ButtonLook::outlined),
                &QPushButton::clicked, this, [this] { openBrowser(); });
        connect(addButton(Tr::browserLauncherUpdate(), QStringLiteral("system_update"), QStringLiteral("tarvoBrowserUpdateButton"), ButtonLook::filled),
                &QPushButton::clicked, this, [controller] {
                    if (controller)
                        QCoro::connect(controller->update(), controller.data(), [] {});
                });
        break;
    case Phase::error:
        // A failure need not mean that there is no browser: when the state names an executable,
        // opening is offered next to the retry. Without one, retry stands alone.
        if (state.executablePath) {
            connect(addButton(Tr::browserLauncherOpen(), QStringLiteral("open_in_new"), QStringLiteral("tarvoBrowserOpenButton"), ButtonLook::outlined),
                    &QPushButton::clicked, this, [this] { openBrowser(); });
            connect(addButton(Tr::commonRetry(), QStringLiteral("refresh"), QStringLiteral("tarvoBrowserRetryButton"), ButtonLook::filled),
                    &QPushButton::clicked, this, install);
        } else {
            connect(addButton(Tr::commonRetry(), QStringLiteral("refresh"), QStringLiteral("tarvoBrowserRetryButton"), ButtonLook::outlined),
                    &QPushButton::clicked, this, install);
        }
        break;
    }
}

// Starts the browser with the pending address, if there is one, and returns at once; the outcome
// is handled when the coroutine resumes.
void TarvoBrowserLauncherScreen::openBrowser()
{
    if (!m_controller)
        return;
    const std::optional<QString> address = m_pending ? m_pending->value() : std::nullopt;
    QPointer<TarvoBrowserLauncherScreen> self(this);
    // The lambda captures nothing and takes its values as parameters. Parameters are copied into
    // the coroutine's frame, while captures would die with this temporary lambda at the first
    // suspension.
    [](QPointer<TarvoBrowserLauncherScreen> screen, QPointer<TarvoBrowserInstallController> controller,
       std::optional<QString> url) -> QCoro::Task<> {
        bool failed = false;
        // A failure arrives as an exception, either from the call itself or from the wait; both
        // end in the same flag.
        try {
            QCoro::Task<> opening = controller->open(url);
            co_await opening;
        } catch (const std::exception&) {
            failed = true;
        }
        // The screen may have been destroyed during the wait, so nothing of it is touched before
        // this check.
        if (!screen)
            co_return;
        // The address is dropped only after a successful start. A failed one stays in the holder,
        // and the next click tries it again.
        if (!failed) {
            if (screen->m_pending)
                screen->m_pending->set(std::nullopt);
            co_return;
        }
        // Left meanwhile: nothing to tell and nothing to refresh.
        if (!screen->isVisible())
            co_return;
        AppSnackBar::error(screen, Tr::browserLauncherOpenFailed());
        // Checked separately from the screen, since the controller has its own lifetime and may
        // have gone during the wait.
        if (controller)
            controller->refreshLater();
    }(self, m_controller, address);
}


// Chooses between a row and a column from the new width: a screen 700 wide leaves 668 to compare
// with kRowWidth. The card's limit of 760 plays no part in the comparison.
void TarvoBrowserLauncherScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The card's own room decides, inside the body's margins (16 on either side).
    const bool row = event->size().width() - 32 >= kRowWidth;
    m_cardLayout->setDirection(row ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    // The alignment has to change with the direction: in a row the buttons are centred in the
    // card's height, in a column they start at the left edge under the text.
    m_cardLayout->setAlignment(m_actions, row ? Qt::AlignVCenter : (Qt::AlignLeft | Qt::AlignTop));
}

} // namespace tarvo
