/*
 * Runs a modal dialog in which pasted links become a batch draft that is analysed, pruned and
 * handed over for download. Each step changes member state such as m_snapshot, m_analyzing,
 * m_submitting or m_notice and then calls refresh(), which redraws controls and rows from it.
 * initialize() has to obtain m_draftSession first, since addLinks(), retry(), remove() and
 * startBatch() return at once without it. The steps that wait are coroutines started through
 * runReported(); they hold a QPointer to the dialog and test it after a wait before touching
 * members. Leaving goes through requestClose(), which may ask first, and finishClose().
 */
#include "features/home/presentation/header/mixed_batch_import_dialog.h"

#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/errors/app_exception.h"
#include "core/l10n/l10n.h"
#include "core/logging/app_logger.h"
#include "core/utils/batch_import_service.h"
#include "core/widgets/app_cached_image.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/app_snack_bar.h"
#include "core/widgets/dialog_finished.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/turning_ring.h"
#include "features/home/presentation/header/layout_reset.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <stdexcept>

namespace tarvo {

namespace {

// The side margin of the dialog's column; arrange() subtracts it twice to get the usable width, so
// layout and breakpoint have to share this value.
constexpr int kMargin = 24;


// The button has no parent until the caller adds it to a layout. It shows no text, so the tooltip
// doubles as the accessible name, and the key becomes the object name.
QToolButton* iconButton(const QString& icon, const QString& tooltip, const QString& key)
{
    auto* button = new QToolButton;
    button->setObjectName(key);
    button->setIcon(AppIcon::icon(icon, QColor(0x6B, 0x72, 0x80), 20));
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QString platformIconName(VideoPlatform platform)
{
    switch (platform) {
    case VideoPlatform::youtube: return QStringLiteral("play_circle_fill");
    case VideoPlatform::tiktok: return QStringLiteral("music_note");
    case VideoPlatform::instagram: return QStringLiteral("camera_alt");
    // Platforms without an icon of their own share the globe-like "public" name, so a new platform
    // needs no change here to get a row.
    default: return QStringLiteral("public");
    }
}

QLabel* platformIcon(VideoPlatform platform)
{
    auto* icon = new QLabel;
    // Fixed so that titles of different rows start at the same x; buildOrganizationRow() repeats
    // this 44 in its left margin.
    icon->setFixedWidth(44);
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(AppIcon::icon(platformIconName(platform), QColor(0x6B, 0x72, 0x80), 22).pixmap(22, 22));
    return icon;
}

// The box a thumbnail shows when it has no address or its picture does not load: the fallback
// icon on the highest surface container.
QLabel* thumbnailFallback(const QString& fallbackIcon, QWidget* parent)
{
    auto* fallback = new QLabel(parent);
    fallback->setObjectName(QStringLiteral("mixed-batch-thumbnail-fallback"));
    fallback->setAlignment(Qt::AlignCenter);
    fallback->setStyleSheet(QStringLiteral("background: %1; border-radius: 4px;")
                                .arg(AppColors::css(AppTheme::installed().scheme.surfaceContainerHighest)));
    fallback->setPixmap(AppIcon::icon(fallbackIcon, QColor(0x6B, 0x72, 0x80), 22).pixmap(22, 22));
    return fallback;
}

// A thumbnail from the network, with the fallback box in its place when there is none.
QWidget* thumbnail(const std::optional<QString>& url, const QString& fallbackIcon, bool stacked)
{
    auto* box = new QWidget;
    // The box keeps 112 by 62 whether or not it is stacked, so rows line up. A stacked front card
    // is 104 by 52 and starts 10 down, which ends it at the same bottom edge of 62.
    box->setFixedSize(112, 62);
    const QRect front = stacked ? QRect(0, 10, 104, 52) : QRect(0, 0, 112, 62);
    if (stacked) {
        // Two layers of the text colour behind the front card suggest the source's many items.
        const QRect layers[] = {QRect(10, 0, 92, 48), QRect(5, 5, 98, 50)};
        const double alphas[] = {0.10, 0.17};
        // The layers are created before the front card because later siblings are drawn on top.
        // Their tops lie at 0 and 5 and the card's at 10, so a strip of 5 pixels of each shows,
        // the rear one paler.
        for (int i = 0; i < 2; ++i) {
            QColor ink = QColor::fromRgba(AppTheme::installed().scheme.onSurface);
            ink.setAlphaF(float(alphas[i]));
            auto* layer = new QFrame(box);
            layer->setObjectName(QStringLiteral("mixed-batch-thumbnail-layer"));
            layer->setGeometry(layers[i]);
            layer->setStyleSheet(QStringLiteral("background: %1; border-radius: 4px;").arg(AppColors::css(ink.rgba())));
        }
    }
    // A missing address and one of blanks only are treated alike: both lead to the fallback box
    // below.
    const QString address = url.value_or(QString()).trimmed();
    if (!address.isEmpty()) {
        AppCachedImage::Options options;
        options.address = address;
        options.width = front.width();
        options.height = front.height();
        options.fit = ImageFit::cover;
        options.radius = 4;
        // The same fallback box is handed to the image, so a picture that fails to load looks like
        // an entry that has no address.
        auto* image = new AppCachedImage(options, thumbnailFallback(fallbackIcon, nullptr), box);
        image->setGeometry(front);
    } else {
        thumbnailFallback(fallbackIcon, box)->setGeometry(front);
    }
    return box;
}

// The question's body shows whole up to a cap, however narrow the dialog comes out: a wrapping
// body needs more lines at a smaller width, which a scroll area's hint (the body's at the width it
// would like) does not follow. It only grows, so a scroll bar coming and going cannot make it swing.
class FittingScrollArea : public QScrollArea {
protected:
    void resizeEvent(QResizeEvent* event) override
    {
        // The base class goes first: it lays out the viewport, whose width is read below.
        QScrollArea::resizeEvent(event);
        QWidget* body = widget();
        // A body whose height does not depend on its width needs no correction and keeps the
        // ordinary size hint.
        if (!body || !body->hasHeightForWidth())
            return;
        // Capped at 360, after which the body scrolls. If the body needs 200 at first and 260 once
        // narrower, the minimum rises to 260 and stays there when the dialog widens again.
        const int wanted = std::min(body->heightForWidth(viewport()->width()), 360);
        if (wanted > minimumHeight())
            setMinimumHeight(wanted);
    }
};

} // namespace

// Shows a two-button question and resumes the caller when it is finished; only the confirming
// button gives true, while cancel, Escape and closing give false. The strings are taken by value
// because a coroutine outlives the full expression that called it, and reference parameters could
// dangle after the first wait.
QCoro::Task<bool> askMixedBatchChoice(QWidget* context, QString key, QString title, QWidget* body, QString cancelLabel,
                            QString cancelKey, QString confirmLabel, QString confirmKey)
{
    // Owned by the context as its child, so it can vanish during the wait together with the dialog
    // that asked; the guard below exists for that case.
    auto* dialog = new QDialog(context);
    dialog->setObjectName(key);
    dialog->setWindowTitle(title);
    dialog->setModal(true);
    auto* column = new QVBoxLayout(dialog);
    auto* heading = new QLabel(title);
    QFont font = heading->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.2);
    heading->setFont(font);
    column->addWidget(heading);
    auto* scroll = new FittingScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The scroll area takes ownership of the body here, so callers hand it over without a parent
    // and must not delete it.
    scroll->setWidget(body);
    // A body of a set width opens whole, with room for the scroll bar beside it; it scrolls only
    // downwards. It stands on the question's own surface, not on a box of the base colour.
    if (body->minimumWidth() > 0) {
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // confirmSkippedEntries() passes a body fixed at 520; with a scroll bar hint of 14 the
        // area is at least 534 wide, so a vertical bar does not cover text that cannot be reached
        // sideways.
        scroll->setMinimumWidth(body->minimumWidth() + scroll->verticalScrollBar()->sizeHint().width());
    }
    scroll->viewport()->setAutoFillBackground(false);
    body->setAutoFillBackground(false);
    column->addWidget(scroll, 1);
    auto* buttons = new QDialogButtonBox;
    QPushButton* cancel = buttons->addButton(cancelLabel, QDialogButtonBox::RejectRole);
    cancel->setObjectName(cancelKey);
    QPushButton* confirm = buttons->addButton(confirmLabel, QDialogButtonBox::AcceptRole);
    confirm->setObjectName(confirmKey);
    confirm->setDefault(true);
    // The answer that goes on is the filled one; the box has polished its buttons already.
    confirm->setProperty("variant", QStringLiteral("filled"));
    // Selectors on a dynamic property are evaluated when a widget is polished, so setting
    // "variant" alone would leave the button drawn in its earlier look.
    confirm->style()->unpolish(confirm);
    confirm->style()->polish(confirm);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    column->addWidget(buttons);
    QPointer<QDialog> guard(dialog);
    // open() returns at once and keeps the event loop running, unlike exec(); the answer arrives
    // through the awaited object below.
    dialog->open();
    DialogFinished finished{guard.data()};
    const int result = co_await finished;
    // The dialog has only been hidden at this point, so it is deleted here, and from the event
    // loop because its own signal may still be on the stack.
    if (guard)
        guard->deleteLater();
    co_return result == QDialog::Accepted;
}

// Builds the whole widget tree once; later changes only show, hide or refill parts of it. The link
// session is not created here but in initialize(), which is queued at the end, so the dialog first
// appears in its loading state.
MixedBatchImportDialog::MixedBatchImportDialog(QString initialText, MixedBatchAccept onAccept,
                                               std::function<void(QString)> onDraftChanged, MixedBatchServices services,
                                               QWidget* parent)
    : QDialog(parent),
      m_initialText(std::move(initialText)),
      m_onAccept(std::move(onAccept)),
      m_onDraftChanged(std::move(onDraftChanged)),
      m_services(std::move(services))
{
    setObjectName(QStringLiteral("mixed-batch-dialog"));
    setWindowTitle(l10n(QStringLiteral("mixedBatch.title")));
    setModal(true);
    // The service is optional, and calling an empty std::function would throw. The preset obtained
    // here is the starting value of what startBatch() puts into the submission.
    if (m_services.activeConfig)
        m_preset = m_services.activeConfig();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kMargin, 0, kMargin, 0);

    // Title bar; its close button works while submitting too.
    auto* titleBar = new QWidget;
    titleBar->setFixedHeight(60);
    auto* titleRow = new QHBoxLayout(titleBar);
    titleRow->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel(l10n(QStringLiteral("mixedBatch.title")));
    QFont heading = title->font();
    heading.setBold(true);
    heading.setPointSizeF(heading.pointSizeF() * 1.3);
    title->setFont(heading);
    titleRow->addWidget(title, 1);
    QToolButton* close = iconButton(QStringLiteral("close_rounded"), l10n(QStringLiteral("common.close")), QStringLiteral("mixed-batch-close"));
    // requestClose() is a coroutine, so the click starts it through runReported() and returns
    // while a possible question is still open.
    connect(close, &QToolButton::clicked, this, [this] { runReported(requestClose(), QStringLiteral("close")); });
    titleRow->addWidget(close);
    column->addWidget(titleBar);
    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    column->addWidget(divider);

    m_body = new QWidget;
    auto* body = new QVBoxLayout(m_body);
    body->setContentsMargins(0, 12, 0, 0);

    // The links input: the field with its notice, and Add links beside or below it.
    auto* inputBox = new QWidget;
    m_inputRow = new QBoxLayout(QBoxLayout::LeftToRight, inputBox);
    m_inputRow->setContentsMargins(0, 0, 0, 0);
    auto* fieldColumn = new QVBoxLayout;
    m_links = new QPlainTextEdit;
    m_links->setObjectName(QStringLiteral("mixed-batch-input"));
    m_links->setPlaceholderText(l10n(QStringLiteral("mixedBatch.pasteLinksHint")));
    m_links->setAccessibleName(l10n(QStringLiteral("mixedBatch.pasteLinksHint")));
    // Set before textChanged is connected further down. The clear() in addLinks() comes after that
    // connection, so it does report an empty text.
    m_links->setPlainText(m_initialText);
    const int line = m_links->fontMetrics().lineSpacing();
    // Room for four to six lines plus 12 pixels: a line spacing of 16 gives 76 to 108. Longer text
    // scrolls inside the field.
    m_links->setMinimumHeight(line * 4 + 12);
    m_links->setMaximumHeight(line * 6 + 12);
    fieldColumn->addWidget(m_links);
    m_noticeLabel = new QLabel;
    m_noticeLabel->setObjectName(QStringLiteral("mixed-batch-notice"));
    m_noticeLabel->setTextFormat(Qt::PlainText);
    m_noticeLabel->setStyleSheet(QStringLiteral("color: #DC2626;"));
    fieldColumn->addWidget(m_noticeLabel);
    m_inputRow->addLayout(fieldColumn, 1);
    m_addLinks = new QPushButton(l10n(QStringLiteral("mixedBatch.addLinks")));
    m_addLinks->setObjectName(QStringLiteral("mixed-batch-add-links"));
    m_addLinks->setProperty("variant", QStringLiteral("outlined"));
    m_addLinks->setFixedHeight(44);
    connect(m_addLinks, &QPushButton::clicked, this, [this] { runReported(addLinks(), QStringLiteral("add links")); });
    m_inputRow->addWidget(m_addLinks, 0, Qt::AlignTop);
    body->addWidget(inputBox);
    // The initial text is not reported back as a change.
    connect(m_links, &QPlainTextEdit::textChanged, this, &MixedBatchImportDialog::publishTextDraft);

    // The analysis line keeps its height when empty.
    auto* probeLine = new QWidget;
    probeLine->setFixedHeight(14);
    auto* probeRow = new QHBoxLayout(probeLine);
    probeRow->setContentsMargins(0, 0, 0, 0);
    m_probeStatus = new QWidget;
    m_probeStatus->setObjectName(QStringLiteral("mixed-batch-probe-status"));
    auto* probeInner = new QHBoxLayout(m_probeStatus);
    probeInner->setContentsMargins(0, 0, 0, 0);
    auto* spinner = new QProgressBar;
    // An equal minimum and maximum put a QProgressBar into its busy mode, which suits an analysis
    // whose length is unknown.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(12, 12);
    probeInner->addWidget(spinner);
    auto* probing = new QLabel(l10n(QStringLiteral("home.extractionFetching")));
    probing->setAccessibleName(probing->text());
    probeInner->addWidget(probing, 1);
    probeRow->addWidget(m_probeStatus, 1);
    body->addWidget(probeLine);

    // A bordered box of its own, so the batch's options read apart from the links above them.
    auto* optionsBox = new QFrame;
    optionsBox->setObjectName(QStringLiteral("mixed-batch-options-panel"));
    // The selector names this one frame. A bare "QFrame" rule would also draw the border around
    // child frames, labels included, because QLabel derives from QFrame.
    optionsBox->setStyleSheet(QStringLiteral("QFrame#mixed-batch-options-panel { border: 1px solid %1; border-radius: 8px; }")
                                  .arg(QColor::fromRgba(AppColors::border(AppTheme::installed().brightness)).name()));
    m_optionsPanel = optionsBox;
    // The layout installs itself on the panel through its parent argument, so no pointer to it
    // needs keeping here.
    new QVBoxLayout(m_optionsPanel);
    body->addWidget(m_optionsPanel);

    auto* listHeading = new QLabel(l10n(QStringLiteral("mixedBatch.linksAndSources")));
    QFont bold = listHeading->font();
    bold.setBold(true);
    listHeading->setFont(bold);
    body->addWidget(listHeading);
    m_entriesScroll = new QScrollArea;
    m_entriesScroll->setObjectName(QStringLiteral("mixed-batch-entries"));
    m_entriesScroll->setWidgetResizable(true);
    // Always shown so that the width of the rows does not jump when links are added or removed and
    // the list starts or stops overflowing.
    m_entriesScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* entriesBox = new QWidget;
    m_entries = new QVBoxLayout(entriesBox);
    m_entries->setContentsMargins(0, 0, 0, 0);
    m_entries->setSpacing(0);
    m_entriesScroll->setWidget(entriesBox);
    body->addWidget(m_entriesScroll, 1);
    column->addWidget(m_body, 1);

    // The failure view stands in for the body when the draft could not be set up.
    m_failureView = new QWidget;
    m_failureView->setObjectName(QStringLiteral("mixed-batch-failure"));
    auto* failure = new QVBoxLayout(m_failureView);
    failure->addStretch(1);
    auto* errorIcon = new QLabel;
    errorIcon->setAlignment(Qt::AlignCenter);
    errorIcon->setPixmap(AppIcon::icon(QStringLiteral("error_outline"), QColor(0xDC, 0x26, 0x26), 38).pixmap(38, 38));
    failure->addWidget(errorIcon);
    auto* failureText = new QLabel(l10n(QStringLiteral("mixedBatch.analysisUnavailable")));
    failureText->setAlignment(Qt::AlignCenter);
    failure->addWidget(failureText);
    auto* again = new QPushButton(AppIcon::icon(QStringLiteral("refresh"), QColor(0x6B, 0x72, 0x80), 18),
                                  l10n(QStringLiteral("common.retry")));
    again->setObjectName(QStringLiteral("mixed-batch-initialize-retry"));
    again->setProperty("variant", QStringLiteral("outlined"));
    // The error is cleared before refresh(), which brings the body back in place of the failure
    // view; if no session was made, the list shows the loading bar meanwhile. m_initialText is
    // still held, so a retry can add the initial links again.
    connect(again, &QPushButton::clicked, this, [this] {
        m_bootstrapError.reset();
        refresh();
        runReported(initialize(), QStringLiteral("initialize"));
    });
    failure->addWidget(again, 0, Qt::AlignCenter);
    failure->addStretch(1);
    m_failureView->hide();
    column->addWidget(m_failureView, 1);

    // Footer, under a divider: the counts, Cancel and Start.
    auto* footerDivider = new QFrame;
    footerDivider->setObjectName(QStringLiteral("mixed-batch-footer-divider"));
    footerDivider->setFrameShape(QFrame::HLine);
    column->addWidget(footerDivider);
    auto* footerBar = new QWidget;
    footerBar->setObjectName(QStringLiteral("mixed-batch-footer"));
    footerBar->setFixedHeight(72);
    auto* footer = new QHBoxLayout(footerBar);
    footer->setContentsMargins(0, 0, 0, 0);
    // Starts empty; refresh() fills it from summaryText(), limited to two lines so that a long
    // translation cannot outgrow the footer's fixed height.
    m_summary = new ElidedLabel(QString(), 2, nullptr);
    m_summary->setObjectName(QStringLiteral("mixed-batch-summary"));
    footer->addWidget(m_summary, 1);
    m_cancel = new QPushButton(l10n(QStringLiteral("common.cancel")));
    m_cancel->setObjectName(QStringLiteral("mixed-batch-cancel"));
    m_cancel->setFixedWidth(136);
    connect(m_cancel, &QPushButton::clicked, this, [this] { runReported(requestClose(), QStringLiteral("close")); });
    footer->addWidget(m_cancel);
    m_start = new QPushButton(l10n(QStringLiteral("mixedBatch.startBatch")));
    m_start->setObjectName(QStringLiteral("mixed-batch-start"));
    m_start->setProperty("variant", QStringLiteral("filled"));
    m_start->setFixedWidth(164);
    // Push buttons inside a QDialog are auto-default unless told otherwise; both calls are needed
    // so that Enter does not start the batch by way of this button.
    m_start->setDefault(false);
    m_start->setAutoDefault(false);
    connect(m_start, &QPushButton::clicked, this, [this] { runReported(startBatch(), QStringLiteral("start")); });
    footer->addWidget(m_start);
    column->addWidget(footerBar);

    // The size follows the parent window within limits: a window of 1200 by 800 gives min(1144,
    // 1040) = 1040 by 752, and one 500 wide gives 480 rather than 444. Without a parent the upper
    // limits are used.
    if (parent) {
        const QSize room = parent->window()->size();
        resize(qBound(480, room.width() - 56, 1040), qBound(520, room.height() - 48, 880));
    } else {
        resize(1040, 880);
    }
    setMaximumSize(1040, 900);
    // arrange() reads the width set above, and refresh() touches widgets from all over the
    // constructor, so both have to stay after everything is built.
    arrange();
    refresh();
    // Queued so that construction is complete before any session work begins. Having this as the
    // timer's context drops the call if the dialog is destroyed first.
    QTimer::singleShot(0, this, [this] { runReported(initialize(), QStringLiteral("initialize")); });
}

// Coroutines still waiting hold their own shared_ptr, so releasing the member would not end the
// session; it has to be closed explicitly.
MixedBatchImportDialog::~MixedBatchImportDialog()
{
    // Running analyses of the draft end as stale.
    if (m_draftSession)
        m_draftSession->close();
}

// Tells whether a step that waited may still act on its draft: the dialog exists, the session it
// began with is the one held now, and that session's draft is open. A null session gives false
// before anything is called on it.
bool MixedBatchImportDialog::sessionStillCurrent(const std::shared_ptr<BatchDraftSession>& session,
                                                 const std::shared_ptr<BatchDraftSession>& current, bool mounted)
{
    return mounted && session && session == current && session->hasOpenDraft();
}

// Ready items and execution groups are always named, skipped entries and duplicates only from one
// upwards. With 12 ready, 2 groups, 1 skipped and 0 duplicates the line has three parts. Without a
// snapshot the counts of a default-constructed one are used.
QString MixedBatchImportDialog::summaryText(const std::optional<BatchDraftSessionSnapshot>& snapshot)
{
    const BatchDraftSessionSnapshot counts = snapshot.value_or(BatchDraftSessionSnapshot{});
    const QString separator = QStringLiteral("  \u00B7  ");
    // Each plural call needs the number twice: as an integer to choose the plural form, and as
    // text for the placeholder.
    const auto count = [](int n) { return TrNamedArgs{{QStringLiteral("count"), QString::number(n)}}; };
    QString text = l10nPlural(QStringLiteral("mixedBatch.itemsReady"), counts.readyItemCount, count(counts.readyItemCount)) + separator
                   + l10nPlural(QStringLiteral("mixedBatch.executionGroups"), counts.executionGroupCount, count(counts.executionGroupCount));
    if (counts.skippedEntryCount >= 1)
        text += separator + l10n(QStringLiteral("mixedBatch.skippedCount"), count(counts.skippedEntryCount));
    if (counts.duplicateCount >= 1)
        text += separator + l10nPlural(QStringLiteral("mixedBatch.duplicatesSkipped"), counts.duplicateCount, count(counts.duplicateCount));
    return text;
}

// Turns an entry's state into the words of its row. No state at all means waiting, which differs
// from pending; pending is already shown as analysing.
QString MixedBatchImportDialog::stateLabel(const std::optional<BatchDraftEntryState>& state)
{
    if (!state)
        return l10n(QStringLiteral("mixedBatch.waiting"));
    switch (state->status) {
    case BatchDraftEntryStatus::pending:
    case BatchDraftEntryStatus::probing: return l10n(QStringLiteral("mixedBatch.analyzing"));
    case BatchDraftEntryStatus::directReady: return l10n(QStringLiteral("mixedBatch.ready"));
    case BatchDraftEntryStatus::requiresSelection: return l10n(QStringLiteral("mixedBatch.requiresSelection"));
    case BatchDraftEntryStatus::selected: return l10n(QStringLiteral("mixedBatch.selected"));
    case BatchDraftEntryStatus::unsupported: return l10n(QStringLiteral("mixedBatch.unsupportedSource"));
    // Leaves the switch for the code below, which prefers the entry's own error message and falls
    // back to a general one when that is missing or blank.
    case BatchDraftEntryStatus::failed: break;
    }
    const QString message = state->error.value_or(QString()).trimmed();
    return message.isEmpty() ? l10n(QStringLiteral("mixedBatch.analysisFailed")) : message;
}

// Picks the name to use after an edit: "  Trips " becomes "Trips", while a blank name gives the
// trimmed fallback. The result is empty only when both are blank.
QString MixedBatchImportDialog::organizationName(const QString& name, const QString& fallback)
{
    const QString trimmed = name.trimmed();
    return trimmed.isEmpty() ? fallback.trimmed() : trimmed;
}

// Returns a copy, so the caller's value stays valid when m_sourceSubmissions changes later. The
// lookup does not insert an entry for an unknown id.
const std::optional<SourceBrowseDownloadSubmission> MixedBatchImportDialog::submissionFor(const QString& entryId) const
{
    const auto found = m_sourceSubmissions.constFind(entryId);
    if (found == m_sourceSubmissions.constEnd())
        return std::nullopt;
    return *found;
}

// Gives the tooltip of the Start button. It is empty when a start is possible and also while one
// is running, where the busy button speaks for itself. The order matters: a running analysis is
// named before an empty list, since its entries may still be on the way.
QString MixedBatchImportDialog::startBlockedReason() const
{
    if (m_submitting || (m_snapshot && m_snapshot->canAccept))
        return QString();
    if (m_analyzing)
        return l10n(QStringLiteral("mixedBatch.stillAnalyzing"));
    if (!m_snapshot || m_snapshot->entries.isEmpty())
        return l10n(QStringLiteral("mixedBatch.pasteOneLink"));
    return l10n(QStringLiteral("mixedBatch.noItemsReady"));
}

// Shortens a custom folder to its last segment and accepts both kinds of separator; without a
// custom folder the service's label is used, or nothing if there is no such service.
QString MixedBatchImportDialog::destinationLabel() const
{
    if (m_customDestination) {
        QString path = *m_customDestination;
        // Trailing separators go first, or the segment after the last one would be empty.
        // "/media/clips/" becomes "/media/clips", the cut is at 6 and the label is "clips". The
        // size check keeps a lone "/" intact.
        while (path.size() > 1 && (path.endsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('\\'))))
            path.chop(1);
        // With no separator both searches give -1 and mid(0) is the whole path: "C:\" was chopped
        // to "C:" and stays so. For "/" the segment is empty, so the path itself is returned.
        const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
        const QString segment = path.mid(cut + 1);
        return segment.isEmpty() ? path : segment;
    }
    return m_services.collectionDestinationLabel ? m_services.collectionDestinationLabel() : QString();
}

// Starts a step from a plain slot and sees to its failure. QCoro tasks run eagerly, so the step
// has already run up to its first wait when it arrives here; an exception from that stretch is
// stored in the task and surfaces at the co_await inside.
void MixedBatchImportDialog::runReported(QCoro::Task<> task, const QString& what)
{
    QPointer<MixedBatchImportDialog> self(this);
    // The lambda captures nothing and takes its data as parameters on purpose: parameters are
    // moved into the coroutine frame, whereas captures would live in the closure, which is gone
    // once runReported() returns while the step still waits.
    auto guarded = [](QCoro::Task<> inner, QPointer<MixedBatchImportDialog> dialog, QString step) -> QCoro::Task<> {
        std::optional<QString> failure;
        try {
            co_await inner;
        } catch (const std::exception& error) {
            failure = readableMessage(error);
        } catch (...) {
            failure = l10n(QStringLiteral("errors.unexpectedError"));
        }
        if (!failure)
            co_return;
        // Left to the application's error handling by the dialog's rules: logged, and shown so
        // that the user learns the step did not happen.
        appLogger().error(QStringLiteral("[Mixed batch] %1 failed").arg(step), *failure);
        // The log entry is written in any case, the message on screen only if the dialog outlived
        // the step.
        if (dialog)
            AppSnackBar::error(dialog, *failure);
    };
    QCoro::connect(guarded(std::move(task), self, what), this, [] {});
}

// Passes on the complete text at each change, not a difference, so the receiver can simply replace
// what it holds.
void MixedBatchImportDialog::publishTextDraft()
{
    if (m_onDraftChanged)
        m_onDraftChanged(m_links->toPlainText());
}

// Also serves as the progress path of addLinks(), so it can run many times during one analysis,
// and each call rebuilds the rows.
void MixedBatchImportDialog::setSnapshot(const BatchDraftSessionSnapshot& snapshot)
{
    m_snapshot = snapshot;
    refresh();
}

// Obtains the draft session and feeds it the initial text. A std::exception on the way ends in
// m_bootstrapError, which makes refresh() show the failure view with its retry button, instead of
// travelling on to runReported().
QCoro::Task<> MixedBatchImportDialog::initialize()
{
    QPointer<MixedBatchImportDialog> self(this);
    std::optional<QString> failure;
    try {
        // Thrown rather than returned so that a missing service, a null session and a failed
        // creation share the one handler below.
        if (!m_services.createDraftSession)
            throw std::runtime_error("Link analysis is not available in this build.");
        QCoro::Task<std::shared_ptr<BatchDraftSession>> create = m_services.createDraftSession();
        std::shared_ptr<BatchDraftSession> session = co_await create;
        // The dialog was destroyed while the session was being created. Its destructor never saw
        // this session, so it has to be closed here.
        if (!self) {
            if (session)
                session->close();
            co_return;
        }
        if (!session)
            throw std::runtime_error("Link analysis is not available in this build.");
        m_draftSession = session;
        if (!m_initialText.trimmed().isEmpty()) {
            QCoro::Task<> add = addLinks(m_initialText);
            co_await add;
        } else {
            // addLinks() refreshes by itself; with no initial text this call is what replaces the
            // loading bar with the empty-draft text and enables Add links.
            refresh();
        }
    } catch (const std::exception& error) {
        failure = readableMessage(error);
    }
    if (!failure)
        co_return;
    // Uses nothing but locals, so it is valid even when the dialog is gone; the members are
    // touched only behind the check that follows.
    appLogger().error(QStringLiteral("[Mixed batch] Could not initialize draft"), *failure);
    if (self) {
        m_bootstrapError = failure;
        refresh();
    }
}

// Parses the given text, or the field's when none is given, adds the valid links to the draft and
// analyses them. A std::exception from the session becomes a notice under the field instead of an
// error from runReported().
QCoro::Task<> MixedBatchImportDialog::addLinks(std::optional<QString> text)
{
    // One analysis at a time: m_analyzing also locks retry() and remove(), so the entries are not
    // changed from the dialog while they are being probed.
    if (!m_draftSession || m_analyzing)
        co_return;
    const BatchImportResult parsed = BatchImportService::parseUrls(text.value_or(m_links->toPlainText()));
    if (parsed.validUrls.isEmpty()) {
        // The field keeps its text.
        m_notice = parsed.invalidLines.isEmpty() ? l10n(QStringLiteral("mixedBatch.pasteOneMediaOrSourceLink"))
                                                 : l10n(QStringLiteral("mixedBatch.noSupportedLinks"));
        refresh();
        co_return;
    }
    // Both are taken before the first wait. Afterwards they tell whether the dialog still exists
    // and whether it still holds the session these links went to.
    QPointer<MixedBatchImportDialog> self(this);
    std::shared_ptr<BatchDraftSession> session = m_draftSession;
    // Valid links go ahead even when other lines are not usable: with three good and two bad
    // lines, three are added and the notice counts two. A paste without bad lines clears an
    // earlier notice.
    m_notice = parsed.invalidLines.isEmpty()
                   ? std::nullopt
                   : std::optional<QString>(l10nPlural(QStringLiteral("mixedBatch.invalidLinesSkipped"), parsed.invalidLines.size(),
                                                                     {{QStringLiteral("count"), QString::number(parsed.invalidLines.size())}}));
    m_analyzing = true;
    bool failed = false;
    std::optional<QString> failure;
    try {
        // Without a snapshot there is no draft yet, so the first links open one; later links join
        // it and earlier entries stay.
        const BatchDraftSessionSnapshot added = m_snapshot ? session->addInputs(parsed.validUrls) : session->open(parsed.validUrls);
        m_snapshot = added;
        // Cleared only after the session took the links: if the call above throws, the text is
        // still in the field for another attempt.
        m_links->clear();
        refresh();
        // The callback holds the dialog weakly and the session strongly, and ignores progress when
        // the dialog is gone or holds another session.
        QCoro::Task<BatchDraftSessionSnapshot> probe = session->probeAll([self, session](BatchDraftSessionSnapshot progress) {
            if (self && self->m_draftSession == session)
                self->setSnapshot(progress);
        });
        // Stored without a redraw, because the refresh() at the end shows it together with the
        // lowered m_analyzing.
        const BatchDraftSessionSnapshot last = co_await probe;
        if (self && m_draftSession == session)
            m_snapshot = last;
    } catch (const std::exception& error) {
        failed = true;
        failure = readableMessage(error);
    }
    if (failed) {
        appLogger().error(QStringLiteral("[Mixed batch] Link probing failed"), failure.value_or(QString()));
        if (self)
            m_notice = l10n(QStringLiteral("mixedBatch.someLinksNotAnalyzed"));
    }
    // Reached after success and after a caught failure alike; otherwise Add links, retry and
    // remove would stay disabled.
    if (self && m_draftSession == session) {
        m_analyzing = false;
        refresh();
    }
}

// Analyses one entry again. Unlike addLinks() it lets a failure through to runReported(), but only
// after the dialog's state is back in order.
QCoro::Task<> MixedBatchImportDialog::retry(QString entryId)
{
    if (!m_draftSession || m_analyzing)
        co_return;
    QPointer<MixedBatchImportDialog> self(this);
    std::shared_ptr<BatchDraftSession> session = m_draftSession;
    m_analyzing = true;
    refresh();
    std::exception_ptr failure;
    try {
        QCoro::Task<BatchDraftSessionSnapshot> probe = session->probeEntry(entryId);
        const BatchDraftSessionSnapshot next = co_await probe;
        if (self)
            m_snapshot = next;
    } catch (...) {
        // Kept instead of rethrown on the spot, since m_analyzing has to be lowered and the rows
        // redrawn first on either outcome.
        failure = std::current_exception();
    }
    if (self) {
        m_analyzing = false;
        refresh();
    }
    if (failure)
        std::rethrow_exception(failure);
}

// Ignored during an analysis, as the disabled button also shows. The choices stored for a source
// are dropped with its entry so that none remain under an id that no longer exists.
void MixedBatchImportDialog::remove(const QString& entryId)
{
    if (!m_draftSession || m_analyzing)
        return;
    if (m_draftSession->remove(entryId)) {
        m_sourceSubmissions.remove(entryId);
        setSnapshot(m_draftSession->snapshot());
    }
}

// Asks before entries with nothing ready are left out, listing them as they were typed. If each
// entry has something ready it answers true without a question. The snapshot is a parameter by
// value, so the list is not affected by changes during the wait.
QCoro::Task<bool> MixedBatchImportDialog::confirmSkippedEntries(BatchDraftSessionSnapshot snapshot)
{
    QStringList skipped;
    for (const BatchDraftEntry& entry : snapshot.entries)
        if (entry.readyItemCount() == 0)
            skipped << entry.rawInput;
    if (skipped.isEmpty())
        co_return true;
    auto* body = new QWidget;
    // The fixed width is also what askMixedBatchChoice() reads as the body's minimum width, which
    // turns the horizontal scroll bar off.
    body->setFixedWidth(520);
    auto* column = new QVBoxLayout(body);
    // The number in the text is that of the ready items, not of the links listed below it.
    column->addWidget(wrappedBodyLabel(l10n(QStringLiteral("mixedBatch.skippedLinksBody"),
                                            {{QStringLiteral("count"), QString::number(snapshot.readyItemCount)}})));
    column->addSpacing(12);
    for (const QString& link : skipped) {
        QLabel* line = wrappedBodyLabel(QStringLiteral("\u2022  ") + link);
        line->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(line);
        column->addSpacing(8);
    }
    column->addStretch(1);
    QCoro::Task<bool> ask = askMixedBatchChoice(this, QStringLiteral("mixed-batch-skip-confirmation"), l10n(QStringLiteral("mixedBatch.skippedLinksTitle")),
                                      body, l10n(QStringLiteral("common.cancel")), QStringLiteral("mixed-batch-skip-cancel"),
                                      l10n(QStringLiteral("mixedBatch.skipAndStart")), QStringLiteral("mixed-batch-skip-confirm"));
    const bool confirmed = co_await ask;
    co_return confirmed;
}

// Goes through three waits: the question about skipped entries, the destination and the
// acceptance. Before each next stage it checks that dialog and draft are still there. Cleanup runs
// on each path out of the try block, and a failure is rethrown last.
QCoro::Task<> MixedBatchImportDialog::startBatch()
{
    // The conditions mirror those that enable the Start button, so a click already queued when the
    // state changed does nothing.
    if (!m_draftSession || !m_snapshot || !m_snapshot->canAccept || m_submitting)
        co_return;
    QPointer<MixedBatchImportDialog> self(this);
    const std::shared_ptr<BatchDraftSession> session = m_draftSession;
    // Set before the first wait, so a second click cannot start another submission; refresh()
    // disables Start and Cancel, while the title bar's close button stays usable.
    m_submitting = true;
    refresh();
    std::shared_ptr<BatchDraftSession> copy;
    std::exception_ptr failure;
    try {
        // From here on only the copy is used: the draft cannot change under the acceptance.
        copy = session->captureForAcceptance();
        QCoro::Task<bool> confirm = confirmSkippedEntries(copy->snapshot());
        const bool go = co_await confirm;
        // The question may have been open for long, so a yes counts only if the dialog lives,
        // still holds this session and its draft is open.
        if (go && self && m_draftSession == session && session->hasOpenDraft()) {
            QCoro::Task<QString> resolve = destinationPath();
            const QString destination = co_await resolve;
            // Checked anew after resolving the destination. m_closing matters because the user can
            // close from the title bar while submitting; nothing is handed over then. The last
            // argument is true because self has just been tested.
            if (self && !m_closing && sessionStillCurrent(session, m_draftSession, true)) {
                // Carries the copy, not the live session. The last value tells whether the
                // destination came from a custom folder or from the service.
                MixedBatchDownloadSubmission submission{copy, m_preset, destination, m_customDestination.has_value()};
                MixedBatchAcceptanceResult result;
                if (m_onAccept) {
                    QCoro::Task<MixedBatchAcceptanceResult> accept = m_onAccept(submission);
                    result = co_await accept;
                }
                // Refused: the draft, its choices and the links stay for another attempt.
                if (self && result.accepted) {
                    // The draft is closed before the dialog goes, so nothing can still be added to
                    // it between here and the queued close.
                    session->close();
                    finishClose();
                }
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Declined, refused, accepted or failed, the copy is closed here; it is null only if capturing
    // it threw. As a local it is reachable even when the dialog is gone.
    if (copy)
        copy->close();
    // Lowered also after a decline or a refusal, which makes Start and Cancel usable again for
    // another attempt.
    if (self) {
        m_submitting = false;
        refresh();
    }
    if (failure)
        std::rethrow_exception(failure);
}

// Closes at once when nothing would be lost, and otherwise asks first. Close button, Cancel and
// reject() all lead here.
QCoro::Task<> MixedBatchImportDialog::requestClose()
{
    // Repeated clicks or Escape must not stack a second question on the first, nor start closing
    // twice.
    if (m_closing || m_discardPromptOpen)
        co_return;
    // Text left in the field counts as work too, even if it was never added; only a blank field
    // together with an unchanged draft skips the question.
    if (m_links->toPlainText().trimmed().isEmpty() && (!m_snapshot || !m_snapshot->dirty)) {
        finishClose();
        co_return;
    }
    QPointer<MixedBatchImportDialog> self(this);
    m_discardPromptOpen = true;
    const int ready = m_snapshot ? m_snapshot->readyItemCount : 0;
    bool discard = false;
    try {
        QCoro::Task<bool> ask = askMixedBatchChoice(this, QStringLiteral("mixed-batch-discard"), l10n(QStringLiteral("mixedBatch.discardTitle")),
                                          wrappedBodyLabel(l10nPlural(QStringLiteral("mixedBatch.discardDraftBody"), ready,
                                                                 {{QStringLiteral("count"), QString::number(ready)}})),
                                          l10n(QStringLiteral("mixedBatch.keepEditing")), QStringLiteral("mixed-batch-keep-editing"),
                                          l10n(QStringLiteral("mixedBatch.discard")), QStringLiteral("mixed-batch-discard-confirm"));
        discard = co_await ask;
    } catch (...) {
        // If the question itself fails, the answer is taken as "keep editing", so the draft is not
        // lost to an error.
        discard = false;
    }
    if (!self)
        co_return;
    // Lowered before acting on the answer: after "keep editing" the next close request must be
    // able to ask again.
    m_discardPromptOpen = false;
    if (discard)
        finishClose();
}

// Marks the dialog as closing and leaves on a later turn of the event loop, because startBatch()
// and requestClose() are still running when they call this. The base class's reject() is called
// directly, so the dialog's result is Rejected even after an accepted batch; acceptance is known
// through m_onAccept.
void MixedBatchImportDialog::finishClose()
{
    if (m_closing)
        return;
    // Set before the queued call, so any reject() in between passes straight through instead of
    // asking again.
    m_closing = true;
    refresh();
    QTimer::singleShot(0, this, [this] { QDialog::reject(); });
}

// A dismissal does not close by itself: unless finishClose() has set m_closing, this only starts
// the request, and the dialog may stay open after it returns.
void MixedBatchImportDialog::reject()
{
    // Escape, the window's close and any other dismissal go through the close request.
    if (m_closing) {
        QDialog::reject();
        return;
    }
    runReported(requestClose(), QStringLiteral("close"));
}

void MixedBatchImportDialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    arrange();
}

// Adapts to the width in two places: the side of the Add links button and the number of option
// rows. With margins of 24 a dialog 697 wide leaves 649 and stacks the button, while 698 leaves
// 650 and keeps it beside the field.
void MixedBatchImportDialog::arrange()
{
    const int inner = width() - 2 * kMargin;
    // Add links goes under the field when the row is narrow.
    if (inner < 650) {
        m_inputRow->setDirection(QBoxLayout::TopToBottom);
        m_inputRow->setSpacing(8);
        // Undoes the setFixedWidth(126) of the wide arrangement, which pins both minimum and
        // maximum; otherwise the button could not fill the row below the field.
        m_addLinks->setMinimumWidth(0);
        m_addLinks->setMaximumWidth(QWIDGETSIZE_MAX);
    } else {
        m_inputRow->setDirection(QBoxLayout::LeftToRight);
        m_inputRow->setSpacing(28);
        m_addLinks->setFixedWidth(126);
    }
    const bool oneRow = optionsInOneRow(inner);
    // Resize events come in a stream while the user drags, so the options are rebuilt only when
    // the arrangement actually flips.
    if (oneRow != m_oneRowOptions) {
        m_oneRowOptions = oneRow;
        rebuildOptionsPanel();
    }
}

// Brings the widgets in line with the members and changes no state of the draft itself. It can be
// called at any time once the constructor has built the tree; code that changes a member shown
// here has to call it afterwards.
void MixedBatchImportDialog::refresh()
{
    const bool failed = m_bootstrapError.has_value();
    m_body->setVisible(!failed);
    m_failureView->setVisible(failed);
    m_noticeLabel->setText(m_notice.value_or(QString()));
    m_noticeLabel->setVisible(m_notice.has_value());
    // Repeats the notice on the field, so assistive technology reads it with the input it
    // concerns; an empty text removes the earlier one.
    m_links->setAccessibleDescription(m_notice.value_or(QString()));
    m_addLinks->setEnabled(m_draftSession && !m_analyzing);
    m_probeStatus->setVisible(m_analyzing);
    m_summary->setFullText(summaryText(m_snapshot));
    m_cancel->setEnabled(!m_submitting);
    m_start->setEnabled(m_snapshot && m_snapshot->canAccept && !m_submitting);
    showButtonBusy(m_start, m_submitting, l10n(QStringLiteral("mixedBatch.startBatch")), 18, QColor());
    // A disabled button gives no hint of its own, so the tooltip tells what is missing.
    m_start->setToolTip(startBlockedReason());
    rebuildOptionsPanel();
    rebuildEntries();
}

// Refills the list from scratch in one of three forms: a busy bar while there is no session, a
// text for an empty draft, or one row per entry. Pointers to row widgets must not be kept, since
// each refresh() replaces them.
void MixedBatchImportDialog::rebuildEntries()
{
    resetLayout(m_entries);
    if (!m_draftSession) {
        auto* loading = new QProgressBar;
        loading->setObjectName(QStringLiteral("mixed-batch-loading"));
        loading->setRange(0, 0);
        loading->setTextVisible(false);
        loading->setMaximumWidth(120);
        m_entries->addWidget(loading, 0, Qt::AlignHCenter);
        m_entries->addStretch(1);
        return;
    }
    if (!m_snapshot || m_snapshot->entries.isEmpty()) {
        auto* empty = new QLabel(l10n(QStringLiteral("mixedBatch.emptyDraft")));
        empty->setObjectName(QStringLiteral("mixed-batch-empty"));
        empty->setAlignment(Qt::AlignCenter);
        m_entries->addWidget(empty, 1);
        return;
    }
    bool first = true;
    for (const BatchDraftEntry& entry : std::as_const(m_snapshot->entries)) {
        // A rule goes before each entry but the first, so three entries get two rules and none
        // trails at the end.
        if (!first) {
            auto* rule = new QFrame;
            rule->setFrameShape(QFrame::HLine);
            rule->setFixedHeight(1);
            m_entries->addWidget(rule);
        }
        first = false;
        m_entries->addWidget(entry.isSource() ? buildSourceEntry(entry) : buildDirectEntry(entry));
    }
    // Takes up the spare height, so a few rows stay at the top instead of spreading over the area.
    m_entries->addStretch(1);
}

// Builds the row of a single media link. It shows the title once analysis has found one and the
// raw input until then.
QWidget* MixedBatchImportDialog::buildDirectEntry(const BatchDraftEntry& entry)
{
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("mixed-batch-direct-") + entry.id);
    row->setFixedHeight(74);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 6, 0, 6);
    layout->addWidget(platformIcon(entry.platform));
    layout->addWidget(thumbnail(entry.thumbnailUrl, QStringLiteral("play_circle_fill"), false));
    auto* texts = new QVBoxLayout;
    const QString title = entry.title.value_or(QString()).trimmed();
    auto* titleLabel = new QLabel(title.isEmpty() ? entry.rawInput : title);
    // Titles come from outside, and a QLabel left to itself would interpret one that looks like
    // HTML as rich text.
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setObjectName(QStringLiteral("mixed-batch-entry-title"));
    texts->addWidget(titleLabel);
    // Looked up only when the map has the id, so that an entry without a state reaches
    // stateLabel() as "none" and reads as waiting.
    const std::optional<BatchDraftEntryState> state =
        m_snapshot->states.contains(entry.id) ? std::optional<BatchDraftEntryState>(m_snapshot->stateOf(entry.id)) : std::nullopt;
    auto* detail = new QLabel(l10n(QStringLiteral("mixedBatch.directMediaState"), {{QStringLiteral("state"), stateLabel(state)}}));
    detail->setTextFormat(Qt::PlainText);
    detail->setObjectName(QStringLiteral("mixed-batch-entry-detail"));
    texts->addWidget(detail);
    layout->addLayout(texts, 1);
    const bool broken = state && (state->status == BatchDraftEntryStatus::failed || state->status == BatchDraftEntryStatus::unsupported);
    // Copied for the handlers: the entry is a reference into m_snapshot, which is replaced with
    // each progress step.
    const QString id = entry.id;
    if (broken) {
        QToolButton* again = iconButton(QStringLiteral("refresh"), l10n(QStringLiteral("mixedBatch.retryAnalysis")),
                                        QStringLiteral("mixed-batch-retry-") + id);
        // Disabled during an analysis because retry() would return without doing anything then.
        again->setEnabled(!m_analyzing);
        connect(again, &QToolButton::clicked, this, [this, id] { runReported(retry(id), QStringLiteral("retry")); });
        layout->addWidget(again);
    }
    QToolButton* drop = iconButton(QStringLiteral("delete_outline"), l10n(QStringLiteral("mixedBatch.removeLink")),
                                   QStringLiteral("mixed-batch-remove-") + id);
    drop->setEnabled(!m_analyzing);
    connect(drop, &QToolButton::clicked, this, [this, id] { remove(id); });
    layout->addWidget(drop);
    return row;
}

// Builds the row of a source with many items: its summary, the one action that fits its state, and
// below it the organisation rows when choices were made.
QWidget* MixedBatchImportDialog::buildSourceEntry(const BatchDraftEntry& entry)
{
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("mixed-batch-source-") + entry.id);
    auto* outer = new QVBoxLayout(box);
    outer->setContentsMargins(0, 6, 0, 6);
    auto* line = new QHBoxLayout;
    outer->addLayout(line);

    // Data from a completed selection takes precedence over what the analysis found, so title and
    // picture match what was chosen.
    const std::optional<SourceBrowseSummary> browse = entry.resolution ? std::optional(entry.resolution->browse) : entry.browse;
    // A resolution counts its selected items, even if there are none; without one, an item
    // preselected by the link counts as 1, and otherwise the count is 0.
    const int selected = entry.resolution ? int(entry.resolution->selection.size()) : (entry.preselected ? 1 : 0);
    const std::optional<BatchDraftEntryState> state =
        m_snapshot->states.contains(entry.id) ? std::optional<BatchDraftEntryState>(m_snapshot->stateOf(entry.id)) : std::nullopt;
    // Choosing needs both the source's summary and a state that allows a selection; an entry still
    // being analysed therefore cannot be opened.
    const bool canChoose = browse && state
                           && (state->status == BatchDraftEntryStatus::requiresSelection || state->status == BatchDraftEntryStatus::selected);
    const bool broken = state && (state->status == BatchDraftEntryStatus::failed || state->status == BatchDraftEntryStatus::unsupported);

    line->addWidget(platformIcon(entry.platform));
    // Prefers the preselected item's picture, then the source's. If neither has one, thumbnail()
    // shows its fallback icon.
    const std::optional<QString> picture = entry.preselected && entry.preselected->thumbnailUrl
                                               ? entry.preselected->thumbnailUrl
                                               : (browse ? browse->thumbnailUrl : std::nullopt);
    line->addWidget(thumbnail(picture, QStringLiteral("video_library"), true));
    auto* texts = new QVBoxLayout;
    const QString title = browse ? browse->title.trimmed() : QString();
    auto* titleLabel = new QLabel(title.isEmpty() ? entry.rawInput : title);
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setObjectName(QStringLiteral("mixed-batch-entry-title"));
    texts->addWidget(titleLabel);
    auto* detail = new QLabel(selected == 0 ? stateLabel(state)
                                            : l10nPlural(QStringLiteral("mixedBatch.itemsSelected"), selected,
                                                         {{QStringLiteral("count"), QString::number(selected)}}));
    detail->setTextFormat(Qt::PlainText);
    detail->setObjectName(QStringLiteral("mixed-batch-entry-detail"));
    texts->addWidget(detail);
    line->addLayout(texts, 1);

    const QString id = entry.id;
    // At most one of Edit, Choose and Retry appears. A selection comes first, so Edit is shown for
    // it even when the state does not allow choosing, but disabled.
    if (selected >= 1) {
        auto* edit = new QPushButton(l10n(QStringLiteral("common.edit")));
        edit->setObjectName(QStringLiteral("mixed-batch-edit-") + id);
        edit->setProperty("variant", QStringLiteral("text"));
        edit->setEnabled(canChoose);
        connect(edit, &QPushButton::clicked, this, [this, id] { runReported(openSource(id), QStringLiteral("source selection")); });
        line->addWidget(edit);
    } else if (canChoose) {
        QToolButton* choose = iconButton(QStringLiteral("play_arrow"), l10n(QStringLiteral("mixedBatch.chooseMedia")),
                                         QStringLiteral("mixed-batch-choose-") + id);
        connect(choose, &QToolButton::clicked, this, [this, id] { runReported(openSource(id), QStringLiteral("source selection")); });
        line->addWidget(choose);
    } else if (broken) {
        QToolButton* again = iconButton(QStringLiteral("refresh"), l10n(QStringLiteral("mixedBatch.retryAnalysis")),
                                        QStringLiteral("mixed-batch-retry-") + id);
        again->setEnabled(!m_analyzing);
        connect(again, &QToolButton::clicked, this, [this, id] { runReported(retry(id), QStringLiteral("retry")); });
        line->addWidget(again);
    }
    QToolButton* drop = iconButton(QStringLiteral("delete_outline"), l10n(QStringLiteral("mixedBatch.removeSource")),
                                   QStringLiteral("mixed-batch-remove-") + id);
    drop->setEnabled(!m_analyzing);
    connect(drop, &QToolButton::clicked, this, [this, id] { remove(id); });
    line->addWidget(drop);

    // The organisation rows, once the source was chosen from in this dialog.
    const auto stored = m_sourceSubmissions.constFind(id);
    // An entry that stands for just its preselected item gets no organisation rows, even if a
    // submission is stored for it.
    const bool onlyPreselected = entry.directSelection().has_value();
    if (stored != m_sourceSubmissions.constEnd() && entry.readyItemCount() > 0 && !onlyPreselected) {
        outer->addWidget(buildOrganizationRow(id, true, *stored));
        // The library folder row is there for each source that gets this far; the playlist row
        // depends on the kind of source.
        if (SourceBrowseDownloadSubmission::offersPlayerPlaylist(stored->browse))
            outer->addWidget(buildOrganizationRow(id, false, *stored));
    }
    // The lower value equals the height of a direct entry's row; with a selection the row is
    // taller, leaving room for the organisation rows.
    box->setMinimumHeight(selected > 0 ? 126 : 74);
    return box;
}

// Builds either of two similar rows, a library folder or a player playlist, from one flag that
// selects value, label, name and object name. Its handlers keep the id and the flag, not the
// submission, whose reference is used only while building.
QWidget* MixedBatchImportDialog::buildOrganizationRow(const QString& entryId, bool libraryFolder,
                                                      const SourceBrowseDownloadSubmission& submission)
{
    const bool value = libraryFolder ? submission.createFolder : submission.createPlayerPlaylist;
    // With a custom destination the library folder cannot be changed, so its row is locked; the
    // playlist does not depend on the destination and stays available.
    const bool enabled = !libraryFolder || !m_customDestination.has_value();
    const QString label = libraryFolder ? l10n(QStringLiteral("tiktokDownload.libraryFolder"))
                                        : l10n(QStringLiteral("mixedBatch.playerPlaylist"),
                                                    {{QStringLiteral("appName"), m_services.appName}});
    const QString name = libraryFolder ? submission.folderName : submission.playerPlaylistName;
    const QString key = (libraryFolder ? QStringLiteral("mixed-batch-library-folder-") : QStringLiteral("mixed-batch-player-playlist-")) + entryId;

    auto* row = new QWidget;
    row->setObjectName(key);
    auto* layout = new QHBoxLayout(row);
    // Lined up with the source's title.
    layout->setContentsMargins(44 + 112 + 12, 0, 0, 0);
    auto* check = new QCheckBox(label + QLatin1Char(':'));
    check->setObjectName(key + QStringLiteral("-toggle"));
    check->setChecked(value);
    check->setEnabled(enabled);
    // clicked comes only from the user, unlike toggled, which setChecked() would also emit when
    // the row is rebuilt.
    connect(check, &QCheckBox::clicked, this, [this, entryId, libraryFolder](bool on) {
        runReported(toggleOrganization(entryId, on, libraryFolder), QStringLiteral("organisation"));
    });
    layout->addWidget(check);
    // One line: a long name is cut with an ellipsis rather than widening the row.
    auto* nameLabel = new OneLineLabel(name, row);
    nameLabel->setObjectName(key + QStringLiteral("-name"));
    nameLabel->setEnabled(value);
    layout->addWidget(nameLabel, 1);
    QToolButton* edit = iconButton(QStringLiteral("edit"), l10n(QStringLiteral("batchOps.rename")), key + QStringLiteral("-rename"));
    // Renaming makes sense only while the option is ticked and its row is not locked.
    edit->setEnabled(value && enabled);
    connect(edit, &QToolButton::clicked, this, [this, entryId, libraryFolder] {
        runReported(editOrganizationName(entryId, libraryFolder), QStringLiteral("organisation"));
    });
    layout->addWidget(edit);
    return row;
}

} // namespace tarvo
