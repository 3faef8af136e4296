/*
 * Draws the recent failures as cards or, in the compact look, as rows that fold open, each with
 * the actions that may help. A rebuild discards the widgets and makes them again from the failure
 * groups, the dismissed set and the signed-in platforms, after each group was turned into a plain
 * view of texts and flags. Dismissing and restoring only write to the dismissed set, whose signal
 * leads back to a rebuild. What has to survive a rebuild, such as which rows are open, is kept in
 * members under the latest download's id.
 */
#include "features/support/presentation/recent_problems.h"

#include "core/l10n/bidi_text.h"
#include "core/l10n/l10n.h"
#include "core/navigation/browser_open_coordinator.h"
#include "core/navigation/navigation_notifier.h"
#include "features/settings/presentation/providers/settings_initial_section.h"
#include "core/services/backend_providers.h"
#include "core/theme/app_theme.h"
#include "core/utils/platform_detector.h"
#include "core/utils/video_platform.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/app_snack_bar.h"
#include "core/widgets/elided_label.h"
#include "features/downloads/domain/rules/download_error_classifier.h"
#include "features/support/domain/dismissed_failures_notifier.h"
#include "features/support/presentation/create_ticket_dialog.h"
#include "features/support/presentation/support_flow_layout.h"
#include "features/support/presentation/support_look.h"
#include "features/support/presentation/providers/support_providers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QShowEvent>
#include <QTimer>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace tarvo {

namespace {

// Grows a failure's details from nothing to their height, or shrinks them back before they go,
// in 160 ms easing out; the height follows the width they are laid out at.
void revealSupportFailureDetails(QWidget* details, bool opening, std::function<void()> closed = {})
{
    // A child of the details, so it goes with them if a rebuild deletes them halfway, and the
    // callbacks below never run on a dead widget.
    auto* change = new QVariantAnimation(details);
    change->setObjectName(QStringLiteral("support-failure-details-height"));
    change->setStartValue(opening ? 0.0 : 1.0);
    change->setEndValue(opening ? 1.0 : 0.0);
    change->setDuration(160);
    change->setEasingCurve(QEasingCurve::OutCubic);
    // The full height is measured anew on each step, since a resize meanwhile changes how the text
    // wraps. With a full height of 120, a value of 0.25 caps the details at 30.
    QObject::connect(change, &QVariantAnimation::valueChanged, details, [details](const QVariant& value) {
        const int width = details->width() > 0 ? details->width() : details->parentWidget()->width();
        const int full = details->hasHeightForWidth() ? details->heightForWidth(width) : details->sizeHint().height();
        details->setMaximumHeight(qRound(value.toDouble() * std::max(full, 0)));
    });
    // Opened details lose the cap, or text that wraps to more lines in a narrower window would be
    // cut off. Closed ones stay at zero height until the callback has them removed.
    QObject::connect(change, &QVariantAnimation::finished, details, [details, opening, closed] {
        if (opening)
            details->setMaximumHeight(QWIDGETSIZE_MAX);
        else if (closed)
            closed();
    });
    // Capped before the first step, so the details cannot flash up at full height.
    if (opening)
        details->setMaximumHeight(0);
    change->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace

namespace {

QLabel* problemIcon(const QString& name, QRgb colour, int size, QWidget* parent)
{
    auto* icon = new QLabel(parent);
    icon->setPixmap(AppIcon::icon(name, QColor::fromRgba(colour), size).pixmap(size, size));
    icon->setFixedSize(size, size);
    return icon;
}

QLabel* plainLabel(const QString& text, QWidget* parent, bool bold = false)
{
    auto* label = new QLabel(parent);
    // A label otherwise guesses the format, and a text that looks like markup would be rendered
    // instead of shown as it is.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    // Leading edge in either direction, whatever script the text itself is in.
    label->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    if (bold) {
        QFont font = label->font();
        font.setBold(true);
        label->setFont(font);
    }
    return label;
}

// A square icon button of the card's header line. The theme's least button width would widen it
// past the room the header's layout keeps for it, over the title beside it.
QPushButton* headerIconButton(const QString& name, const QString& tooltip, QWidget* parent)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(name);
    button->setProperty("variant", QStringLiteral("text"));
    button->setStyleSheet(
        QStringLiteral("QPushButton { min-width: 32px; max-width: 32px; min-height: 32px; max-height: 32px; padding: 0; }"));
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    button->setFixedSize(32, 32);
    return button;
}

QPushButton* dismissButton(QWidget* parent)
{
    QPushButton* button = headerIconButton(QStringLiteral("support-dismiss-problem"), l10n(QStringLiteral("support.dismissProblem")), parent);
    button->setIcon(AppIcon::icon(QStringLiteral("close_rounded"), QColor::fromRgba(AppTheme::installed().roles.textMuted), 18));
    return button;
}

// The Pelkin row puts its action strip into the header line from 860 wide.
class PelkinFailureRow : public QFrame {
public:
    PelkinFailureRow(QHBoxLayout* header, QVBoxLayout* under, QWidget* parent)
        : QFrame(parent), m_header(header), m_under(under)
    {
    }
    void setStrip(QWidget* strip)
    {
        m_strip = strip;
        // Forgets the last placement, so that place() also acts on a new strip when the row is
        // still on the same side of 860.
        m_wide.reset();
        place(width() >= 860);
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QFrame::resizeEvent(event);
        place(event->size().width() >= 860);
    }

private:
    // Moves the strip only when the width crosses 860: going from 900 to 1000 does nothing, going
    // on to 850 puts it under the header. While there is no strip m_wide stays unset, so resizes
    // before setStrip() do not count as a placement.
    void place(bool wide)
    {
        if (!m_strip || m_wide == wide)
            return;
        m_wide = wide;
        // Taken out of both layouts, as removing a widget from a layout that does not hold it does
        // nothing; the strip's last place need not be known.
        m_header->removeWidget(m_strip);
        m_under->removeWidget(m_strip);
        // Index 2 comes after the icon and the titles that addFailureTitles() puts in first, and
        // before the expand and dismiss buttons. Another item at the front of the header would
        // shift the strip.
        if (wide)
            m_header->insertWidget(2, m_strip);
        else
            m_under->insertWidget(0, m_strip);
        // Under the header line the strip keeps 12 from it; in the line it sits flush.
        m_strip->setContentsMargins(0, wide ? 0 : 12, 0, 0);
        m_strip->setProperty("inHeader", wide);
    }
    QWidget* m_strip = nullptr;
    QHBoxLayout* m_header;
    QVBoxLayout* m_under;
    std::optional<bool> m_wide;
};

} // namespace

// The first action that has a settings section decides, in the order of the list: useVpn followed
// by freeDiskSpace gives the advanced section. Without such an action the result is empty and no
// settings button appears.
std::optional<SettingsSection> settingsSectionForRecommendedActions(const QList<RecommendedAction>& actions)
{
    for (const RecommendedAction& action : actions) {
        switch (action.type) {
        case RecommendedActionType::checkNetwork:
        case RecommendedActionType::useVpn:
            return SettingsSection::advanced;
        case RecommendedActionType::changeSavePath:
        case RecommendedActionType::freeDiskSpace:
            return SettingsSection::files;
        default:
            break;
        }
    }
    return std::nullopt;
}

// Works out what one entry shows, without touching a widget, so both looks draw from the same
// result. The group's latest download speaks for the whole group; the earlier attempts only count
// in the summary line.
FailureGroupView describeFailureGroup(const FailureGroup& group, const ErrorDiagnosticsNotifier& diagnostics,
                                      const QStringList& signedInPlatforms)
{
    const DownloadEntity& download = group.latest();
    FailureGroupView view;
    view.diagnosis = diagnostics.diagnose(download);
    view.section = settingsSectionForRecommendedActions(view.diagnosis.actions);
    const VideoPlatform platform = PlatformDetector::detectPlatform(download.url);
    // A code found in the stored message wins over the one the diagnosis arrived at.
    view.code = DownloadErrorCodeX::fromStoredMessage(download.errorMessage).value_or(view.diagnosis.code);
    // Needs both a login address for the platform and an error for which the classifier offers
    // signing in.
    view.offersSignIn = PlatformDetector::getLoginUrl(platform).has_value() &&
                        DownloadErrorClassifier::offersSignInButton(view.code, download.errorMessage.value_or(QString()), true);
    // A bot wall still gets the browser button, but keeps the diagnosis's own title, explanation
    // and tips instead of the sign-in wording.
    view.needsSignIn = view.offersSignIn && view.code != DownloadErrorCode::botWall;
    QString platformName = platform == VideoPlatform::unknown ? QString() : videoPlatformName(platform);
    // A name such as "vimeo" becomes "Vimeo". The check also keeps the index off an empty string,
    // which is what an unknown platform yields; the name stored with the download then stands in.
    if (!platformName.isEmpty())
        platformName[0] = platformName[0].toUpper();
    else
        platformName = download.platform;
    // Compared with the plain platform name, ignoring case. It only chooses the wording: an
    // expired sign-in for a platform in the list, a missing one otherwise.
    bool signedInBefore = false;
    for (const QString& signedIn : signedInPlatforms)
        signedInBefore = signedInBefore || signedIn.compare(videoPlatformName(platform), Qt::CaseInsensitive) == 0;
    // A missing or blank title gives way to the file name.
    view.titleLine = download.title && !download.title->trimmed().isEmpty() ? download.title->trimmed() : download.filename;
    view.headline = view.needsSignIn ? l10nArgs(QStringLiteral("downloads.needsSignInTitle"), {platformName}) : view.diagnosis.title;
    const QString separator = QStringLiteral(" \u00B7 ");
    view.summaryLine = leftToRightRun(download.platform) + separator + view.headline;
    // One failure reads "platform · headline"; from the second attempt on, a third part gives the
    // count.
    if (group.count() >= 2)
        view.summaryLine += separator + l10nArgs(QStringLiteral("support.attempts"), {QString::number(group.count())});
    if (view.needsSignIn)
        view.explanation = l10nArgs(signedInBefore ? QStringLiteral("downloads.signInExpired") : QStringLiteral("downloads.needsSignIn"),
                                    {platformName});
    else
        view.explanation = view.diagnosis.explanation;
    // Left empty when a sign-in is needed, as the explanation then already names the step to take.
    if (!view.needsSignIn)
        for (const RecommendedAction& action : view.diagnosis.actions)
            view.tips << action.description;
    view.canRetry = download.canRetry();
    return view;
}

CreateTicketPrefill ticketPrefillFor(const DownloadEntity& download, const ErrorDiagnosticsNotifier& diagnostics)
{
    const ErrorDiagnosis diagnosis = diagnostics.diagnose(download);
    CreateTicketPrefill prefill;
    prefill.subject = failureSubject(download);
    // The address goes into a ticket: no user information, no credential values.
    prefill.message = diagnosis.title + QLatin1Char('\n') + diagnosis.explanation + QStringLiteral("\n\n") +
                      redactedFailingUrl(download.url);
    // Has to be one of the values in the ticket dialog's category menu; for another one the menu
    // would fall back to "general".
    prefill.category = QStringLiteral("technical");
    return prefill;
}

RecentProblems::RecentProblems(ProviderContainer& container, Brand brand, QWidget* parent)
    : QWidget(parent), m_container(container), m_brand(brand)
{
    setObjectName(QStringLiteral("support-recent-problems"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    connect(&container.read(recentFailureGroupsProvider), &RecentFailureGroups::changed, this, &RecentProblems::rebuild);
    // Needed beside the groups' signal, because the restore button's count can change while the
    // groups stay equal. The groups object was read on the line before, so its own connection to
    // this notifier is the older one: Qt calls slots in order of connection, and the groups are
    // already recomputed when this rebuild reads them.
    connect(&container.read(dismissedFailuresProvider), &DismissedFailuresNotifier::stateChanged, this, &RecentProblems::rebuild);
    // A sign-in made since the list was built changes what its entries say.
    connect(&container.read(recentFailureGroupsProvider), &RecentFailureGroups::changed, this, &RecentProblems::readSignedIn);
    readSignedIn();
    // Not left to the sign-in reply: an empty reply equals the initial list and would draw
    // nothing.
    rebuild();
}

void RecentProblems::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Signing in happens elsewhere and need not change the failure groups, so the list is read
    // again each time the widget appears.
    readSignedIn();
}

// Asks the host in the background; until the answer comes, the entries show what the last one
// said. With the hook unfilled the list stays empty and a needed sign-in is never worded as
// expired.
void RecentProblems::readSignedIn()
{
    SupportHost& host = m_container.read(supportHostProvider);
    if (!host.signedInPlatforms)
        return;
    QPointer<RecentProblems> self(this);
    QCoro::Task<QStringList> reading = host.signedInPlatforms();
    QCoro::connect(std::move(reading), this, [self](const QStringList& platforms) {
        // An unchanged answer stops here, since this runs on each show and a rebuild would replace
        // all the rows for nothing.
        if (self && platforms != self->m_signedIn)
            self->setSignedInPlatforms(platforms);
    });
}

void RecentProblems::setSignedInPlatforms(QStringList platforms)
{
    m_signedIn = std::move(platforms);
    rebuild();
}

void RecentProblems::dismissAll()
{
    // All ids are gathered before the one call. Dismissing inside the loop could make the provider
    // regroup and replace the very list being walked.
    QList<qint64> ids;
    for (const FailureGroup& group : m_container.read(recentFailureGroupsProvider).groups())
        ids << group.ids();
    m_container.read(dismissedFailuresProvider).dismiss(ids);
}

void RecentProblems::retry(const DownloadEntity& download)
{
    SupportHost& host = m_container.read(supportHostProvider);
    if (host.retry)
        host.retry(download.id);
    AppSnackBar::info(this, l10n(QStringLiteral("support.retryStarted")));
}

void RecentProblems::openSettings(SettingsSection section)
{
    // Set before navigating, so that the settings tab finds its section when it comes up.
    m_container.read(settingsInitialSectionProvider).set(section);
    m_container.read(navigationProvider).navigateToTab(destination::settings);
}

void RecentProblems::openInBrowser(const DownloadEntity& download)
{
    const QString address = download.browserUrl();
    // A download without a browser address opens nothing.
    if (address.isEmpty())
        return;
    m_container.read(browserOpenCoordinatorProvider).openLater(address);
}

void RecentProblems::createTicket(const DownloadEntity& download)
{
    // The callback holds the container and not this widget, because the dialog's submit() runs its
    // own copy of it even when the dialog is gone by then. The container therefore has to outlive
    // a running request.
    ProviderContainer* container = &m_container;
    CreateTicketDialog::open(this, m_container.readShared(backendServiceProvider),
                             [container] { container->read(ticketsProvider).invalidate(); },
                             ticketPrefillFor(download, m_container.read(errorDiagnosticsProvider)));
}

// Buttons appear in a fixed order: browser, retry, settings, ticket. The first three depend on the
// view, while the ticket button is there for each failure. The flow layout wraps them where the
// strip is narrow.
QWidget* RecentProblems::actionButtons(const FailureGroup& group, const FailureGroupView& view, bool pelkin, QWidget* parent)
{
    auto* strip = new QWidget(parent);
    strip->setObjectName(QStringLiteral("support-failure-actions"));
    auto* flow = new SupportFlowLayout(strip, 8, 4);
    // A copy, because the handlers below run long after the group reference is valid: the provider
    // may have replaced its list by then.
    const DownloadEntity download = group.latest();
    QPointer<RecentProblems> self(this);
    if (view.offersSignIn) {
        QPushButton* open = supportCompactButton(l10n(QStringLiteral("home.cta.openBrowser")),
                                                 pelkin ? SupportButtonKind::outlined : SupportButtonKind::filled, {}, strip);
        open->setObjectName(QStringLiteral("support-action-open-browser"));
        connect(open, &QPushButton::clicked, this, [self, download] {
            if (self)
                self->openInBrowser(download);
        });
        flow->addWidget(open);
    }
    if (view.canRetry) {
        QPushButton* retry = supportCompactButton(l10n(QStringLiteral("common.retry")),
                                                  pelkin ? SupportButtonKind::outlined : SupportButtonKind::tonal, {}, strip);
        retry->setObjectName(QStringLiteral("support-action-retry"));
        connect(retry, &QPushButton::clicked, this, [self, download] {
            if (self)
                self->retry(download);
        });
        flow->addWidget(retry);
    }
    if (view.section) {
        QPushButton* settings = supportCompactButton(l10n(QStringLiteral("support.openSettings")), SupportButtonKind::outlined, {}, strip);
        settings->setObjectName(QStringLiteral("support-action-open-settings"));
        // Copied out, as the view lives only for one turn of the loop in rebuild().
        const SettingsSection section = *view.section;
        connect(settings, &QPushButton::clicked, this, [self, section] {
            if (self)
                self->openSettings(section);
        });
        flow->addWidget(settings);
    }
    QPushButton* ticket = supportCompactButton(l10n(QStringLiteral("support.newTicket")), SupportButtonKind::text, {}, strip);
    ticket->setObjectName(QStringLiteral("support-action-new-ticket"));
    connect(ticket, &QPushButton::clicked, this, [self, download] {
        if (self)
            self->createTicket(download);
    });
    flow->addWidget(ticket);
    return strip;
}

// Fills the first two places of the header, icon and titles; callers add their buttons after it.
// The titles take all the stretch, which pushes the buttons to the far edge.
void RecentProblems::addFailureTitles(QHBoxLayout* header, const FailureGroupView& view, QWidget* parent)
{
    header->setSpacing(10);
    header->addWidget(problemIcon(QStringLiteral("error_outline"), 0xFFDC2626, 20, parent), 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    // Cut with an ellipsis where the buttons' room begins, not mid-letter, and started at the
    // screen's reading start whatever script the title is in.
    auto* title = new ElidedLabel(view.titleLine, 1, parent);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    title->setObjectName(QStringLiteral("support-failure-title"));
    titles->addWidget(title);
    QLabel* summary = supportMutedLabel(view.summaryLine, parent);
    summary->setObjectName(QStringLiteral("support-failure-summary"));
    summary->setWordWrap(false);
    // One line each, cut by the room left beside the buttons.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    summary->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    summary->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    titles->addWidget(summary);
    header->addLayout(titles, 1);
}

QPushButton* RecentProblems::dismissButtonFor(const FailureGroup& group, QWidget* parent)
{
    QPushButton* dismiss = dismissButton(parent);
    // The ids of the whole group, not only the latest attempt's, copied because the group may be
    // replaced before the click.
    const QList<qint64> ids = group.ids();
    ProviderContainer* container = &m_container;
    connect(dismiss, &QPushButton::clicked, this, [container, ids] { container->read(dismissedFailuresProvider).dismiss(ids); });
    return dismiss;
}

// The card always shows explanation, tips and actions in full; unlike the row it has no folded
// state to keep.
QWidget* RecentProblems::failureCard(const FailureGroup& group, const FailureGroupView& view)
{
    auto* card = new SupportCard(m_brand, 16, this);
    card->setProperty("downloadId", group.latest().id);
    auto* header = new QHBoxLayout;
    addFailureTitles(header, view, card);
    header->addWidget(dismissButtonFor(group, card), 0, Qt::AlignTop);
    card->column()->addLayout(header);
    card->column()->addSpacing(8);
    QLabel* explanation = supportMutedLabel(view.explanation, card);
    explanation->setObjectName(QStringLiteral("support-failure-explanation"));
    card->column()->addWidget(explanation);
    if (!view.tips.isEmpty()) {
        card->column()->addSpacing(8);
        for (const QString& tip : view.tips) {
            auto* line = new SupportSpacedLabel(QStringLiteral("\u2022 ") + tip, 1.45, card);
            line->setObjectName(QStringLiteral("support-failure-tip"));
            line->setWordWrap(true);
            QFont small = line->font();
            small.setPixelSize(13);
            line->setFont(small);
            card->column()->addWidget(line);
        }
    }
    card->column()->addSpacing(12);
    card->column()->addWidget(actionButtons(group, view, false, card));
    return card;
}

QWidget* RecentProblems::pelkinRow(const FailureGroup& group, const FailureGroupView& view, bool initiallyExpanded)
{
    const qint64 id = group.latest().id;
    // The default counts only the first time an id is seen. Afterwards the stored state wins, so a
    // first row the user closed stays closed through later rebuilds. A group whose latest download
    // changes has a new id and starts from the default again.
    if (!m_expanded.contains(id))
        m_expanded.insert(id, initiallyExpanded);
    const bool expanded = m_expanded.value(id);
    const AppThemeData theme = AppTheme::installed();
    auto* header = new QHBoxLayout;
    auto* under = new QVBoxLayout;
    auto* row = new PelkinFailureRow(header, under, this);
    row->setObjectName(QStringLiteral("support-failure-") + QString::number(id));
    auto* column = new QVBoxLayout(row);
    column->setContentsMargins(0, 12, 0, 0);
    column->setSpacing(0);
    addFailureTitles(header, view, row);
    QPushButton* expand = headerIconButton(QStringLiteral("support-failure-expand"),
                                           l10n(expanded ? QStringLiteral("common.collapse") : QStringLiteral("common.expand")), row);
    expand->setIcon(AppIcon::icon(expanded ? QStringLiteral("expand_less") : QStringLiteral("expand_more"),
                                  QColor::fromRgba(theme.roles.textMuted), 18));
    QPointer<RecentProblems> self(this);
    QPointer<QWidget> shownRow(row);
    // Opening and closing take different paths. To open, the state flips first and the rebuild
    // creates the details, which then grow. To close, the existing details shrink first, and only
    // then does the state change and the rebuild leave them out.
    connect(expand, &QPushButton::clicked, this, [self, id, shownRow] {
        if (!self)
            return;
        // Waits for the next turn of the event loop, because a rebuild discards the row whose
        // button or animation is still in the middle of its signal.
        auto rebuildSoon = [self] {
            QTimer::singleShot(0, self.data(), [self] {
                if (self)
                    self->rebuild();
            });
        };
        // Null when the row is folded or already replaced; the code below then just flips the
        // state and rebuilds.
        QWidget* details = shownRow ? shownRow->findChild<QWidget*>(QStringLiteral("support-failure-details")) : nullptr;
        if (self->m_expanded.value(id) && details) {
            // Shrunk first, then gone; a second press meanwhile changes nothing.
            if (details->property("closing").toBool())
                return;
            details->setProperty("closing", true);
            revealSupportFailureDetails(details, false, [self, id, rebuildSoon] {
                if (!self)
                    return;
                // Changed only once the shrinking is over. If something else rebuilds the list
                // meanwhile, the row is drawn open again and this callback goes with the old
                // details.
                self->m_expanded[id] = false;
                rebuildSoon();
            });
            return;
        }
        self->m_expanded[id] = !self->m_expanded.value(id);
        // Marks the row for the coming rebuild, which alone can start the animation, as the
        // details do not exist yet.
        if (self->m_expanded.value(id))
            self->m_opening = id;
        rebuildSoon();
    });
    header->addWidget(expand, 0, Qt::AlignTop);
    header->addWidget(dismissButtonFor(group, row), 0, Qt::AlignTop);
    column->addLayout(header);
    auto* indented = new QHBoxLayout;
    // The header icon's 20 plus the header's spacing of 10, so that the details and the strip
    // start under the title.
    indented->addSpacing(30);
    under->setSpacing(8);
    indented->addLayout(under, 1);
    column->addLayout(indented);
    if (expanded) {
        auto* details = new QWidget(row);
        details->setObjectName(QStringLiteral("support-failure-details"));
        auto* detailColumn = new QVBoxLayout(details);
        detailColumn->setContentsMargins(0, 0, 0, 0);
        detailColumn->setSpacing(8);
        QLabel* explanation = supportMutedLabel(view.explanation, details, 1.45);
        explanation->setObjectName(QStringLiteral("support-failure-explanation"));
        detailColumn->addWidget(explanation);
        for (const QString& tip : view.tips) {
            auto* tipRow = new QHBoxLayout;
            tipRow->addWidget(problemIcon(QStringLiteral("lightbulb_outline"), theme.roles.textMuted, 14, details), 0, Qt::AlignTop);
            QLabel* line = wrappedBodyLabel(tip, details);
            line->setObjectName(QStringLiteral("support-failure-tip"));
            QFont small = line->font();
            small.setPixelSize(13);
            line->setFont(small);
            tipRow->addWidget(line, 1);
            detailColumn->addLayout(tipRow);
        }
        under->addWidget(details);
        // Used up at once: later rebuilds show the open details at full height instead of
        // unfolding them again. A row that is open by default never sets the mark and appears
        // without animation.
        if (m_opening == id) {
            m_opening = -1;
            revealSupportFailureDetails(details, true);
        }
    }
    // The divider along the row's bottom edge.
    column->addSpacing(12);
    auto* divider = new QWidget(row);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(QColor::fromRgba(theme.roles.border).name()));
    column->addWidget(divider);
    // Comes last, when header and details are in place: the strip goes in at a fixed index, and
    // under the header that puts it above the details. The row may not have its final width yet;
    // the resize event then moves the strip if needed.
    row->setStrip(actionButtons(group, view, true, row));
    return row;
}

void RecentProblems::rebuild()
{
    // A rebuild may start from a click on one of these very widgets, such as a dismiss button, so
    // they are deleted later and not on the spot. Hiding them keeps the old ones from showing
    // beside the new until then.
    while (QLayoutItem* item = m_column->takeAt(0)) {
        if (QWidget* gone = item->widget()) {
            gone->hide();
            gone->deleteLater();
        }
        // A layout item taken out belongs to the caller; spacings have an item but no widget.
        delete item;
    }
    const bool pelkin = supportCompactLook(m_brand);
    // A reference into the provider, valid only while nothing regroups, so the loop below must not
    // dismiss or restore anything.
    const QList<FailureGroup>& groups = m_container.read(recentFailureGroupsProvider).groups();
    DismissedFailuresNotifier& dismissed = m_container.read(dismissedFailuresProvider);
    const ErrorDiagnosticsNotifier& diagnostics = m_container.read(errorDiagnosticsProvider);

    auto* headingRow = new QWidget(this);
    auto* headingLayout = new QHBoxLayout(headingRow);
    headingLayout->setContentsMargins(0, 0, 0, 0);
    // "Dismiss all" follows the heading's count with only its own inside space between them.
    headingLayout->setSpacing(0);
    headingLayout->addWidget(supportSectionHeading(l10n(QStringLiteral("support.recentProblems")),
                                                   groups.isEmpty() ? QString() : QString::number(groups.size()), headingRow),
                             1);
    if (!groups.isEmpty()) {
        QPushButton* all = supportCompactButton(l10n(QStringLiteral("support.dismissAll")), SupportButtonKind::text, {}, headingRow);
        all->setObjectName(QStringLiteral("support-dismiss-all"));
        connect(all, &QPushButton::clicked, this, &RecentProblems::dismissAll);
        headingLayout->addWidget(all);
    }
    m_column->addWidget(headingRow);
    m_column->addSpacing(12);

    // Refilled below in the order shown, with the latest download's id for each group.
    m_shownIds.clear();
    if (groups.isEmpty()) {
        auto* card = new SupportCard(m_brand, 16, this);
        card->setObjectName(QStringLiteral("support-all-clear"));
        auto* row = new QHBoxLayout;
        row->addWidget(problemIcon(QStringLiteral("check_circle_rounded"), 0xFF15803D, 24, card), 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(plainLabel(l10n(QStringLiteral("support.nothingFailed")), card, true));
        texts->addWidget(supportMutedLabel(l10n(QStringLiteral("support.nothingFailedHint")), card));
        row->addLayout(texts, 1);
        card->column()->addLayout(row);
        m_column->addWidget(card);
    }
    for (qsizetype i = 0; i < groups.size(); ++i) {
        const FailureGroup& group = groups[i];
        const FailureGroupView view = describeFailureGroup(group, diagnostics, m_signedIn);
        m_shownIds << group.latest().id;
        if (pelkin) {
            // Only the topmost row starts open, and only if its id has no stored state yet.
            m_column->addWidget(pelkinRow(group, view, i == 0));
        } else {
            m_column->addWidget(failureCard(group, view));
            m_column->addSpacing(8);
        }
    }
    // Independent of the groups, so that dismissed failures can be brought back from the all-clear
    // card too. The number counts single downloads, not groups: dismissing one group of three
    // attempts can raise it by three.
    if (!dismissed.state().isEmpty()) {
        QPushButton* restore = supportCompactButton(
            l10nArgs(QStringLiteral("support.restoreDismissed"), {QString::number(dismissed.state().size())}),
            SupportButtonKind::text, {}, this);
        restore->setObjectName(QStringLiteral("support-restore-dismissed"));
        ProviderContainer* container = &m_container;
        connect(restore, &QPushButton::clicked, this, [container] { container->read(dismissedFailuresProvider).restoreAll(); });
        m_column->addSpacing(8);
        m_column->addWidget(restore, 0, Qt::AlignLeft);
    }
}

} // namespace tarvo
