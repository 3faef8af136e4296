/*
 * Shows an update offer and follows it from download to installation. The dialog keeps a copy of
 * the notifier's state; on each change it either moves the progress bar or rebuilds its whole
 * content from that state, the offer and a few flags of its own. Buttons act on the notifier,
 * whose next state change then redraws the dialog. A mandatory offer starts its download by itself
 * and refuses to be dismissed. The show coroutine opens the dialog and completes once it has
 * finished or been deleted.
 */
#include "core/widgets/update_dialog.h"

#include "core/config/brand_config.h"
#include "core/desktop/desktop_service_providers.h"
#include "core/desktop/window_service.h"
#include "core/l10n/l10n.h"
#include "core/services/backend_providers.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "core/theme/brand_colors.h"
#include "core/update/auto_update_providers.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/label_direction.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace tarvo {

namespace {


// One opener shared by all the dialogs, created at first use; setUrlOpener replaces it through
// this reference.
UpdateDialog::UrlOpener& urlOpener()
{
    static UpdateDialog::UrlOpener opener = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    return opener;
}

struct StatusLook {
    QString titleKey;
    QString icon;
};

StatusLook lookFor(UpdateStatus status)
{
    // No default branch, so a compiler can point out a status added without a title and icon; the
    // empty look after the switch serves values outside the list.
    switch (status) {
    case UpdateStatus::idle:
        return {QStringLiteral("update.available"), QStringLiteral("system_update")};
    case UpdateStatus::downloading:
        return {QStringLiteral("autoUpdate.downloading"), QStringLiteral("downloading")};
    case UpdateStatus::waitingToRetry:
        return {QStringLiteral("autoUpdate.waitingToRetry"), QStringLiteral("schedule_rounded")};
    case UpdateStatus::verifying:
        return {QStringLiteral("autoUpdate.verifying"), QStringLiteral("verified_user")};
    case UpdateStatus::readyToInstall:
        return {QStringLiteral("autoUpdate.readyToInstall"), QStringLiteral("check_circle_rounded")};
    case UpdateStatus::installing:
        return {QStringLiteral("autoUpdate.installing"), QStringLiteral("install_desktop")};
    case UpdateStatus::failed:
        return {QStringLiteral("autoUpdate.failed"), QStringLiteral("error_outline")};
    }
    return {};
}

QRgb statusColor(UpdateStatus status, const AppSemanticColors& roles)
{
    switch (status) {
    case UpdateStatus::idle:
        return roles.textMuted;
    case UpdateStatus::readyToInstall:
        return roles.success;
    case UpdateStatus::failed:
        return roles.danger;
    // The download phases and the installation share the informational colour.
    default:
        return roles.info;
    }
}

QLabel* iconLabel(const QString& name, QRgb color, int size, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(AppIcon::icon(name, AppColors::qcolor(color), size).pixmap(size, size));
    // Fixed, so that a layout with room to spare does not stretch the label around its icon.
    label->setFixedSize(size, size);
    return label;
}

// One half of the version panel: a caption above a version. alignEnd selects both the object name
// and the side, the current version standing at the line's start and the latest at its end.
QWidget* versionBlock(const QString& labelKey, const QString& version, bool alignEnd, QWidget* parent)
{
    auto* block = new QWidget(parent);
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* label = new QLabel(l10n(labelKey), block);
    label->setProperty("role", QStringLiteral("secondary"));
    // The version and the notes are the update server's words: shown as written, on one line,
    // cut with an ellipsis when it does not fit the half of the panel it has.
    const QString text = QStringLiteral("v") + version;
    auto* value = new OneLineLabel(text, block);
    value->setObjectName(alignEnd ? QStringLiteral("update-dialog-latest-version")
                                  : QStringLiteral("update-dialog-current-version"));
    QFont bold = value->font();
    bold.setBold(true);
    value->setFont(bold);
    value->setToolTip(text);
    // A version's Latin letters would take their own side; each stands at its half's start or end
    // as the screen's language reads.
    if (alignEnd) {
        followLayoutDirectionToLineEnd(label);
        followLayoutDirectionToLineEnd(value);
    } else {
        followLayoutDirection(label);
        followLayoutDirection(value);
    }
    column->addWidget(label);
    column->addWidget(value);
    return block;
}

// Sized to its current content (a plain scroll area keeps the size of its first content), up to a
// height beyond which it scrolls.
class ContentScrollArea : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    // The width is settled first, because the height of wrapped text depends on it. With no frame,
    // content asking for 300 by 200 gets a width of 360; if its text needs 260 at that width, the
    // hint is 360 by 260. Content 900 high is held to 640 and scrolls.
    QSize sizeHint() const override
    {
        if (!widget())
            return QScrollArea::sizeHint();
        const int frame = 2 * frameWidth();
        QSize hint = widget()->sizeHint();
        hint.setWidth(std::clamp(hint.width(), 360 - frame, 540 - frame));
        // Wrapped texts need more height at this width than their own hint says.
        if (widget()->hasHeightForWidth())
            hint.setHeight(std::max(hint.height(), widget()->heightForWidth(hint.width())));
        return (hint + QSize(frame, frame)).boundedTo(QSize(540, 640));
    }

protected:
    // The content's own relayouts (its style and fonts arrive when it is first shown) change this
    // hint too; the dialog, or the gate that hosts it, must hear of them.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // QScrollArea installs itself as a filter on the widget given to setWidget, so the
        // content's events arrive here without a further installEventFilter.
        if (watched == widget() && event->type() == QEvent::LayoutRequest)
            updateGeometry();
        // The base needs these events as well, to keep its scroll bars in step with the content's
        // size.
        return QScrollArea::eventFilter(watched, event);
    }
};

// The phases between the start of a download and a checked installer; onStateChanged uses them to
// tell an abandoned download from an idle state that was there before.
bool isDownloadPhase(UpdateStatus status)
{
    return status == UpdateStatus::downloading || status == UpdateStatus::waitingToRetry ||
           status == UpdateStatus::verifying;
}

} // namespace

// Reduces the server's answer to what the dialog shows and passes on. A missing latest version
// becomes an empty string, and the notes are picked for the given language, so changing the
// language later does not alter them.
UpdateDialogOffer UpdateDialogOffer::from(const UpdateCheckResponse& offer, const QString& languageCode)
{
    UpdateDialogOffer o;
    o.currentVersion = offer.currentVersion;
    o.latestVersion = offer.latestVersion.value_or(QString());
    o.releaseNotes = offer.notesFor(languageCode);
    o.downloadUrl = offer.downloadUrl;
    o.checksum = offer.checksum;
    o.fileSize = offer.fileSize;
    o.isMandatory = offer.isMandatory;
    return o;
}

// An empty opener brings back the desktop's own, so the stored function can be called without a
// check.
void UpdateDialog::setUrlOpener(UrlOpener opener)
{
    urlOpener() = opener ? std::move(opener) : UrlOpener([](const QUrl& url) { return QDesktopServices::openUrl(url); });
}

// The notifier and the tray are kept by reference and by pointer, not owned, and must outlive the
// dialog. The state is copied at once, so a dialog opened in the middle of a download shows that
// download from its first build.
UpdateDialog::UpdateDialog(AutoUpdateNotifier& notifier, UpdateDialogOffer offer, QWidget* parent, TrayService* tray)
    : DismissibleDialog(parent), m_notifier(notifier), m_tray(tray), m_offer(std::move(offer)), m_state(notifier.state())
{
    setObjectName(QStringLiteral("update-dialog"));
    setWindowTitle(l10n(QStringLiteral("update.available")));
    setMinimumWidth(360);
    setMaximumWidth(540);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Long content scrolls inside this area instead of growing the dialog past the screen; the
    // horizontal bar is off because the texts wrap or are cut.
    auto* scroll = m_scroll = new ContentScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; border: none; }"));
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);
    auto* page = new QWidget();
    page->setAutoFillBackground(false);
    m_column = new QVBoxLayout(page);
    m_column->setContentsMargins(24, 24, 16, 16);
    scroll->setWidget(page);
    connect(&m_notifier, &AutoUpdateNotifier::stateChanged, this, &UpdateDialog::onStateChanged);
    rebuild();
    if (m_offer.isMandatory)
        // After the first frame, and only while the dialog still exists (the timer dies with it).
        QTimer::singleShot(0, this, [this] { startDownload(true, false); });
}

// An installer that is ready but carries an error looks like a failure in the header and the
// notice. The actions still go by the raw status, so its button repeats the installation rather
// than the download.
UpdateStatus UpdateDialog::effectiveStatus() const
{
    if (m_state.status == UpdateStatus::readyToInstall && m_state.error)
        return UpdateStatus::failed;
    return m_state.status;
}

// Prefers the button marked by the last rebuild. Without an enabled one, focus already inside the
// dialog is left where it is, and otherwise it moves to the next child.
void UpdateDialog::focusDefault()
{
    if (m_focusTarget && m_focusTarget->isEnabled())
        m_focusTarget->setFocus(Qt::OtherFocusReason);
    else if (!focusWidget() || !isAncestorOf(focusWidget()))
        focusNextChild();
}

// Escape ends here too, so a mandatory offer stays open. The dialog's own closing buttons call
// QDialog::reject directly, and they are built only for optional offers.
void UpdateDialog::reject()
{
    if (m_offer.isMandatory)
        return;
    QDialog::reject();
}

void UpdateDialog::closeEvent(QCloseEvent* event)
{
    // Closing the window does not have to pass through reject, so the mandatory rule is kept here
    // as well.
    if (m_offer.isMandatory) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void UpdateDialog::onStateChanged()
{
    const UpdateState previous = m_state;
    m_state = m_notifier.state();
    // A step from failed to idle is left out on purpose of this condition: the retry button resets
    // the notifier and then starts the download itself, and a restart from here would come on top
    // of it.
    if (m_offer.isMandatory && m_state.status == UpdateStatus::idle &&
        (isDownloadPhase(previous.status) || previous.status == UpdateStatus::readyToInstall ||
         previous.status == UpdateStatus::installing)) {
        // The installer was discarded (or the download given up): a mandatory update starts again.
        m_autoStartAttempted = false;
        // Runs from the event loop, after the notifier has finished emitting its change, instead
        // of calling back into it from its own signal. The flag cleared above is what lets this
        // automatic start through.
        QTimer::singleShot(0, this, [this] { startDownload(true, false); });
    }
    // The three progress figures are copied from the previous state, so the comparison tells
    // whether anything else changed. Going from 41 to 42 percent moves only the bar; going from
    // downloading to verifying rebuilds. Rebuilding at each progress step would replace the
    // buttons under the user's pointer and focus.
    UpdateState withoutProgress = m_state;
    withoutProgress.progress = previous.progress;
    withoutProgress.receivedBytes = previous.receivedBytes;
    withoutProgress.totalBytes = previous.totalBytes;
    if (withoutProgress == previous && m_bar)
        updateProgress();
    else
        rebuild();
}

void UpdateDialog::updateProgress()
{
    if (!m_bar)
        return;
    if (m_state.status == UpdateStatus::downloading) {
        // Cut, not rounded, so 100% appears only when the download is complete: 0.4267 shows 42%
        // and puts the bar at 426 of 1000. The finer scale lets the bar move between whole
        // percents.
        const int percent = int(std::clamp(m_state.progress, 0.0, 1.0) * 100.0);
        m_bar->setRange(0, 1000);
        m_bar->setValue(int(std::clamp(m_state.progress, 0.0, 1.0) * 1000.0));
        if (m_percent)
            m_percent->setText(QString::number(percent) + QStringLiteral("%"));
    } else {
        // An equal minimum and maximum makes Qt show a busy bar without a value, as verifying
        // reports no share done.
        m_bar->setRange(0, 0);
    }
}

// Adds to m_content and m_column, so it belongs inside rebuild, while m_column points at the new
// body. The key serves as object name and as style selector, and has to be valid as both.
void UpdateDialog::addNotice(const QString& key, const QString& text, QRgb color, const QString& iconName)
{
    auto* notice = new QFrame(m_content);
    notice->setObjectName(key);
    notice->setAccessibleName(text);
    // Selected by object name because QLabel is a QFrame as well; a plain QFrame rule would also
    // paint the background behind the icon and the text.
    notice->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border-radius: %3px; }")
                              .arg(key, AppColors::css(AppColors::withOpacity(color, 0.12)))
                              .arg(AppRadius::input()));
    auto* row = new QHBoxLayout(notice);
    row->setContentsMargins(12, 10, 12, 10);
    row->addWidget(iconLabel(iconName, color, 18, notice), 0, Qt::AlignTop);
    // The dialog's own text style, with its line spacing when the notice wraps.
    auto* label = wrappedBodyLabel(text, notice);
    label->setObjectName(key + QStringLiteral("-text"));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::css(color)));
    row->addWidget(label, 1);
    m_column->addWidget(notice);
}

QPushButton* UpdateDialog::addButton(QHBoxLayout* row, const QString& key, const QString& text, const QString& variant,
                                     const QString& iconName)
{
    auto* button = new QPushButton(text, m_content);
    button->setObjectName(key);
    button->setProperty("variant", variant);
    // Push buttons in a QDialog are auto-default, so Enter could press one that does not have the
    // focus; this turns that off.
    button->setAutoDefault(false);
    if (!iconName.isEmpty())
        button->setIcon(AppIcon::icon(iconName, button->palette().buttonText().color(), 18));
    row->addWidget(button);
    return button;
}

// Replaces the content in a fixed order: the old widget leaves, the new one is filled, then it is
// styled, shown and measured, and focus is set last. It can run from a button's click, from a
// state change or while the website is being opened.
void UpdateDialog::rebuild()
{
    const AppSemanticColors roles = AppTheme::installed().roles;
    const UpdateStatus status = m_state.status;
    // The header and notice take the effective status for their look; the notes and actions take
    // the raw one, which says what the notifier is really doing.
    const UpdateStatus effective = effectiveStatus();

    if (m_content) {
        m_column->removeWidget(m_content);
        m_content->hide();
        // Out of the tree at once (lookups and focus see only the new content); deleted later,
        // since a button of it may be the sender of the click that got here.
        m_content->setParent(nullptr);
        m_content->deleteLater();
    }
    // Notices and buttons are built into one widget that is replaced whole.
    m_content = new QWidget(m_column->parentWidget());
    auto* body = new QVBoxLayout(m_content);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(16);
    QVBoxLayout* const outer = m_column;
    // Points m_column at the new body for the time of the build, so that addNotice appends inside
    // the replaceable content. It has to be restored before m_content itself is added, or the
    // content would be added to its own layout.
    m_column = body;
    // These point into the content just removed. Cleared here, they are set again only if the new
    // state has such a widget, and a null m_bar tells onStateChanged that a rebuild is needed.
    m_percent = nullptr;
    m_bar = nullptr;
    m_focusTarget = nullptr;

    // The calls run in the order in which the parts stand from top to bottom.
    addStatusHeader(body, effective, roles);
    addReleaseNotes(body, status);
    addProgressOrNotice(body, status, effective, roles);
    if (m_websiteOpenFailed)
        addNotice(QStringLiteral("update-dialog-external-error"), l10n(QStringLiteral("update.websiteOpenFailed")),
                  roles.danger, QStringLiteral("open_in_new_off"));

    body->addLayout(buildActions(status));

    m_column = outer;
    m_column->addWidget(m_content);
    // Styled now, so that the sizes below already count the style's fonts and paddings.
    m_content->ensurePolished();
    // A hidden widget counts for nothing in its layout's size, so it is shown before the layout is
    // activated and measured.
    m_content->show();
    // The scroll area does not hear of its content's new size by itself; the dialog (or the gate
    // that hosts it) sizes to the new content.
    m_column->activate();
    m_scroll->updateGeometry();
    // A dialog that is a visible window resizes itself; one embedded in another widget, or not
    // shown yet, can only tell the layout around it that its hint has changed.
    if (isWindow() && isVisible())
        adjustSize();
    else
        updateGeometry();
    // The rebuild took away the button that had the focus. The target is set for a failed update
    // and for the main button of a mandatory one; in other states focus is not moved from here.
    if (m_focusTarget && m_focusTarget->isEnabled())
        m_focusTarget->setFocus(Qt::OtherFocusReason);
}

// The title row, a live region with the status icon and title, and the version panel under it.
void UpdateDialog::addStatusHeader(QVBoxLayout* body, UpdateStatus effective, const AppSemanticColors& roles)
{
    // Takes the effective status, so an installer with an error gets the failure title, icon and
    // colour.
    const StatusLook look = lookFor(effective);
    const QRgb color = statusColor(effective, roles);
    auto* titleRow = new QWidget(m_content);
    titleRow->setObjectName(QStringLiteral("update-dialog-status"));
    auto* titleLayout = new QHBoxLayout(titleRow);
    titleLayout->setContentsMargins(0, 0, 0, 0);
    auto* icon = iconLabel(look.icon, color, 22, titleRow);
    icon->setObjectName(QStringLiteral("update-dialog-status-icon"));
    titleLayout->addWidget(icon);
    auto* title = new QLabel(l10n(look.titleKey), titleRow);
    title->setObjectName(QStringLiteral("update-dialog-title"));
    title->setFont(AppTypography::textTheme().titleLarge.font(font()));
    titleLayout->addWidget(title, 1);
    // The row carries the title as its accessible name, since the icon beside it has no text to
    // read out.
    titleRow->setAccessibleName(title->text());
    body->addWidget(titleRow);

    // Version panel.
    auto* versions = new QFrame(m_content);
    versions->setObjectName(QStringLiteral("update-dialog-versions"));
    versions->setStyleSheet(QStringLiteral("QFrame#update-dialog-versions { border: 1px solid %1; border-radius: 8px; }")
                                .arg(AppColors::css(roles.border)));
    auto* versionRow = new QHBoxLayout(versions);
    versionRow->setContentsMargins(12, 10, 12, 10);
    // Equal stretch on both halves keeps the arrow in the middle whatever the lengths of the
    // versions.
    versionRow->addWidget(versionBlock(QStringLiteral("update.current"), m_offer.currentVersion, false, versions), 1);
    versionRow->addWidget(iconLabel(QStringLiteral("arrow_forward"), roles.textMuted, 18, versions));
    versionRow->addWidget(versionBlock(QStringLiteral("update.latest"), m_offer.latestVersion, true, versions), 1);
    body->addWidget(versions);
}

// The release notes, only while nothing has started.
void UpdateDialog::addReleaseNotes(QVBoxLayout* body, UpdateStatus status)
{
    // Absent notes and notes of nothing but blanks both end up empty, and then the divider and
    // heading are left out too.
    const QString notes = m_offer.releaseNotes.value_or(QString()).trimmed();
    if (status == UpdateStatus::idle && !notes.isEmpty()) {
        auto* divider = new QFrame(m_content);
        divider->setFrameShape(QFrame::HLine);
        body->addWidget(divider);
        auto* notesRow = new QHBoxLayout();
        auto* label = new QLabel(l10n(QStringLiteral("update.whatsNew")), m_content);
        QFont bold = label->font();
        bold.setBold(true);
        label->setFont(bold);
        notesRow->addWidget(label, 0, Qt::AlignTop);
        // At most four lines as laid out, a long paragraph's too, the last cut with an ellipsis; its
        // lines as far apart as the body style's line height.
        auto* text = wrappedBodyLabel(notes, m_content);
        text->setMaxLines(4);
        text->setObjectName(QStringLiteral("update-dialog-notes"));
        // Holds the full notes, as the label may cut them after its fourth line.
        text->setToolTip(notes);
        // Its first line on the label's line, however tall the row is made.
        text->setAlignment((text->alignment() & ~Qt::AlignVertical_Mask) | Qt::AlignTop);
        notesRow->addWidget(text, 1);
        body->addLayout(notesRow);
    }
}

// Downloading and verifying get a bar, the ready, installing and failed states a notice. An idle
// or waiting state gets neither: its title in the header says it all.
void UpdateDialog::addProgressOrNotice(QVBoxLayout* body, UpdateStatus status, UpdateStatus effective,
                                       const AppSemanticColors& roles)
{
    const StatusLook look = lookFor(effective);
    const QRgb color = statusColor(effective, roles);
    if (status == UpdateStatus::downloading || status == UpdateStatus::verifying) {
        auto* progress = new QWidget(m_content);
        progress->setObjectName(QStringLiteral("update-dialog-progress"));
        auto* column = new QVBoxLayout(progress);
        column->setContentsMargins(0, 0, 0, 0);
        auto* labels = new QHBoxLayout();
        const bool downloading = status == UpdateStatus::downloading;
        auto* label = new QLabel(l10n(downloading ? QStringLiteral("autoUpdate.downloading") : QStringLiteral("autoUpdate.verifying")),
                                 progress);
        labels->addWidget(label, 1);
        // Only a download has a figure to show; while verifying, m_percent stays null, and
        // updateProgress does not touch it.
        if (downloading) {
            m_percent = new QLabel(progress);
            m_percent->setObjectName(QStringLiteral("update-dialog-percent"));
            labels->addWidget(m_percent);
        }
        column->addLayout(labels);
        m_bar = new QProgressBar(progress);
        m_bar->setObjectName(QStringLiteral("update-dialog-progress-bar"));
        m_bar->setTextVisible(false);
        m_bar->setFixedHeight(6);
        column->addWidget(m_bar);
        progress->setAccessibleName(label->text());
        body->addWidget(progress);
        // Fills in the current progress at once; otherwise a dialog rebuilt at 60 percent would
        // show an empty bar until the next change.
        updateProgress();
    } else {
        // The name follows the effective status while the text below follows the raw one: a ready
        // installer with an error is named as a failure and shows the error's own words.
        const QString key = effective == UpdateStatus::failed ? QStringLiteral("update-dialog-failure")
                                                              : QStringLiteral("update-dialog-notice");
        if (status == UpdateStatus::readyToInstall)
            addNotice(key, m_state.error.value_or(l10n(QStringLiteral("autoUpdate.downloadComplete"))), color, look.icon);
        else if (status == UpdateStatus::installing)
            addNotice(key, l10n(QStringLiteral("update.preparingInstall")), color, look.icon);
        else if (status == UpdateStatus::failed)
            addNotice(key, l10n(QStringLiteral("update.prepareFailedHint")), color, look.icon);
    }
}

// The actions, right-aligned.
QHBoxLayout* UpdateDialog::buildActions(UpdateStatus status)
{
    // A missing address and an empty one count the same; both lead to the website instead of a
    // download in the dialog.
    const bool canDownloadInApp = !m_offer.downloadUrl.value_or(QString()).isEmpty();
    auto* actions = new QHBoxLayout();
    actions->addStretch(1);
    // A mandatory offer cannot be put off, so quitting is the way out, except while the
    // installation is running.
    if (m_offer.isMandatory && status != UpdateStatus::installing) {
        QPushButton* quit = addButton(actions, QStringLiteral("update-dialog-quit"),
                                      l10n(QStringLiteral("tray.quit"), {{QStringLiteral("appName"), BrandConfig::forBrand(themeBrand()).displayName()}}),
                                      QStringLiteral("text"), QStringLiteral("close_rounded"));
        connect(quit, &QPushButton::clicked, this, &UpdateDialog::quitApplication);
        // A second way to the update once the built-in one has failed. Without a download address
        // it is left out, because the main button already leads to the website.
        if (canDownloadInApp && (status == UpdateStatus::failed || m_state.error)) {
            QPushButton* site = addButton(actions, QStringLiteral("update-dialog-website"), l10n(QStringLiteral("update.downloadUpdate")),
                                          QStringLiteral("text"), QStringLiteral("open_in_new"));
            // Disabled during the rebuild that openWebsiteDownload makes before it calls the
            // opener.
            site->setEnabled(!m_openingWebsite);
            connect(site, &QPushButton::clicked, this, &UpdateDialog::openWebsiteDownload);
        }
    }
    // Adds nothing for a mandatory offer, so the cases below can call it without asking. It
    // captures by reference, which holds because it is called only while this method runs.
    const auto later = [&](std::function<void()> action) {
        if (m_offer.isMandatory)
            return;
        QPushButton* button = addButton(actions, QStringLiteral("update-dialog-later"), l10n(QStringLiteral("update.later")),
                                        QStringLiteral("text"));
        connect(button, &QPushButton::clicked, this, std::move(action));
    };
    // Takes the focus only for a mandatory offer; an optional one does not pull the focus to its
    // main button.
    const auto primary = [&](const QString& textKey) {
        QPushButton* button = addButton(actions, QStringLiteral("update-dialog-primary-action"), l10n(textKey),
                                        QStringLiteral("filled"));
        if (m_offer.isMandatory)
            m_focusTarget = button;
        return button;
    };
    switch (status) {
    case UpdateStatus::idle: {
        later([this] { QDialog::reject(); });
        if (canDownloadInApp) {
            QPushButton* now = primary(QStringLiteral("update.updateNow"));
            // Not automatic, so the attempt flag does not stop it.
            connect(now, &QPushButton::clicked, this, [this] { startDownload(false, true); });
        } else {
            QPushButton* site = primary(QStringLiteral("update.downloadUpdate"));
            site->setEnabled(!m_openingWebsite);
            connect(site, &QPushButton::clicked, this, &UpdateDialog::openWebsiteDownload);
        }
        break;
    }
    case UpdateStatus::downloading:
    case UpdateStatus::waitingToRetry:
    case UpdateStatus::verifying:
        if (!m_offer.isMandatory) {
            // The update goes on in the background.
            QPushButton* dismiss = addButton(actions, QStringLiteral("update-dialog-dismiss"),
                                             l10n(QStringLiteral("autoUpdate.dismiss")), QStringLiteral("text"));
            // Closes the dialog without touching the notifier.
            connect(dismiss, &QPushButton::clicked, this, [this] { QDialog::reject(); });
        }
        break;
    case UpdateStatus::readyToInstall: {
        later([this] { QDialog::reject(); });
        // With an error the same action is offered as a retry: the installer is already there and
        // only its installation is tried again.
        QPushButton* install = primary(m_state.error ? QStringLiteral("update.retry") : QStringLiteral("update.restartNow"));
        connect(install, &QPushButton::clicked, this, [this] {
            // The coroutine starts with the call and goes on by itself after the handler returns;
            // its outcome reaches the dialog through the notifier's state.
            QCoro::Task<void> run = m_notifier.installAndRestart();
            Q_UNUSED(run);
        });
        break;
    }
    // Nothing can be chosen while the installer is being started, so the row holds only its
    // stretch.
    case UpdateStatus::installing:
        break;
    case UpdateStatus::failed:
        later([this] {
            // Puts the failure away before closing, so that it does not stay behind in the
            // notifier.
            m_notifier.reset();
            QDialog::reject();
        });
        if (canDownloadInApp) {
            QPushButton* retry = addButton(actions, QStringLiteral("update-dialog-retry"), l10n(QStringLiteral("update.retry")),
                                           QStringLiteral("filled"));
            // Focused for optional offers too, unlike the buttons made by primary.
            m_focusTarget = retry;
            connect(retry, &QPushButton::clicked, this, [this] {
                m_notifier.reset();
                // Allows one more automatic start, should a mandatory download be given up again
                // later.
                m_autoStartAttempted = false;
                startDownload(false, true);
            });
        } else {
            QPushButton* site = primary(QStringLiteral("update.downloadUpdate"));
            m_focusTarget = site;
            site->setEnabled(!m_openingWebsite);
            connect(site, &QPushButton::clicked, this, &UpdateDialog::openWebsiteDownload);
        }
        break;
    }
    return actions;
}

// Hands the offer to the notifier or, without a download address, goes to the website if the
// caller allows it. Automatic starts do not allow it, so the browser opens only after a click. The
// last argument of the download tells the two kinds of start apart.
void UpdateDialog::startDownload(bool automatic, bool openWebsiteFallback)
{
    const QString url = m_offer.downloadUrl.value_or(QString());
    if (!url.isEmpty()) {
        if (automatic) {
            // Of two automatic starts queued one after the other, the second returns here;
            // onStateChanged and the retry button clear the flag to permit another.
            if (m_autoStartAttempted)
                return;
            m_autoStartAttempted = true;
        }
        m_notifier.downloadUpdate(url, m_offer.checksum.value_or(QString()), m_offer.latestVersion, m_offer.fileSize,
                                  automatic ? QStringLiteral("mandatory_auto") : QStringLiteral("dialog_click"));
        return;
    }
    if (openWebsiteFallback)
        openWebsiteDownload();
}

// Rebuilds twice: first with the website buttons disabled and the earlier failure notice gone,
// then with the result. The flag turns away a second call that arrives while the opener is still
// running.
void UpdateDialog::openWebsiteDownload()
{
    if (m_openingWebsite)
        return;
    m_openingWebsite = true;
    m_websiteOpenFailed = false;
    rebuild();
    bool opened = false;
    // The opener can be any function set from outside. An exception counts as not opened, so the
    // flag below is still cleared and the buttons come back enabled.
    try {
        // Opens the brand's website, not an address taken from the offer.
        opened = urlOpener()(QUrl(BrandConfig::current().websiteOrigin()));
    } catch (...) {
        opened = false;
    }
    m_openingWebsite = false;
    m_websiteOpenFailed = !opened;
    rebuild();
}

void UpdateDialog::quitApplication()
{
    // The shell's quit routine (the tray menu's Quit) asks about running work; without a shell the
    // window simply closes.
    if (m_tray && m_tray->onQuit) {
        QCoro::Task<> quit = m_tray->onQuit();
        Q_UNUSED(quit);
        return;
    }
    QCoro::Task<> close = WindowService::close();
    Q_UNUSED(close);
}

// The offer is taken by value because the coroutine outlives the caller's expression; the notifier
// is a reference and has to live until the dialog is gone. Without a context the dialog has no
// parent.
QCoro::Task<> UpdateDialog::show(QWidget* context, AutoUpdateNotifier& notifier, UpdateDialogOffer offer, TrayService* tray)
{
    QPointer<UpdateDialog> dialog = new UpdateDialog(notifier, std::move(offer), context ? context->window() : nullptr, tray);
    // The dialog deletes itself on closing, hence the guarded pointers from here on.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setModal(true);
    QPointer<QDialog> watched(dialog.data());
    dialog->open();
    if (!watched)
        co_return;
    // Completes when the dialog finishes (or is deleted), resumed from the event loop.
    struct Finished {
        QPointer<QDialog> dialog;
        // A dialog that is already gone or hidden would send no further signal to wake the waiter,
        // so in that case the coroutine goes straight on.
        bool await_ready() const noexcept { return dialog.isNull() || !dialog->isVisible(); }
        void await_suspend(std::coroutine_handle<> handle)
        {
            // Finishing and deletion both lead to resume, since the dialog is deleted on closing,
            // yet a coroutine handle may be resumed only once. The flag is shared because each
            // connection holds its own copy of the lambda.
            auto done = std::make_shared<bool>(false);
            const auto resume = [handle, done] {
                if (*done)
                    return;
                *done = true;
                // Queued, so that the waiting code does not run inside the dialog's signal or its
                // destructor.
                QMetaObject::invokeMethod(QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
            };
            // The application object is the receiver, so the connection does not depend on the
            // life of the widget that asked for the dialog.
            QObject::connect(dialog.data(), &QDialog::finished, QCoreApplication::instance(), resume);
            QObject::connect(dialog.data(), &QObject::destroyed, QCoreApplication::instance(), resume);
        }
        void await_resume() const noexcept {}
    };
    Finished finished{watched};
    co_await finished;
}

// Opens nothing when there is no offer or the offer says that no update is available. The
// container must outlive the wait, as the dialog uses the notifier and tray taken from it.
QCoro::Task<> UpdateDialog::showFromProvider(QWidget* context, ProviderContainer& container)
{
    const std::optional<UpdateCheckResponse> offer = container.read(appUpdateProvider).offer();
    if (!offer || !offer->updateAvailable)
        co_return;
    UpdateDialogOffer values = UpdateDialogOffer::from(*offer, currentLanguage());
    QCoro::Task<> shown = show(context, container.read(autoUpdateProvider), std::move(values), &container.read(trayServiceProvider));
    co_await shown;
}

} // namespace tarvo
