// The sign-in recovery of an author whose listing needs a signed-in browser session.
#include "features/source_analysis/presentation/dialogs/source_search_download_dialog/source_search_download_recovery.h"

#include "core/l10n/localization.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/turning_ring.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace tarvo {

namespace {

// Lays out a centred column of texts and buttons once, in the constructor, and rewrites its words,
// visibility and enabled states on each showState call. The message, the hint and the sign-in
// button's label stay blank until the first such call, since they depend on the platform. Presses
// leave through the callbacks in m_actions; no road is run here. m_retrying is shared between the
// two halves: showState stores it, and the browser menu reads it whenever it opens.
QString ssrText(const char* key, const TrNamedArgs& named = {})
{
    return l10n(QStringLiteral("source_analysis.") + QLatin1String(key), named);
}

// While a road runs, a small turning ring stands in the button's middle in place of its label.
void ssrShowWorking(QPushButton* button, bool working, const QString& text, const QString& icon)
{
    // Found by its object name, so the first call makes the ring and later calls reuse it;
    // otherwise each refresh would add another ring and try to put a second layout on the button.
    auto* ring = button->findChild<TurningRing*>(QStringLiteral("author-auth-working"));
    if (!ring) {
        auto* inside = new QHBoxLayout(button);
        inside->setContentsMargins(0, 0, 0, 0);
        ring = new TurningRing(2, 2, button);
        ring->setObjectName(QStringLiteral("author-auth-working"));
        ring->setFixedSize(16, 16);
        // The ring lies over the button's middle, and presses there must still reach the button.
        ring->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Hidden before it joins the layout, which would otherwise show it along with a visible
        // button. The width check below also counts on it being hidden at first.
        ring->hide();
        inside->addWidget(ring, 0, Qt::AlignCenter);
    }
    // The width is held at the step from resting to working, while the label is still there to be
    // measured. A second working call finds the ring shown and skips this, as the blank button
    // would measure too narrow.
    if (working && !ring->isVisibleTo(button))
        button->setMinimumWidth(button->sizeHint().width());
    button->setText(working ? QString() : text);
    button->setIcon(working ? QIcon() : AppIcon::icon(icon, button->palette().color(QPalette::ButtonText), 18));
    // A screen reader still hears the words while the visible label is blank.
    button->setAccessibleName(text);
    ring->setVisible(working);
}

} // namespace

// signIn, chooseBrowser and retry are called as they stand, so the caller must set them;
// detectedBrowsers is tested first and may be left empty.
SourcePickerRecovery::SourcePickerRecovery(SourcePickerRecoveryActions actions, QWidget* parent)
    : QWidget(parent), m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("author-authentication-recovery"));
    // The recovery stands in the middle of the body, at most as wide as a readable column.
    auto* centre = new QHBoxLayout(this);
    auto* content = new QWidget(this);
    content->setMaximumWidth(520);
    centre->addStretch(1);
    // Stretches of 1, 8 and 1 give the column about 320 of 400 pixels. Beyond about 650 the limit
    // of 520 holds and the sides take the rest.
    centre->addWidget(content, 8);
    centre->addStretch(1);
    auto* column = new QVBoxLayout(content);
    column->addStretch(1);
    auto* lock = new QLabel(this);
    lock->setAlignment(Qt::AlignCenter);
    lock->setPixmap(AppIcon::icon(QStringLiteral("lock"), palette().color(QPalette::WindowText), 36).pixmap(36, 36));
    column->addWidget(lock);
    auto* title = new QLabel(ssrText("signInRequired"), this);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: 600;"));
    column->addWidget(title);
    m_recoveryText = wrappedBodyLabel(QString(), this);
    m_recoveryText->setObjectName(QStringLiteral("author-auth-message"));
    m_recoveryText->setAlignment(Qt::AlignCenter);
    column->addWidget(m_recoveryText);
    m_recoveryHint = wrappedBodyLabel(QString(), this);
    m_recoveryHint->setAlignment(Qt::AlignCenter);
    m_recoveryHint->setStyleSheet(QStringLiteral("color: palette(placeholder-text);"));
    column->addWidget(m_recoveryHint);
    // Signing in here has a line of its own, so that no label is cut in a longer language.
    auto* primary = new QHBoxLayout;
    primary->addStretch(1);
    m_signIn = new QPushButton(this);
    m_signIn->setObjectName(QStringLiteral("author-auth-sign-in"));
    m_signIn->setProperty("variant", QStringLiteral("filled"));
    m_signIn->setIcon(AppIcon::icon(QStringLiteral("lock_open"), palette().color(QPalette::ButtonText), 18));
    m_signIn->setDefault(true);
    primary->addWidget(m_signIn);
    primary->addStretch(1);
    column->addLayout(primary);
    auto* controls = new QHBoxLayout;
    controls->setSpacing(12);
    controls->addStretch(1);
    m_chooseBrowser = new QPushButton(ssrText("chooseBrowser"), this);
    m_chooseBrowser->setObjectName(QStringLiteral("author-auth-choose-browser"));
    m_chooseBrowser->setIcon(AppIcon::icon(QStringLiteral("settings"), palette().color(QPalette::ButtonText), 18));
    // setMenu does not take ownership, so the button is made the menu's parent and deletes it.
    auto* browsers = new QMenu(m_chooseBrowser);
    m_chooseBrowser->setMenu(browsers);
    // The menu lists the browsers found when it opens.
    connect(browsers, &QMenu::aboutToShow, this, [this, browsers] {
        // Clearing deletes the items of the last opening, which would otherwise be listed again
        // beside the new ones.
        browsers->clear();
        if (!m_actions.detectedBrowsers)
            return;
        const QList<std::pair<QString, QString>> found = m_actions.detectedBrowsers();
        for (const auto& [value, name] : found) {
            QAction* item = browsers->addAction(name);
            item->setObjectName(QStringLiteral("author-auth-browser-") + value);
            item->setEnabled(!m_retrying);
            // The press comes after the found list is gone, so the lambda needs a string of its
            // own.
            const QString browser = value;
            connect(item, &QAction::triggered, this, [this, browser] { m_actions.chooseBrowser(browser); });
        }
    });
    controls->addWidget(m_chooseBrowser);
    m_recoveryRetry = new QPushButton(ssrText("retry"), this);
    m_recoveryRetry->setObjectName(QStringLiteral("author-auth-retry"));
    m_recoveryRetry->setProperty("variant", QStringLiteral("outlined"));
    m_recoveryRetry->setIcon(AppIcon::icon(QStringLiteral("refresh"), palette().color(QPalette::ButtonText), 18));
    controls->addWidget(m_recoveryRetry);
    controls->addStretch(1);
    column->addLayout(controls);
    column->addStretch(1);
    connect(m_signIn, &QPushButton::clicked, this, [this] { m_actions.signIn(); });
    connect(m_recoveryRetry, &QPushButton::clicked, this, [this] { m_actions.retry(); });
}

void SourcePickerRecovery::showState(VideoPlatform platform, bool retrying)
{
    m_retrying = retrying;
    const bool instagram = platform == VideoPlatform::instagram;
    m_recoveryText->setText(instagram                            ? ssrText("authRecoveryInstagram")
                            : platform == VideoPlatform::tiktok ? ssrText("authRecoveryTikTok")
                                                                : ssrText("authRecoveryOther"));
    m_recoveryHint->setText(instagram ? ssrText("authRecoveryHintInstagram") : ssrText("authRecoveryHint"));
    // Both conditions count: another platform hides the button even when signing in is offered.
    // The default button and the outline below follow from this.
    const bool signIn = instagram && m_actions.signInOffered;
    m_signIn->setVisible(signIn);
    ssrShowWorking(m_signIn, m_retrying, ssrText("signInTo", {{QStringLiteral("platform"), QStringLiteral("Instagram")}}),
                   QStringLiteral("lock_open"));
    m_signIn->setEnabled(!m_retrying);
    // The browsers are asked for on each refresh too, here just to learn whether there are any;
    // the menu asks again for its items.
    const bool anyBrowser = m_actions.detectedBrowsers && !m_actions.detectedBrowsers().isEmpty();
    m_chooseBrowser->setEnabled(!m_retrying && anyBrowser && m_actions.browserChoiceOffered);
    // Without the sign-in button, Enter goes to choosing a browser.
    m_chooseBrowser->setDefault(!signIn);
    // Signing in here is the filled road; beside it, choosing a browser is outlined, else filled.
    const QString browserVariant = signIn ? QStringLiteral("outlined") : QStringLiteral("filled");
    if (m_chooseBrowser->property("variant").toString() != browserVariant) {
        // A style sheet matches properties when a widget is polished, so a changed variant shows
        // only after polishing again. The comparison spares that work when nothing changed; on the
        // first call the property is unset and differs.
        m_chooseBrowser->setProperty("variant", browserVariant);
        m_chooseBrowser->style()->unpolish(m_chooseBrowser);
        m_chooseBrowser->style()->polish(m_chooseBrowser);
    }
    m_recoveryRetry->setEnabled(!m_retrying);
    // One flag serves both roads, so both buttons turn their rings whichever was pressed.
    ssrShowWorking(m_recoveryRetry, m_retrying, ssrText("retry"), QStringLiteral("refresh"));
}

} // namespace tarvo
