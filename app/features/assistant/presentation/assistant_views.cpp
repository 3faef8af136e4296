#include "features/assistant/presentation/assistant_views.h"

#include "core/config/brand_look.h"
#include "core/l10n/bidi_text.h"
#include "core/l10n/localization.h"
#include "core/theme/app_theme.h"
#include "core/theme/brand_colors.h"
#include "core/utils/clock.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/fade_slide.h"
#include "core/widgets/flow_layout.h"
#include "core/widgets/reader_names.h"
#include "core/widgets/reading_arrow.h"
#include "core/widgets/turning_ring.h"
#include "features/assistant/domain/assistant_times.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tarvo {

namespace {

QString assistantMutedCss(Brand brand)
{
    const BrandColors& colours = BrandColors::forBrand(brand);
    const bool dark = AppTheme::installed().brightness == Brightness::dark;
    return QColor::fromRgba(dark ? colours.darkMetaText : colours.lightMetaText).name();
}

QPushButton* assistantIconButton(const QString& iconName, const QString& tooltip, Brand brand, QWidget* parent)
{
    auto* button = new QPushButton(parent);
    if (!iconName.isEmpty()) {
        button->setIcon(AppIcon::icon(iconName, QColor(assistantMutedCss(brand)), 22));
        button->setIconSize(QSize(22, 22));
    }
    button->setFlat(true);
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    button->setFixedSize(36, 36);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; font-size: 18px; border: none; }").arg(assistantMutedCss(brand)));
    return button;
}

QLabel* assistantMark(Brand brand, int size, QWidget* parent)
{
    const BrandColors& colours = BrandColors::forBrand(brand);
    auto* mark = new QLabel(QStringLiteral("\u2726"), parent);
    mark->setObjectName(QStringLiteral("assistant-mark"));
    mark->setFixedSize(size, size);
    mark->setAlignment(Qt::AlignCenter);
    QColor tint = QColor::fromRgba(colours.downloadAction);
    tint.setAlphaF(0.14f);
    mark->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border: 1px solid %2; border-radius: %3px; font-size: %4px; }")
                            .arg(tint.name(QColor::HexArgb), QColor::fromRgba(colours.downloadAction).name())
                            .arg(size / 4)
                            .arg(size / 2));
    return mark;
}

} // namespace

AssistantTopBar::AssistantTopBar(Brand brand, Inputs inputs, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("assistant-top-bar"));
    setFixedHeight(52);
    setAttribute(Qt::WA_StyledBackground);
    const bool dark = AppTheme::installed().brightness == Brightness::dark;
    setStyleSheet(QStringLiteral("#assistant-top-bar { border-bottom: 1px solid %1; }")
                      .arg(dark ? QStringLiteral("rgba(255,255,255,0.08)") : QStringLiteral("rgba(0,0,0,0.08)")));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 12, 0);
    const bool titled = inputs.title.has_value() || inputs.history;
    if (titled) {
        m_back = assistantIconButton({}, l10n(QStringLiteral("common.close")), brand, this);
        showReadingArrow(m_back, ReadingArrow::arrowBack);
        m_back->setObjectName(QStringLiteral("assistant-back"));
        m_back->setFixedSize(48, 36);
        connect(m_back, &QPushButton::clicked, this, [back = inputs.onBack] {
            if (back)
                back();
        });
        row->addWidget(m_back);
    } else {
        row->addWidget(assistantMark(brand, 28, this));
        auto* name = new QLabel(BrandConfig::forBrand(brand).displayName() + QStringLiteral(" AI"), this);
        QFont bold = name->font();
        bold.setBold(true);
        name->setFont(bold);
        row->addWidget(name);
    }
    row->addStretch(1);
    m_middle = new ElidedLabel(QString(), 1, this);
    m_middle->setObjectName(QStringLiteral("assistant-top-title"));
    m_middle->setAlignment(Qt::AlignCenter);
    QFont semi = m_middle->font();
    semi.setWeight(QFont::DemiBold);
    m_middle->setFont(semi);
    if (inputs.title)
        m_middle->setFullText(*inputs.title);
    else if (inputs.history)
        m_middle->setFullText(l10n(QStringLiteral("assistant.chatHistory")));
    m_middle->setMinimumWidth(0);
    m_middle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_middle, 3);
    row->addStretch(1);
    if (inputs.trailing) {
        inputs.trailing->setParent(this);
        row->addWidget(inputs.trailing);
    } else if (titled) {
        row->addSpacing(48);
    } else {
        m_newChat = assistantIconButton(QStringLiteral("add_circle_outline"), l10n(QStringLiteral("assistant.newChat")), brand, this);
        m_newChat->setObjectName(QStringLiteral("assistant-new-chat"));
        m_history = assistantIconButton(QStringLiteral("history"), l10n(QStringLiteral("assistant.chatHistory")), brand, this);
        m_history->setObjectName(QStringLiteral("assistant-history"));
        connect(m_newChat, &QPushButton::clicked, this, [cb = inputs.onNewChat] {
            if (cb)
                cb();
        });
        connect(m_history, &QPushButton::clicked, this, [cb = inputs.onHistory] {
            if (cb)
                cb();
        });
        row->addWidget(m_newChat);
        row->addWidget(m_history);
    }
}

QString AssistantTopBar::middleText() const { return m_middle->fullText(); }

QList<std::pair<QString, QString>> AssistantWelcomeView::quickActionKeys()
{
    return {{QStringLiteral("assistant.quickTroubleshoot"), QStringLiteral("assistant.quickTroubleshootMsg")},
            {QStringLiteral("assistant.quickBestQuality"), QStringLiteral("assistant.quickBestQualityMsg")},
            {QStringLiteral("assistant.quickBatchDownload"), QStringLiteral("assistant.quickBatchDownloadMsg")},
            {QStringLiteral("assistant.quickFailedDownload"), QStringLiteral("assistant.quickFailedDownloadMsg")},
            {QStringLiteral("assistant.quickExtractAudio"), QStringLiteral("assistant.quickExtractAudioMsg")},
            {QStringLiteral("assistant.quickSpeedUp"), QStringLiteral("assistant.quickSpeedUpMsg")}};
}

AssistantWelcomeView::AssistantWelcomeView(Brand brand, const Clock& clock, Submit onSubmit, QWidget* parent)
    : QWidget(parent), m_submit(std::move(onSubmit))
{
    setObjectName(QStringLiteral("assistant-welcome"));
    const BrandColors& colours = BrandColors::forBrand(brand);
    const bool dark = AppTheme::installed().brightness == Brightness::dark;
    const int radius = brandLook(brand).screens.cardRadius;
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto* page = new QWidget(scroll);
    auto* centre = new QHBoxLayout(page);
    auto* content = new QWidget(page);
    content->setMaximumWidth(720);
    centre->addStretch();
    centre->addWidget(content, 1);
    centre->addStretch();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 48, 24, 24);
    column->setSpacing(12);
    column->addStretch();
    column->addWidget(assistantMark(brand, 56, content), 0, Qt::AlignHCenter);
    m_greeting = new QLabel(l10n(assistantGreetingKey(clock.now())), content);
    m_greeting->setObjectName(QStringLiteral("assistant-greeting"));
    QFont big = m_greeting->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 2);
    m_greeting->setFont(big);
    m_greeting->setAlignment(Qt::AlignCenter);
    column->addWidget(m_greeting);
    auto* question = new QLabel(l10n(QStringLiteral("assistant.greetingQuestion")), content);
    question->setAlignment(Qt::AlignCenter);
    question->setStyleSheet(QStringLiteral("color: %1;").arg(assistantMutedCss(brand)));
    column->addWidget(question);
    column->addSpacing(12);

    auto* bar = new QFrame(content);
    bar->setObjectName(QStringLiteral("assistant-welcome-bar"));
    bar->setStyleSheet(QStringLiteral("#assistant-welcome-bar { border: 1px solid %1; border-radius: %2px; background: %3; }")
                           .arg(dark ? QStringLiteral("rgba(255,255,255,0.12)") : QStringLiteral("rgba(0,0,0,0.12)"))
                           .arg(radius)
                           .arg(QColor::fromRgba(dark ? colours.darkElevated : 0xFFFFFFFF).name()));
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(12, 6, 6, 6);
    m_field = new QPlainTextEdit(bar);
    m_field->setObjectName(QStringLiteral("assistant-welcome-field"));
    m_field->setFrameShape(QFrame::NoFrame);
    // The bar draws the frame; the theme's field rules would give the field a second one.
    m_field->setStyleSheet(QStringLiteral("QPlainTextEdit { border: none; background: transparent; padding: 0; margin: 0; min-height: 0; }"));
    m_field->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_field->setPlaceholderText(l10n(QStringLiteral("assistant.inputHint"), {{QStringLiteral("appName"), BrandConfig::forBrand(brand).displayName()}}));
    nameFieldForReaders(m_field, m_field->placeholderText());
    m_field->setTabChangesFocus(true);
    m_field->ensurePolished();
    m_field->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    const int line = m_field->fontMetrics().lineSpacing();
    m_field->setFixedHeight(line + 12);
    connect(m_field, &QPlainTextEdit::textChanged, this, [this, line] {
        const int lines = std::clamp(int(m_field->document()->size().height()), 1, 3);
        m_field->setFixedHeight(lines * line + 12);
    });
    m_field->installEventFilter(this);
    m_send = new QPushButton(QStringLiteral("\u2191"), bar);
    m_send->setObjectName(QStringLiteral("assistant-welcome-send"));
    m_send->setFixedSize(40, 40);
    m_send->setToolTip(l10n(QStringLiteral("common.send")));
    m_send->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-radius: %2px; font-size: 18px; }")
                              .arg(QColor::fromRgba(colours.brand).name())
                              .arg(radius));
    m_spinner = centredTurningRing(20, 2, bar);
    m_spinner->setObjectName(QStringLiteral("assistant-welcome-submitting"));
    m_spinner->setFixedSize(40, 40);
    m_spinner->hide();
    connect(m_send, &QPushButton::clicked, this, [this] { QCoro::connect(submit(), this, [] {}); });
    barRow->addWidget(m_field, 1);
    barRow->addWidget(m_send, 0, Qt::AlignBottom);
    barRow->addWidget(m_spinner, 0, Qt::AlignBottom);
    column->addWidget(bar);
    column->addSpacing(8);

    auto* chips = new QWidget(content);
    chips->setObjectName(QStringLiteral("assistant-quick-actions"));
    auto* flow = new FlowLayout(chips, 12);
    flow->setCentredLines(true);
    const QStringList icons{QStringLiteral("build"),        QStringLiteral("high_quality"), QStringLiteral("playlist_add_check"),
                            QStringLiteral("error_outline"), QStringLiteral("music_note"),  QStringLiteral("speed")};
    int index = 0;
    for (const auto& [labelKey, messageKey] : quickActionKeys()) {
        auto* card = new QPushButton(l10n(labelKey), chips);
        card->setObjectName(QStringLiteral("assistant-quick-action"));
        card->setCursor(Qt::PointingHandCursor);
        card->setIconSize(QSize(18, 18));
        const AppThemeData theme = AppTheme::installed();
        const QColor muted(assistantMutedCss(brand));
        const QColor text = QColor::fromRgba(theme.roles.textPrimary);
        const QColor action = QColor::fromRgba(BrandColors::forBrand(brand).downloadAction);
        const QColor faint = dark ? QColor(255, 255, 255, 26) : QColor(0, 0, 0, 26);
        const QColor plainSurface = QColor::fromRgba(theme.roles.surface1);
        const QColor raisedSurface = QColor::fromRgba(theme.roles.surface3);
        QGraphicsDropShadowEffect* shadow = nullptr;
        if (!dark) {
            // A soft shadow under the raised card, in the light theme only.
            shadow = new QGraphicsDropShadowEffect(card);
            shadow->setOffset(0, 2);
            card->setGraphicsEffect(shadow);
        }
        const QString iconName = icons.value(index);
        new HoverBlend(card, 150, [=](double hover) {
            const QColor border = HoverBlend::mix(faint, action, hover);
            card->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 10px 14px; border: 1px solid %1; border-radius: %2px;"
                                               " color: %3; background: %4; font-weight: %5; }")
                                    .arg(border.name(QColor::HexArgb))
                                    .arg(radius)
                                    .arg(HoverBlend::mix(muted, text, hover).name(QColor::HexArgb),
                                         HoverBlend::mix(plainSurface, raisedSurface, hover).name(QColor::HexArgb))
                                    .arg(hover >= 0.5 ? 600 : 400));
            card->setIcon(AppIcon::icon(iconName, HoverBlend::mix(muted, action, hover), 18));
            if (shadow) {
                shadow->setBlurRadius(14 * hover);
                shadow->setColor(QColor(0, 0, 0, qRound(40 * hover)));
                shadow->setEnabled(hover > 0);
            }
        });
        const QString key = messageKey;
        connect(card, &QPushButton::clicked, this, [this, key] { QCoro::connect(submitFromChip(l10n(key)), this, [] {}); });
        flow->addWidget(card);
        m_actions << card;
        ++index;
    }
    column->addWidget(chips);
    column->addSpacing(8);
    // The mark is a letter read from the left: isolated, it does not make an Arabic tip's line read
    // from the left and stand at the left.
    auto* tip = new QLabel(leftToRightRun(QStringLiteral("\u2139")) + QStringLiteral("  ") + l10n(QStringLiteral("assistant.contextTip")),
                           content);
    tip->setWordWrap(true);
    tip->setObjectName(QStringLiteral("assistant-context-tip"));
    tip->setStyleSheet(QStringLiteral("#assistant-context-tip { border: 1px solid %1; border-radius: %2px; padding: 10px; color: %3; }")
                           .arg(dark ? QStringLiteral("rgba(255,255,255,0.10)") : QStringLiteral("rgba(0,0,0,0.10)"))
                           .arg(radius)
                           .arg(assistantMutedCss(brand)));
    column->addWidget(tip);
    column->addStretch();
    scroll->setWidget(page);
    outer->addWidget(scroll);
}

AssistantWelcomeView::~AssistantWelcomeView() { *m_alive = false; }

QString AssistantWelcomeView::greeting() const { return m_greeting->text(); }

void AssistantWelcomeView::setSubmitting(bool submitting)
{
    m_submitting = submitting;
    m_field->setEnabled(!submitting);
    m_send->setVisible(!submitting);
    m_spinner->setVisible(submitting);
}

QCoro::Task<> AssistantWelcomeView::submit()
{
    const QString text = m_field->toPlainText().trimmed();
    if (text.isEmpty() || m_submitting)
        co_return;
    std::shared_ptr<bool> alive = m_alive;
    QCoro::Task<bool> running = run(text);
    const bool started = co_await running;
    // A failed start gives the typed message back, unless something new was typed meanwhile.
    if (!started && *alive && m_field->toPlainText().isEmpty())
        m_field->setPlainText(text);
}

QCoro::Task<> AssistantWelcomeView::submitFromChip(QString message)
{
    if (m_submitting)
        co_return;
    QCoro::Task<bool> running = run(std::move(message));
    co_await running;
}

QCoro::Task<bool> AssistantWelcomeView::run(QString message)
{
    setSubmitting(true);
    m_field->clear();
    std::shared_ptr<bool> alive = m_alive;
    QCoro::Task<bool> submitting = m_submit(message);
    const bool started = co_await submitting;
    if (*alive)
        setSubmitting(false);
    co_return started;
}

bool AssistantWelcomeView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !(key->modifiers() & Qt::ShiftModifier)) {
            QCoro::connect(submit(), this, [] {});
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace tarvo
