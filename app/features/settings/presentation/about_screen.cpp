/*
 * Builds the about page: the product and its version, a short introduction, a row that checks for
 * updates, and links to the legal pages and the contact. The brand's look selects one of two
 * layouts, and both take their rows from linkRow and updateRow and their targets from
 * aboutLinksFor. A tap on the update row starts a coroutine that may outlast the widget, so the
 * coroutine holds a guarded pointer and looks at it before touching anything. m_checking records a
 * running check, and refreshUpdateRow has to follow each change of it.
 */
#include "features/settings/presentation/about_screen.h"

#include "core/config/brand_look.h"
#include "core/l10n/app_localizations.h"
#include "core/l10n/localization.h"
#include "core/logging/app_logger.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "core/theme/brand_colors.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/app_snack_bar.h"
#include "core/widgets/destination_page.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/label_direction.h"
#include "core/widgets/reading_arrow.h"
#include "core/widgets/turning_ring.h"
#include "features/settings/presentation/settings_controls.h"
#include "features/settings/presentation/providers/settings_hooks.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <QVBoxLayout>

#include <exception>

namespace tarvo {

namespace {


QUrl site(Brand brand, const QString& path) { return QUrl(BrandConfig::forBrand(brand).websiteUri(path)); }

// A mailto link has no host; the address is the path of the URL.
QUrl supportMail(Brand brand)
{
    QUrl mail;
    mail.setScheme(QStringLiteral("mailto"));
    mail.setPath(BrandConfig::forBrand(brand).supportEmail());
    return mail;
}

// The about rows are parted by the application's own divider, a full-width rule in the theme's
// divider colour, not by the faint indented rule between settings rows.
QFrame* aboutDivider()
{
    // Made without a parent, so the caller has to place it in a layout or card that takes it over.
    auto* divider = new QFrame;
    divider->setObjectName(QStringLiteral("about_divider"));
    divider->setFrameShape(QFrame::HLine);
    return divider;
}

QLabel* linkChevron()
{
    auto* label = new QLabel;
    label->setObjectName(QStringLiteral("about_link_open"));
    // The colour is taken from the theme installed at the moment the label is made.
    const QColor muted = AppColors::qcolor(AppColors::muted(AppTheme::installed().brightness));
    label->setPixmap(AppIcon::icon(QStringLiteral("open_in_new_rounded"), muted, 16).pixmap(16, 16));
    label->setFixedSize(16, 16);
    return label;
}


} // namespace

AboutLinks aboutLinksFor(Brand brand)
{
    const ScreensLook& look = brandLook(brand).screens;
    const auto page = [brand](const char* path) { return site(brand, QString::fromLatin1(path)); };
    AboutLinks links{page(look.aboutTermsPath), page(look.aboutPrivacyPath),
                     look.aboutContactPath ? page(*look.aboutContactPath) : supportMail(brand), std::nullopt};
    if (look.aboutCopyrightPath)
        links.copyright = page(*look.aboutCopyrightPath);
    return links;
}

// Exactly one of the two builders runs, and only here. Each installs its own top-level layout on
// this widget, and a widget accepts just one.
SettingsAboutSection::SettingsAboutSection(ProviderContainer& container, Brand brand, QWidget* parent)
    : QWidget(parent), m_container(container), m_brand(brand)
{
    setObjectName(QStringLiteral("settings_about_section"));
    if (brandLook(brand).screens.aboutTileHeader)
        buildTiled();
    else
        buildShared();
}

void SettingsAboutSection::buildShared()
{
    const AppThemeData theme = AppTheme::installed();
    const AboutLinks links = aboutLinksFor(m_brand);
    const QString appName = BrandConfig::forBrand(m_brand).displayName();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* intro = new SpacedLabel(introText(appName), 1.55);
    intro->setObjectName(QStringLiteral("about_intro"));
    intro->setWordWrap(true);
    intro->setContentsMargins(16, 16, 16, 12);
    intro->setFont(AppTypography::textTheme().bodySmall.font(intro->font()));
    intro->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(AppColors::css(AppColors::muted(theme.brightness))));
    QString version = QStringLiteral("v") + AppConstants::appVersion();
    // The short source hash follows in brackets only when the build carries a hash that passes as
    // a full one; otherwise the version stands alone.
    if (BuildInfo::isFullSha(BuildInfo::sourceSha()))
        version += QStringLiteral(" (") + BuildInfo::shortSourceSha() + QLatin1Char(')');
    // The row has neither a trailing widget nor a tap action, as it only informs.
    auto* product = new SettingsRow(QStringLiteral("info_outline_rounded"), appName, version, nullptr);
    product->setObjectName(QStringLiteral("about_product"));

    QList<QWidget*> first{intro, aboutDivider(), product};
    // checkNow may be empty, and then there is no update row and m_updateRow is not set. This is
    // decided once, while the section is built.
    if (bool(m_container.read(settingsUpdateCheckProvider).checkNow)) {
        first.append(aboutDivider());
        first.append(updateRow());
    }
    column->addWidget(settingsCard(first));
    column->addSpacing(16);
    QList<QWidget*> second{linkRow(QStringLiteral("settings_legal_terms"), QStringLiteral("description_outlined"),
                                   QStringLiteral("settings.aboutTerms"), links.terms),
                           aboutDivider(),
                           linkRow(QStringLiteral("settings_legal_privacy"), QStringLiteral("shield_outlined"),
                                   QStringLiteral("settings.aboutPrivacy"), links.privacy),
                           aboutDivider(),
                           linkRow(QStringLiteral("settings_contact"), QStringLiteral("alternate_email_rounded"),
                                   QStringLiteral("settings.aboutContact"), links.contact)};
    column->addWidget(settingsCard(second));
    column->addSpacing(24);
    // Takes up the spare height, so that the cards stay at the top and are not stretched.
    column->addStretch(1);
}

void SettingsAboutSection::buildTiled()
{
    const AppThemeData theme = AppTheme::installed();
    const AboutLinks links = aboutLinksFor(m_brand);
    const QString appName = BrandConfig::forBrand(m_brand).displayName();
    const AppTextTheme& text = AppTypography::textTheme();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The header: the brand's tile with the save mark, then the name over the version.
    auto* header = new QHBoxLayout;
    header->setSpacing(24);
    auto* tile = new QLabel;
    tile->setObjectName(QStringLiteral("about_brand_tile"));
    tile->setFixedSize(80, 80);
    tile->setAlignment(Qt::AlignCenter);
    // A brand that sets no colour for its navigation rail gets the theme's accent colour.
    const QRgb tileFill = BrandColors::forBrand(m_brand).navRailBg.value_or(theme.roles.accent);
    tile->setStyleSheet(QStringLiteral("QLabel#about_brand_tile { background: %1; border-radius: 8px; }").arg(AppColors::css(tileFill)));
    tile->setPixmap(AppIcon::icon(QStringLiteral("save_alt_rounded"), Qt::white, 44).pixmap(44, 44));
    header->addWidget(tile, 0, Qt::AlignVCenter);
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    // This stretch and the one after the version centre the two lines against the 80 pixel tile.
    names->addStretch(1);
    auto* name = new QLabel(appName);
    name->setObjectName(QStringLiteral("about_name"));
    // A copy, so that the heavier weight does not alter the shared text theme.
    AppTextStyle nameStyle = text.headlineSmall;
    nameStyle.weight = 700;
    nameStyle.letterSpacing = 0;
    name->setFont(nameStyle.font(name->font()));
    name->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(AppColors::css(theme.roles.textPrimary)));
    // The product's name and its version are Latin: they still start beside the tile in an
    // Arabic screen, not across the page where their letters would put them.
    followLayoutDirection(name);
    names->addWidget(name);
    auto* version = new QLabel(QStringLiteral("v") + AppConstants::appVersion());
    version->setObjectName(QStringLiteral("about_version"));
    version->setFont(text.bodyMedium.font(version->font()));
    version->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(AppColors::css(theme.roles.textSecondary)));
    followLayoutDirection(version);
    names->addWidget(version);
    names->addStretch(1);
    header->addLayout(names, 1);
    column->addLayout(header);

    column->addSpacing(24);
    auto* intro = new SpacedLabel(introText(appName), 1.55);
    intro->setObjectName(QStringLiteral("about_intro"));
    intro->setWordWrap(true);
    intro->setFont(text.bodyMedium.font(intro->font()));
    intro->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(AppColors::css(theme.roles.textSecondary)));
    column->addWidget(intro);

    column->addSpacing(32);
    auto* box = new QFrame;
    box->setObjectName(QStringLiteral("about_links_box"));
    // The selector names this one frame. A rule for plain QFrame would also give a border to the
    // dividers and labels inside, since QLabel is a QFrame too.
    box->setStyleSheet(QStringLiteral("QFrame#about_links_box { background: %1; border: 1px solid %2; border-radius: 8px; }")
                           .arg(AppColors::css(theme.roles.surface1), AppColors::css(theme.roles.border)));
    auto* rows = new QVBoxLayout(box);
    // Keeps the rows off the box's one pixel border, which they would otherwise cover.
    rows->setContentsMargins(1, 1, 1, 1);
    rows->setSpacing(0);
    // The rows are collected first because two of them are optional. The loop below then puts a
    // divider before each row but the first, so five rows get four dividers whichever rows are
    // present.
    QList<QWidget*> entries;
    if (bool(m_container.read(settingsUpdateCheckProvider).checkNow))
        entries.append(updateRow());
    entries.append(linkRow(QStringLiteral("settings_legal_terms"), QStringLiteral("description_outlined"),
                           QStringLiteral("settings.aboutTerms"), links.terms));
    entries.append(linkRow(QStringLiteral("settings_legal_privacy"), QStringLiteral("shield_outlined"),
                           QStringLiteral("settings.aboutPrivacy"), links.privacy));
    if (links.copyright)
        entries.append(linkRow(QStringLiteral("settings_legal_copyright"), QStringLiteral("copyright_rounded"),
                               QStringLiteral("settings.aboutCopyright"), *links.copyright));
    entries.append(linkRow(QStringLiteral("settings_contact"), QStringLiteral("alternate_email_rounded"),
                           QStringLiteral("settings.aboutContact"), links.contact));
    for (int i = 0; i < entries.size(); ++i) {
        if (i > 0)
            rows->addWidget(aboutDivider());
        rows->addWidget(entries.at(i));
    }
    column->addWidget(box);
    column->addSpacing(24);
    column->addStretch(1);
}

// The name is handed over as a value, so each translation can put it where its grammar needs it.
QString SettingsAboutSection::introText(const QString& appName)
{
    return l10n(QStringLiteral("settings.aboutPolicyIntro"), {{QStringLiteral("appName"), appName}});
}

// Creates the row, keeps it in m_updateRow for refreshUpdateRow and returns it. Arrow and ring are
// both made now, and later only their visibility changes; refreshUpdateRow finds them by object
// name, so the names must match in both methods.
QWidget* SettingsAboutSection::updateRow()
{
    // The chevron, or while a check runs a small turning ring in its place.
    auto* trailing = new QWidget;
    auto* line = new QHBoxLayout(trailing);
    line->setContentsMargins(0, 0, 0, 0);
    auto* chevron = new QLabel(trailing);
    chevron->setObjectName(QStringLiteral("about_update_chevron"));
    chevron->setProperty("readingArrow", true);
    chevron->setFixedSize(20, 20);
    // The tiled layout draws its rows in the theme's roles, the shared one in the muted text colour.
    const AppThemeData theme = AppTheme::installed();
    const QColor muted = AppColors::qcolor(brandLook(m_brand).screens.aboutTileHeader ? theme.roles.textMuted
                                                                                      : AppColors::muted(theme.brightness));
    // The icon turns itself round while the application reads right to left.
    onReadingDirection(chevron, [chevron, muted] {
        chevron->setPixmap(AppIcon::icon(QStringLiteral("chevron_right_rounded"), muted, 20).pixmap(20, 20));
    });
    line->addWidget(chevron);
    auto* busy = new TurningRing(2, 1, trailing);
    busy->setObjectName(QStringLiteral("about_update_progress"));
    busy->setFixedSize(16, 16);
    // Hidden until refreshUpdateRow shows it for a running check.
    busy->setVisible(false);
    line->addWidget(busy);
    m_updateRow = new SettingsRow(QStringLiteral("system_update_rounded"), l10n("settings.aboutCheckUpdates"), {},
                                  trailing, [this] { checkForUpdates(); });
    m_updateRow->setObjectName(QStringLiteral("about_check_updates"));
    return m_updateRow;
}

// Brings the row in line with m_checking: ring or arrow, tappable or not. It changes no state
// itself, so it can be called again at no cost.
void SettingsAboutSection::refreshUpdateRow()
{
    // There is no row when the section was built without an update check.
    if (!m_updateRow)
        return;
    if (auto* busy = m_updateRow->findChild<QWidget*>(QStringLiteral("about_update_progress")))
        busy->setVisible(m_checking);
    if (auto* chevron = m_updateRow->findChild<QWidget*>(QStringLiteral("about_update_chevron")))
        chevron->setVisible(!m_checking);
    // An empty action takes the tap away during a check; the test of m_checking in checkForUpdates
    // covers any other way in.
    if (m_checking)
        m_updateRow->setTapAction({});
    else
        m_updateRow->setTapAction([this] { checkForUpdates(); });
}

// Runs one update check at a time and returns before the answer is there. The outcome comes as a
// message on screen and through updateCheckFinished.
void SettingsAboutSection::checkForUpdates()
{
    auto check = m_container.read(settingsUpdateCheckProvider).checkNow;
    if (m_checking || !check)
        return;
    // Must be set before the coroutine is started. A QCoro task runs at once up to its first
    // suspension, so a check that finishes immediately would clear the flag first, and setting it
    // afterwards would leave the row busy.
    m_checking = true;
    refreshUpdateRow();
    // The lambda captures nothing and takes what it needs as parameters. Parameters are copied
    // into the coroutine's frame, while captures would live in the local object run, which is gone
    // once checkForUpdates returns.
    auto run = [](QPointer<SettingsAboutSection> self, std::function<QCoro::Task<bool>()> check) -> QCoro::Task<void> {
        bool found = false;
        QString failure;
        // Starting the check and awaiting it are inside the same try, so an exception from either
        // is caught here and does not leave the task.
        try {
            QCoro::Task<bool> checking = check();
            found = co_await checking;
        } catch (const std::exception& error) {
            failure = QString::fromUtf8(error.what());
        } catch (...) {
            // Needs some text, because a failure that is not empty is what marks the check as
            // failed below.
            failure = QStringLiteral("unknown error");
        }
        // Logged before the test of self, so a failure is recorded even when the section has been
        // closed meanwhile.
        if (!failure.isEmpty())
            appLogger().warning(QStringLiteral("Manual update check failed: ") + failure);
        // QPointer turns null when the section is destroyed during the wait; nothing of it may be
        // used after that.
        if (!self)
            co_return;
        // The row is made ready again before the message and the signal go out, so a receiver can
        // start the next check straight away.
        self->m_checking = false;
        self->refreshUpdateRow();
        // A failed check is not an up-to-date answer.
        if (!failure.isEmpty())
            AppSnackBar::error(self, AppLocalizations::homeUpdateCheckFailed());
        else if (!found)
            AppSnackBar::success(self, l10n("settings.aboutUpToDate"));
        // Sent after a failed check, an up-to-date answer and a found update alike, provided the
        // section still exists. For a found update this method shows no message of its own.
        Q_EMIT self->updateCheckFinished();
    };
    detachTask(run(QPointer<SettingsAboutSection>(this), check));
}

SettingsRow* SettingsAboutSection::linkRow(const QString& key, const QString& icon, const QString& titleKey, const QUrl& url)
{
    // The URL is captured by value, since the parameter is only a reference and the row is tapped
    // long after this call.
    auto* row = new SettingsRow(icon, l10n(titleKey), {}, linkChevron(), [this, url] { open(url); });
    row->setObjectName(key);
    return row;
}

// A failure to open the link is logged and goes no further, so the exception does not travel into
// Qt's event handling.
void SettingsAboutSection::open(const QUrl& url)
{
    try {
        m_container.read(settingsDesktopProvider).openUrl(url);
    } catch (const std::exception& error) {
        // Of the URL only the scheme goes into the message, such as mailto, and not the full
        // address.
        appLogger().warning(QStringLiteral("Could not open ") + url.scheme() + QStringLiteral(" destination: ")
                            + QString::fromUtf8(error.what()));
    }
}

AboutScreen::AboutScreen(ProviderContainer& container, Brand brand, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("about_screen"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // The section scrolls inside the page's frame, as wide as the page allows up to 980.
    auto* scroll = new QScrollArea;
    // Lets the holder follow the width of the viewport; otherwise it would keep its own size and
    // the wrapped text would not adapt.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("about_holder"));
    // The selector names the holder alone, so the transparent background does not spread to the
    // cards inside it.
    holder->setStyleSheet(QStringLiteral("#about_holder { background: transparent; }"));
    auto* body = new QVBoxLayout(holder);
    body->setContentsMargins(0, 0, 0, 0);
    m_section = new SettingsAboutSection(container, brand, holder);
    body->addWidget(m_section);
    body->addStretch(1);
    // Comes after the holder has its layout, as QScrollArea requires, and hands the holder over to
    // the scroll area.
    scroll->setWidget(holder);
    auto* page = new DestinationPage(l10n("settingsSection.about"), scroll, 980, {}, this);
    page->bar()->titleLabel()->setObjectName(QStringLiteral("about_title"));
    column->addWidget(page);
}

} // namespace tarvo
