/*
 * Builds a modal list of single-choice options and hands the picked value back to a coroutine. The
 * coroutine opens the dialog and waits for it to finish; a click on a row stores that row's value
 * and accepts, while the close button rejects and yields no value. Rows are custom-painted radio
 * buttons under one parent, so Qt keeps them mutually exclusive. One style value, handed from the
 * dialog to its rows, selects between two looks that differ in fonts, marks, heights and sizing
 * limits. Row measuring and row painting repeat the same horizontal offsets and have to change
 * together.
 */
#include "features/home/presentation/header/option_picker_dialog.h"
#include "core/widgets/modal_dialog_shell.h"

#include "core/l10n/localization.h"
#include "core/theme/app_theme.h"
#include "core/theme/desktop_appearance.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/elided_label.h"

#include <QCoroSignal>
#include <QFrame>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QRadioButton>
#include <QScrollArea>
#include <QTextLayout>
#include <QToolButton>
#include <QToolTip>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace tarvo {

namespace {

// Blends each channel linearly, alpha included, so a transparent colour can fade into an opaque
// one. With t = 0.25, a red of 0.2 moving to 0.6 gives 0.3.
QColor mixOptionColour(const QColor& from, const QColor& to, double t)
{
    t = std::clamp(t, 0.0, 1.0);
    return QColor::fromRgbF(from.redF() + (to.redF() - from.redF()) * t, from.greenF() + (to.greenF() - from.greenF()) * t,
                            from.blueF() + (to.blueF() - from.blueF()) * t, from.alphaF() + (to.alphaF() - from.alphaF()) * t);
}

// A box laid out from the left edge of a row `width` wide, mirrored for a right-to-left reader.
QRectF mirroredOptionRect(const QRectF& box, int width, Qt::LayoutDirection direction)
{
    if (direction != Qt::RightToLeft)
        return box;
    // In a 360-wide row, a box from 14 to 32 starts at 360 - 32 = 328, so its 14 px margin now
    // lies on the right.
    return QRectF(width - box.right(), box.top(), box.width(), box.height());
}

// The text broken into at most two lines of `width`, the second cut with an ellipsis.
QStringList optionTwoLines(const QString& text, const QFont& font, int width)
{
    if (text.isEmpty() || width <= 0)
        return {};
    QTextLayout layout(text, font);
    layout.beginLayout();
    QTextLine first = layout.createLine();
    // A layout that was begun must also be ended on this early exit.
    if (!first.isValid()) {
        layout.endLayout();
        return {};
    }
    // The width decides where the first line breaks, so textLength() is only meaningful after this
    // call.
    first.setLineWidth(width);
    const int cut = first.textLength();
    layout.endLayout();
    const QFontMetrics metrics(font);
    // Wrapping happens between words, so a single word wider than the column overruns it; eliding
    // the first line as well keeps that word inside.
    QStringList lines{metrics.elidedText(text.left(cut).trimmed(), Qt::ElideRight, width)};
    const QString rest = text.mid(cut).trimmed();
    // Text that fits on one line gives a one-entry list, and the row height is computed from that
    // count.
    if (!rest.isEmpty())
        lines << metrics.elidedText(rest, Qt::ElideRight, width);
    return lines;
}

// The type is checked before the number because toInt() also returns 0 for an invalid variant or
// for text that is no number. Without the check, such values would pass as 0.
bool isIntValue(const QVariant& value, int wanted)
{
    return value.typeId() == QMetaType::Int && value.toInt() == wanted;
}

// One option: a radio row whose accessible label is the option's label and whose check state
// tells the chosen one of the group.
class OptionRow : public QRadioButton {
public:
    OptionRow(const PickerOption& option, bool selected, OptionPickerStyle style, QWidget* parent)
        : QRadioButton(parent), m_option(option), m_style(style)
    {
        setText(option.label);
        setAccessibleName(option.label);
        if (option.description)
            setAccessibleDescription(*option.description);
        // Done before toggled is connected below, so the initial state neither starts an animation
        // nor reaches m_ease while it is still null.
        setChecked(selected);
        setCursor(Qt::PointingHandCursor);
        // A description that is present but empty counts as none, both here and when painting.
        const bool hasDescription = option.description && !option.description->isEmpty();
        setMinimumHeight(style == OptionPickerStyle::qualityTheater ? (hasDescription ? 54 : 44) : 50);
        // The compact list's description may take two lines, and the card grows to hold them.
        if (style == OptionPickerStyle::compact && hasDescription) {
            // This flag does double duty: heightForWidth() dereferences the optional description
            // only when the flag is set, and it is set only for a non-empty description. Setting
            // it on other rows would break that guarantee.
            QSizePolicy policy = sizePolicy();
            policy.setHeightForWidth(true);
            setSizePolicy(policy);
        }
        // The card's fill and outline ease between chosen and not: 150 ms in the quality list, 120 in
        // the compact one.
        m_selection = selected ? 1.0 : 0.0;
        m_ease = new QVariantAnimation(this);
        connect(m_ease, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            m_selection = value.toDouble();
            update();
        });
        connect(this, &QAbstractButton::toggled, this, [this](bool on) {
            m_ease->stop();
            // Starting from the current look rather than from 0 or 1 lets a change of mind in
            // mid-animation turn back without a jump. A row unchecked at 0.4 eases from 0.4 down
            // to 0.
            m_ease->setStartValue(m_selection);
            m_ease->setEndValue(on ? 1.0 : 0.0);
            const int duration = m_style == OptionPickerStyle::qualityTheater ? 150 : 120;
            // The condition groups as (animations disabled or row hidden) ? 0 : duration. A zero
            // duration goes straight to the end value, so rows toggled before the dialog is shown
            // do not animate when it appears.
            m_ease->setDuration(DesktopAppearance::instance().animationsDisabled() || !isVisible() ? 0 : duration);
            m_ease->start();
        });
    }
    double selectionLook() const { return m_selection; }

    // The height is estimated at a width of 360; the layout asks heightForWidth() again for the
    // real width.
    QSize sizeHint() const override { return QSize(360, std::max(minimumHeight(), heightForWidth(360))); }
    bool hasHeightForWidth() const override { return sizePolicy().hasHeightForWidth(); }
    int heightForWidth(int width) const override
    {
        if (!hasHeightForWidth())
            return minimumHeight();
        const QStringList lines = optionTwoLines(*m_option.description, descriptionFont(), textWidthFor(width));
        // Six pixels above and below the text. With a label 18 high and description lines of 15,
        // two lines need 6 + 18 + 30 + 6 = 60 and the row grows past its minimum of 50; one line
        // needs 45 and stays at 50.
        const int needed = 6 + QFontMetrics(labelFont()).height() + int(lines.size()) * QFontMetrics(descriptionFont()).height() + 6;
        return std::max(minimumHeight(), needed);
    }

    // Where the manual-mode row's help mark is drawn; empty on every other row.
    QRect helpMarkRect() const
    {
        if (m_style != OptionPickerStyle::qualityTheater || OptionPickerDialog::qualityTrailingMark(m_option) != QLatin1String("help"))
            return {};
        // Matches the circle drawn in paintEvent(): 18 px wide, ending 12 px before the row's
        // trailing edge. In a row 480 wide it spans 450 to 468 before mirroring. If the two drift
        // apart, the tooltip answers beside the mark.
        return mirroredOptionRect(QRectF(width() - 12 - 18, height() / 2 - 9, 18, 18), width(), layoutDirection()).toRect();
    }

protected:
    QFont labelFont() const
    {
        QFont bold = font();
        // The quality list is bold throughout; in the compact list the weight changes with the
        // choice, so the label has to be elided with the font of the current state.
        bold.setBold(m_style == OptionPickerStyle::qualityTheater || isChecked());
        return bold;
    }
    QFont descriptionFont() const
    {
        QFont small = font();
        small.setPixelSize(12);
        return small;
    }
    QFont badgeFont() const
    {
        QFont small = font();
        small.setPixelSize(11);
        small.setBold(true);
        return small;
    }
    // Compact rows never yield "help" or "recommended", whatever their value; they show a tag when
    // a badge is set and otherwise nothing.
    QString trailingMark() const
    {
        return m_style == OptionPickerStyle::qualityTheater ? OptionPickerDialog::qualityTrailingMark(m_option)
                                                            : (m_option.badge ? QStringLiteral("tag") : QString());
    }
    QString badgeText(const QString& mark) const
    {
        // The badge is optional even for the recommended mark, in which case the star stands
        // alone.
        return (mark == QLatin1String("recommended") ? QStringLiteral("\u2605 ") : QString()) + m_option.badge.value_or(QString());
    }
    int badgeWidth(const QString& mark) const
    {
        // Eight pixels of padding on each side of the text, with a floor of 36 so that a very
        // short badge still looks like a pill.
        return std::max(36, QFontMetrics(badgeFont()).horizontalAdvance(badgeText(mark)) + 16);
    }
    // The room of the text column in a row of `width`: past the ring and icon, before the trailing mark.
    int textWidthFor(int width) const
    {
        // Left margin 14, ring 18, gap 12. A compact row with an icon adds 28, so at width 360
        // without a badge the text gets 348 - 72 = 276. paintEvent() steps through the same
        // numbers; if they differ, the description may wrap into more lines than the row height
        // allows for.
        int x = 14 + 18 + 12;
        if (m_style == OptionPickerStyle::compact && !m_option.icon.isEmpty())
            x += 18 + 10;
        int right = width - 12;
        const QString mark = trailingMark();
        if (mark == QLatin1String("help"))
            right -= 26;
        else if (!mark.isEmpty())
            right -= badgeWidth(mark) + 8;
        return std::max(0, right - x);
    }

    // Makes the whole card clickable, not just the area the style assigns to the indicator and
    // label.
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

    // The help mark explains the manual mode; the rest of the row is only its choice.
    bool event(QEvent* e) override
    {
        // An empty rectangle means the row has no help mark, and the event then takes the ordinary
        // path.
        if (e->type() == QEvent::ToolTip && !helpMarkRect().isEmpty()) {
            auto* help = static_cast<QHelpEvent*>(e);
            // Four extra pixels on each side make the small mark easier to hit. The same rectangle
            // is passed to showText(), which hides the tip once the cursor leaves it.
            const QRect mark = helpMarkRect().adjusted(-4, -4, 4, 4);
            if (mark.contains(help->pos()))
                QToolTip::showText(help->globalPos(), l10n(QStringLiteral("home.preset.qualityAskSubtitle")), this, mark);
            else
                QToolTip::hideText();
            return true;
        }
        return QRadioButton::event(e);
    }

    // Draws the whole row without calling the base class. The card's fill and outline follow
    // m_selection and ease, whereas ring, icon, pill and label weight follow isChecked() and
    // switch at once.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppThemeData theme = AppTheme::installed();
        const QColor accent = QColor::fromRgba(theme.scheme.primary);
        const QColor warning = QColor::fromRgba(theme.roles.warning);
        const QColor tone = m_option.tone == OptionTone::warning ? warning : accent;
        const QColor muted = palette().color(QPalette::PlaceholderText);
        const QColor text = palette().color(QPalette::Text);
        const bool selected = isChecked();
        // The 1 px inset leaves room for half the stroke. The focus outline is 2 px wide and just
        // fits; without the inset the widget's edge would clip it.
        QRectF card = QRectF(rect()).adjusted(1, 1, -1, -1);
        QColor chosenFill = m_option.tone == OptionTone::warning ? warning : QColor::fromRgba(theme.scheme.primaryContainer);
        if (m_option.tone == OptionTone::warning)
            chosenFill.setAlphaF(theme.brightness == Brightness::dark ? 0.16 : 0.08);
        // Hover changes only the resting fill, so it fades out of the blend as m_selection nears 1
        // and does not show on a fully chosen card.
        const QColor restFill = underMouse() ? palette().color(QPalette::AlternateBase) : palette().color(QPalette::Base);
        // The quality list has no outline at rest. Using the tone at zero alpha, rather than plain
        // transparent, makes the outline fade in without passing through another hue.
        const QColor restEdge = m_style == OptionPickerStyle::compact ? QColor::fromRgba(theme.dividerColor) : QColor(tone.red(), tone.green(), tone.blue(), 0);
        const double chosenWidth = m_style == OptionPickerStyle::qualityTheater ? 1.4 : 1.2;
        const double t = m_selection;
        QColor fill = mixOptionColour(restFill, chosenFill, t);
        // A press tints the card with the row's tone.
        if (isDown())
            fill = mixOptionColour(fill, QColor(tone.red(), tone.green(), tone.blue(), 255), 0.12);
        p.setBrush(fill);
        // In the quality list the outline grows from 1.2 to 1.4, being 1.3 halfway; in the compact
        // list both ends are 1.2 and only the colour changes.
        p.setPen(QPen(mixOptionColour(restEdge, tone, t), 1.2 + (chosenWidth - 1.2) * t));
        p.drawRoundedRect(card, 10, 10);
        if (hasFocus()) {
            p.setPen(QPen(accent, 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(card, 10, 10);
        }

        // Laid out from the left, then mirrored for a right-to-left reader.
        const auto at = [this](const QRectF& box) { return mirroredOptionRect(box, width(), layoutDirection()); };
        // x and right stay in left-to-right coordinates throughout; only the finished boxes go
        // through at(). Mirroring either of them as well would flip the box twice.
        double x = 14;
        const double cy = height() / 2.0;
        // The radio mark.
        const QRectF ring = at(QRectF(x, cy - 9, 18, 18));
        if (selected && m_style == OptionPickerStyle::qualityTheater) {
            p.setPen(Qt::NoPen);
            p.setBrush(accent);
            p.drawEllipse(ring);
            p.setBrush(QColor::fromRgba(theme.scheme.onPrimary));
            p.drawEllipse(ring.center(), 2.5, 2.5);
        } else if (selected) {
            p.setBrush(Qt::NoBrush);
            // The stroke is centred on a circle of diameter 13, so a 5 px pen reaches out to 18
            // and leaves a hole of 8: a thick ring the size of the others.
            p.setPen(QPen(tone, 5));
            p.drawEllipse(ring.adjusted(2.5, 2.5, -2.5, -2.5));
        } else {
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(muted, m_style == OptionPickerStyle::qualityTheater ? 1.6 : 1.5));
            p.drawEllipse(ring.adjusted(0.8, 0.8, -0.8, -0.8));
        }
        x += 18 + 12;
        if (m_style == OptionPickerStyle::compact && !m_option.icon.isEmpty()) {
            AppIcon::paint(p, at(QRectF(x, cy - 9, 18, 18)), m_option.icon, selected ? tone : muted);
            x += 18 + 10;
        }

        // The trailing mark takes its room first.
        double right = width() - 12;
        const QString mark = trailingMark();
        const QFont small = badgeFont();
        if (mark == QLatin1String("help")) {
            p.setPen(QPen(muted, 1.4));
            p.setBrush(Qt::NoBrush);
            const QRectF help = at(QRectF(right - 18, cy - 9, 18, 18));
            p.drawEllipse(help);
            p.setFont(small);
            p.drawText(help, Qt::AlignCenter, QStringLiteral("?"));
            right -= 26;
        } else if (!mark.isEmpty()) {
            const QString badge = badgeText(mark);
            const int w = badgeWidth(mark);
            const double h = mark == QLatin1String("recommended") ? 30 : 28;
            const QRectF pill = at(QRectF(right - w, cy - h / 2, w, h));
            p.setPen(QPen(selected ? accent : QColor::fromRgba(theme.dividerColor), 1));
            p.setBrush(selected ? QColor::fromRgba(theme.scheme.primaryContainer) : palette().color(QPalette::Window));
            p.drawRoundedRect(pill, h / 2, h / 2);
            p.setFont(small);
            p.setPen(text);
            p.drawText(pill, Qt::AlignCenter, badge);
            right -= w + 8;
        }

        const QFont label = labelFont();
        const bool hasDescription = m_option.description && !m_option.description->isEmpty();
        // The width is clamped at zero because a wide badge in a narrow row can push right past x.
        const QRectF textBox = at(QRectF(x, 0, std::max(0.0, right - x), height()));
        p.setFont(label);
        p.setPen(text);
        const QFontMetrics lm(label);
        if (!hasDescription) {
            p.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft, lm.elidedText(m_option.label, Qt::ElideRight, int(textBox.width())));
            return;
        }
        const QFont description = descriptionFont();
        const QFontMetrics dm(description);
        // The quality list keeps its description to one line; the compact list allows two.
        const QStringList lines = m_style == OptionPickerStyle::compact
                                      ? optionTwoLines(*m_option.description, description, int(textBox.width()))
                                      : QStringList{dm.elidedText(*m_option.description, Qt::ElideRight, int(textBox.width()))};
        // Centres label and description as one block. In the 60 px row with an 18 px label and two
        // 15 px lines, top is 30 - 24 = 6, the same margin heightForWidth() reserves.
        const double top = cy - (lm.height() + dm.height() * lines.size()) / 2.0;
        p.drawText(at(QRectF(x, top, textBox.width(), lm.height())), Qt::AlignLeft,
                   lm.elidedText(m_option.label, Qt::ElideRight, int(textBox.width())));
        p.setFont(description);
        p.setPen(m_option.tone == OptionTone::warning ? warning : muted);
        for (qsizetype i = 0; i < lines.size(); ++i)
            p.drawText(at(QRectF(x, top + lm.height() + dm.height() * i, textBox.width(), dm.height())), Qt::AlignLeft, lines[i]);
    }

private:
    PickerOption m_option;
    OptionPickerStyle m_style;
    QVariantAnimation* m_ease = nullptr;
    // Position between resting (0) and chosen (1), written by the animation and read when
    // painting.
    double m_selection = 0.0;
};

} // namespace

// Derives the card's limits from the window size. A window 600 high gets insets of 24 and a
// maximum of 600 - 48 = 552; one 768 high gets insets of 64, and 640 is capped to 620. The floor
// of 240 wins in very low windows, even where the insets no longer fit.
QualityCardFrame QualityCardFrame::forWindow(QSize window)
{
    QualityCardFrame frame;
    frame.horizontalInset = window.width() >= 640 ? 72 : 16;
    frame.verticalInset = window.height() >= 720 ? 64 : 24;
    frame.maxWidth = 480;
    frame.maxHeight = std::max(240, std::min(620, window.height() - 2 * frame.verticalInset));
    return frame;
}

// The value is tested before the badge: -1 gives the help mark even if a badge is set, and 0 gives
// the recommended mark even without one. Only int variants count, so other types fall through to
// the badge test.
QString OptionPickerDialog::qualityTrailingMark(const PickerOption& option)
{
    if (isIntValue(option.value, -1))
        return QStringLiteral("help");
    if (isIntValue(option.value, 0))
        return QStringLiteral("recommended");
    return option.badge ? QStringLiteral("tag") : QString();
}

OptionPickerDialog::OptionPickerDialog(const QString& title, QList<PickerOption> options, const QVariant& current,
                                       OptionPickerStyle style, QWidget* parent)
    : DismissibleDialog(parent)
{
    const bool theater = style == OptionPickerStyle::qualityTheater;
    setObjectName(theater ? QStringLiteral("quality-option-picker") : QStringLiteral("preset-option-picker"));
    setWindowTitle(title);
    setModal(true);
    const AppThemeData theme = AppTheme::installed();
    const QColor accent = QColor::fromRgba(theme.scheme.primary);
    const QColor divider = QColor::fromRgba(theme.dividerColor);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);

    auto* header = new QHBoxLayout();
    header->setSpacing(10);
    // The quality list is headed by bars in the accent colour, the compact list by a tinted tile.
    auto* emblem = new QLabel(this);
    emblem->setObjectName(theater ? QStringLiteral("option-picker-bars") : QStringLiteral("option-picker-tune"));
    emblem->setAlignment(Qt::AlignCenter);
    if (theater) {
        emblem->setPixmap(AppIcon::icon(QStringLiteral("bar_chart_rounded"), accent, 22).pixmap(22, 22));
    } else {
        emblem->setFixedSize(34, 34);
        emblem->setPixmap(AppIcon::icon(QStringLiteral("tune_rounded"), accent, 18).pixmap(18, 18));
        QColor tile = accent;
        tile.setAlphaF(0.12);
        emblem->setStyleSheet(QStringLiteral("background: %1; border-radius: 10px;").arg(tile.name(QColor::HexArgb)));
    }
    header->addWidget(emblem);
    // A long title is cut with an ellipsis rather than widening the card or pushing out the close button.
    auto* titleLabel = new OneLineLabel(title, this);
    titleLabel->setObjectName(QStringLiteral("option-picker-title"));
    QFont bold = titleLabel->font();
    bold.setBold(true);
    titleLabel->setFont(bold);
    header->addWidget(titleLabel, 1);
    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("option-picker-close"));
    close->setIcon(AppIcon::icon(QStringLiteral("close_rounded"), palette().color(QPalette::Text), 18));
    const QString closeTip = l10n(theater ? QStringLiteral("common.close") : QStringLiteral("common.cancel"));
    close->setToolTip(closeTip);
    close->setAccessibleName(closeTip);
    close->setAutoRaise(true);
    header->addWidget(close);
    column->addLayout(header);
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    const auto line = [divider](QWidget* parent, const QString& name) {
        auto* rule = new QFrame(parent);
        rule->setObjectName(name);
        rule->setFixedHeight(1);
        rule->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(divider.name(QColor::HexArgb)));
        return rule;
    };
    if (!theater)
        column->addWidget(line(this, QStringLiteral("option-picker-header-divider")));

    auto* list = new QWidget(this);
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 4, 0, 4);
    rows->setSpacing(theater ? 0 : 2);
    for (const PickerOption& option : options) {
        // m_rows is still empty for the first option, so rules appear only between rows: three
        // options give two rules.
        if (!m_rows.isEmpty()) {
            // The compact list's rules start past the ring and icon, under the text.
            auto* gap = new QHBoxLayout();
            // A layout's margins do not turn with the reading direction: the indent goes on the reading side.
            const int indent = theater ? 0 : 56;
            const bool rightToLeft = list->layoutDirection() == Qt::RightToLeft;
            gap->setContentsMargins(rightToLeft ? 0 : indent, 0, rightToLeft ? indent : 0, 0);
            gap->addWidget(line(list, QStringLiteral("option-picker-row-divider")));
            rows->addLayout(gap);
        }
        // If no option equals the current value, the list opens with nothing checked. The shared
        // parent `list` is what makes the rows exclude one another.
        auto* row = new OptionRow(option, option.value == current, style, list);
        // Copied so the lambda owns its value; the options list is gone by the time a row is
        // clicked.
        const QVariant value = option.value;
        // Listens to clicked rather than toggled, so clicking the row that is already chosen also
        // closes the dialog, while setChecked() during construction does not.
        connect(row, &QRadioButton::clicked, this, [this, value] { choose(value); });
        rows->addWidget(row);
        m_rows.append(row);
    }
    auto* scroll = new QScrollArea(this);
    scroll->setWidget(list);
    // Lets the list follow the viewport's width, which the compact rows need in order to wrap
    // their descriptions and find their height.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    column->addWidget(scroll, 1);

    if (theater) {
        const QualityCardFrame frame =
            QualityCardFrame::forWindow(parent && parent->window() ? parent->window()->size() : QSize(1024, 768));
        setMaximumSize(frame.maxWidth, frame.maxHeight);
        // The 80 px allow for the header and margins around the list. Five quality rows without
        // descriptions need 5 * 44 + 4 rules + 8 of margin = 232, giving a height of 312. A longer
        // list stops at the maximum and scrolls.
        resize(frame.maxWidth, std::min(frame.maxHeight, list->sizeHint().height() + 80));
    } else {
        // The compact card keeps 32 from every edge of the window it shows over.
        ModalDialogShell::setWindowMargins(this, QMargins(32, 32, 32, 32));
        setMaximumWidth(420);
        scroll->setMaximumHeight(380);
        // Here the cap applies to the list alone and the 80 is added afterwards, so the requested
        // height is at most 460.
        resize(420, std::min(380, list->sizeHint().height()) + 80);
    }
}

void OptionPickerDialog::choose(const QVariant& value)
{
    // Stored before accept(), because accepting emits finished and the waiting coroutine then
    // reads this value.
    m_chosen = value;
    accept();
}

// Title, options and current value are taken by value so that the coroutine does not depend on the
// caller's copies.
QCoro::Task<std::optional<QVariant>> showOptionPicker(QWidget* parent, QString title, QList<PickerOption> options,
                                                      QVariant current, OptionPickerStyle style)
{
    // The parent owns the dialog and may destroy it during the wait; the QPointer then turns null,
    // which the check after co_await reports as no choice.
    QPointer<OptionPickerDialog> dialog = new OptionPickerDialog(title, std::move(options), current, style, parent);
    dialog->open();
    // open() returns without waiting, so the signal is awaited before the user can answer through
    // the event loop.
    auto finished = qCoro(dialog.data(), &QDialog::finished);
    const std::optional<int> code = co_await finished;
    if (!dialog)
        co_return std::nullopt;
    // Copied out while the dialog still exists. Deletion is deferred because the coroutine may
    // resume from within the dialog's own finished signal.
    const std::optional<QVariant> chosen = dialog->chosen();
    dialog->deleteLater();
    // A missing result code is treated like a rejection, so a value is returned only after
    // accept().
    if (code.value_or(QDialog::Rejected) != QDialog::Accepted)
        co_return std::nullopt;
    co_return chosen;
}

} // namespace tarvo
