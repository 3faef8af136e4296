#include "core/widgets/app_confirm_dialog.h"

#include "core/l10n/localization.h"
#include "core/theme/app_colors.h"
#include "core/widgets/elided_label.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "core/widgets/dialog_finished.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace tarvo {

namespace {

// The space a dialog leaves between itself and the top and bottom of the window it opens over.
constexpr int kWindowInset = 24;

// The message's scroll area asks for the whole height its text takes at the width it is given: a
// scroll area on its own asks for one guessed line or two, and a message of three lines showed cut
// behind a scroll bar. Only what the dialog cannot give it (the dialog stops at the window's
// height) scrolls.
class MessageScroll : public QScrollArea {
public:
    explicit MessageScroll(QWidget* parent) : QScrollArea(parent)
    {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return widget() != nullptr; }
    int heightForWidth(int width) const override
    {
        const QWidget* content = widget();
        if (!content)
            return QScrollArea::heightForWidth(width);
        const QMargins frame = contentsMargins();
        const int inner = width - frame.left() - frame.right();
        const int text = content->hasHeightForWidth() ? content->heightForWidth(inner) : content->sizeHint().height();
        return text + frame.top() + frame.bottom();
    }
    QSize sizeHint() const override
    {
        const int width = QScrollArea::sizeHint().width();
        return {width, widget() ? heightForWidth(width) : QScrollArea::sizeHint().height()};
    }
    // As short as one line of the message: the area's own least height, made for its scroll bars,
    // would leave a gap under a message of one line.
    QSize minimumSizeHint() const override
    {
        const QSize least = QScrollArea::minimumSizeHint();
        if (!widget())
            return least;
        const QMargins frame = contentsMargins();
        return {least.width(), widget()->minimumSizeHint().height() + frame.top() + frame.bottom()};
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        // Whether the bar shows is judged on the whole width: a bar shown once (the area starts
        // small) narrows the text, which then takes a line more and keeps the bar up although
        // the text fits the area without it.
        if (const QWidget* content = widget(); content && content->hasHeightForWidth()) {
            const QSize room = maximumViewportSize();
            const bool fits = content->heightForWidth(room.width()) <= room.height();
            setVerticalScrollBarPolicy(fits ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
        }
        QScrollArea::resizeEvent(event);
    }
};

} // namespace

AppConfirmDialog::AppConfirmDialog(const QString& title, const QString& message, const QString& confirmLabel,
                                   QWidget* parent)
    : DismissibleDialog(parent)
{
    const AppThemeData theme = AppTheme::installed();
    const AppTextTheme& text = AppTypography::textTheme();
    setWindowTitle(title);
    setModal(true);
    setMinimumWidth(360);
    setMaximumWidth(520);
    // The dialog grows with its message up to the height of the window it opens over, less the
    // inset above and below; a longer message scrolls inside it.
    const QScreen* shownOn = parent ? parent->screen() : QGuiApplication::primaryScreen();
    const int room = parent ? parent->window()->height() : shownOn ? shownOn->availableGeometry().height() : 0;
    if (room > 2 * kWindowInset)
        setMaximumHeight(room - 2 * kWindowInset);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 16, 16);
    column->setSpacing(16);
    auto* titleLabel = new SpacedLabel(title, text.titleLarge.lineHeight, this);
    titleLabel->setObjectName(QStringLiteral("confirm-title"));
    // Questions name downloads, files and channels as they were given: shown as written.
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setFont(text.titleLarge.font(font()));
    titleLabel->setWordWrap(true);
    column->addWidget(titleLabel);

    auto* scroll = new MessageScroll(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* messageLabel = new SpacedLabel(message, text.bodyMedium.lineHeight);
    messageLabel->setObjectName(QStringLiteral("confirm-message"));
    messageLabel->setTextFormat(Qt::PlainText);
    messageLabel->setFont(text.bodyMedium.font(font()));
    messageLabel->setWordWrap(true);
    messageLabel->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::css(theme.roles.textSecondary)));
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; border: none; }"));
    scroll->viewport()->setAutoFillBackground(false);
    messageLabel->setAutoFillBackground(false);
    scroll->setWidget(messageLabel);
    scroll->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    column->addWidget(scroll, 1);

    auto* actions = new QHBoxLayout();
    actions->addStretch(1);
    m_cancel = new QPushButton(l10n(QStringLiteral("common.cancel")), this);
    m_cancel->setObjectName(QStringLiteral("confirm-cancel"));
    m_cancel->setProperty("variant", QStringLiteral("text"));
    m_cancel->setDefault(true);
    m_confirm = new QPushButton(confirmLabel, this);
    m_confirm->setObjectName(QStringLiteral("confirm-confirm"));
    m_confirm->setProperty("variant", QStringLiteral("filled"));
    m_confirm->setAutoDefault(false);
    m_confirm->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; }")
                                 .arg(AppColors::css(theme.scheme.error), AppColors::css(theme.scheme.onError)));
    actions->addWidget(m_cancel);
    actions->addSpacing(8);
    actions->addWidget(m_confirm);
    column->addLayout(actions);

    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_confirm, &QPushButton::clicked, this, &QDialog::accept);
    m_cancel->setFocus(Qt::OtherFocusReason);

    // Sized at the width it opens with: a size taken from the hint's own width would give the
    // message the height of fewer lines than it wraps to once the width is held to its bounds.
    ensurePolished();
    const int width = std::clamp(sizeHint().width(), minimumWidth(), maximumWidth());
    resize(width, std::min(column->totalHeightForWidth(width), maximumHeight()));
}

QCoro::Task<bool> AppConfirmDialog::show(QWidget* context, const QString& title, const QString& message,
                                         const QString& confirmLabel, bool useRootNavigator)
{
    QWidget* parent = context ? (useRootNavigator ? context->window() : context) : nullptr;
    QPointer<AppConfirmDialog> dialog = new AppConfirmDialog(title, message, confirmLabel, parent);
    dialog->open();
    dialog->cancelButton()->setFocus(Qt::OtherFocusReason);
    // A named awaiter: g++ 12 may destroy a temporary in a co_await expression twice.
    DialogFinished finished{QPointer<QDialog>(dialog.data())};
    const int result = co_await finished;
    if (dialog)
        dialog->deleteLater();
    co_return result == QDialog::Accepted;
}

bool AppConfirmDialog::exec(QWidget* context, const QString& title, const QString& message, const QString& confirmLabel)
{
    AppConfirmDialog dialog(title, message, confirmLabel, context ? context->window() : nullptr);
    return dialog.QDialog::exec() == QDialog::Accepted;
}

QDialog* questionDialog(QWidget* context, const QString& objectName, const QString& title, const QString& message)
{
    auto* dialog = new QDialog(context);
    dialog->setObjectName(objectName);
    dialog->setWindowTitle(title);
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 24, 16, 16);
    column->setSpacing(16);
    auto* heading = new SpacedLabel(title, AppTypography::textTheme().titleLarge.lineHeight, dialog);
    heading->setTextFormat(Qt::PlainText);
    heading->setFont(AppTypography::textTheme().titleLarge.font(heading->font()));
    heading->setWordWrap(true);
    column->addWidget(heading);
    auto* text = new SpacedLabel(message, AppTypography::textTheme().bodyMedium.lineHeight, dialog);
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    column->addWidget(text);
    return dialog;
}

void addQuestionAnswers(QDialog* question, std::initializer_list<QPushButton*> answers)
{
    auto* column = static_cast<QVBoxLayout*>(question->layout());
    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    row->addStretch(1);
    for (QPushButton* button : answers) {
        button->ensurePolished();
        button->setMinimumWidth(button->sizeHint().width());
        row->addWidget(button);
    }
    column->addLayout(row);
    question->setMinimumWidth(std::max(360, column->minimumSize().width()));
}

void drawAsDestructive(QPushButton* answer)
{
    const AppThemeData theme = AppTheme::installed();
    answer->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; }")
                              .arg(AppColors::css(theme.scheme.error), AppColors::css(theme.scheme.onError)));
}

} // namespace tarvo
