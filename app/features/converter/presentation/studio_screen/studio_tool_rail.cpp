/*
 * Draws the studio's sidebar as a scrolling column of checkable rows, grouped under category
 * headings, and reports which one was clicked. The rail builds its rows once, in the constructor,
 * from the tool categories, and keeps them in m_toolButtons. A click goes out through the choose
 * callback, while showTool brings the selection back in by matching the studioTool property set on
 * each row. A button group holds the checked row, and a row paints itself from that state, the
 * pointer and the brand's look.
 */
#include "features/converter/presentation/studio_screen/studio_tool_rail.h"

#include "core/config/brand_look.h"
#include "core/l10n/l10n.h"
#include "core/theme/app_colors.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/every_language_width.h"
#include "features/converter/presentation/kit/studio_panel_kit.h"
#include "features/converter/presentation/studio_screen/studio_looks.h"

#include <QButtonGroup>
#include <QCursor>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

namespace tarvo {

namespace {

// The rail's width where every tool name fits it.
constexpr int kToolRailWidth = 240;

// A tool of the sidebar: its icon, on a tile of the tool's colour in most brands, and its name,
// bold when it is the active one; its description shows once the pointer rests on it.
class StudioToolRow : public QPushButton {
public:
    static constexpr int kTooltipRestMs = 450;

    StudioToolRow(StudioToolId tool, QWidget* parent) : QPushButton(parent), m_tool(studioTool(tool))
    {
        setCheckable(true);
        setFlat(true);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        setObjectName(QStringLiteral("studio-tool-row"));
        setText(l10n(QStringLiteral("converter.") + m_tool.nameKey()));
        setToolTip(l10n(QStringLiteral("converter.") + m_tool.descKey()));
        m_rest.setSingleShot(true);
        m_rest.setInterval(kTooltipRestMs);
        // The timer is restarted each time the pointer enters and stopped when it leaves;
        // underMouse is asked once more, since the pointer may be gone by the time the timeout is
        // handled.
        connect(&m_rest, &QTimer::timeout, this, [this] {
            if (underMouse())
                QToolTip::showText(QCursor::pos(), toolTip(), this);
        });
    }
    // Measured in bold, the face of the active row, so a row needs no more width once it is
    // selected. The rail sizes itself by this hint.
    QSize sizeHint() const override
    {
        QFont face = font();
        face.setBold(true);
        return {kPad + kTile + kGap + QFontMetrics(face).horizontalAdvance(text()) + kPad, 40};
    }
    // Leaves the name out, 8 + 28 + 10 + 8 = 54 pixels, so a layout may squeeze the row;
    // paintEvent then shortens the name with an ellipsis.
    QSize minimumSizeHint() const override { return {kPad + kTile + kGap + kPad, 40}; }

protected:
    bool event(QEvent* event) override
    {
        switch (event->type()) {
        // The description waits for its own rest time, not the style's.
        case QEvent::ToolTip:
            // Taken here and not passed on, so Qt's own tooltip does not open beside the one
            // m_rest shows.
            return true;
        case QEvent::Enter:
            m_rest.start();
            update();
            break;
        case QEvent::Leave:
            m_rest.stop();
            QToolTip::hideText();
            update();
            break;
        default:
            break;
        }
        return QPushButton::event(event);
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppSemanticColors roles = AppColors::roles();
        const bool tiles = currentBrandLook().screens.studioToolTiles;
        // The tool's accent gets a full alpha byte, so 0x3366FF becomes 0xFF3366FF; withOpacity
        // then thins it for the fills.
        const QRgb tone = tiles ? (0xFF000000u | m_tool.accent) : roles.accent;
        const bool selected = isChecked();
        const QRectF face = QRectF(rect()).adjusted(0, 1, 0, -1);
        if (selected) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(AppColors::qcolor(AppColors::withOpacity(tone, 0.12)));
            painter.drawRoundedRect(face, 8, 8);
            if (!tiles) {
                // The bar along the row's leading edge.
                const qreal x = layoutDirection() == Qt::RightToLeft ? face.right() - 3 : face.left();
                painter.setBrush(AppColors::qcolor(tone));
                painter.drawRoundedRect(QRectF(x, face.top() + 6, 3, face.height() - 12), 1.5, 1.5);
            }
        } else if (underMouse()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(AppColors::qcolor(AppColors::withOpacity(roles.textPrimary, 0.05)));
            painter.drawRoundedRect(face, 8, 8);
        }
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // The tile is mirrored by hand: in a row 216 wide it starts at 8 from left to right and at
        // 216 - 8 - 28 = 180 from right to left.
        const QRect tile(rtl ? width() - kPad - kTile : kPad, (height() - kTile) / 2, kTile, kTile);
        if (tiles) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(AppColors::qcolor(AppColors::withOpacity(tone, selected ? 0.26 : 0.14)));
            painter.drawRoundedRect(tile, 7, 7);
        }
        const QRgb mark = tiles ? tone : (selected ? tone : roles.textSecondary);
        AppIcon::paint(painter, QRectF(tile).adjusted(5, 5, -5, -5), m_tool.icon, AppColors::qcolor(mark));
        QFont face2 = font();
        face2.setBold(selected);
        painter.setFont(face2);
        painter.setPen(AppColors::qcolor(selected ? roles.textPrimary : AppColors::withOpacity(roles.textPrimary, 0.86)));
        const int textStart = kPad + kTile + kGap;
        // Both boxes leave the gap beside the tile and the padding at the far edge. In a row 216
        // wide the text spans 46 to 208, or 8 to 170 when mirrored.
        const QRect textBox = rtl ? QRect(kPad, 0, width() - textStart - kPad, height()) : QRect(textStart, 0, width() - textStart - kPad, height());
        const QString shown = QFontMetrics(face2).elidedText(text(), Qt::ElideRight, textBox.width());
        // The side is already chosen by rtl; without AlignAbsolute Qt would swap left and right
        // again in a right-to-left layout.
        painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::TextSingleLine, shown);
    }

private:
    // The width hints and the painting count with the same three figures, so the name gets the
    // room that sizeHint asked for.
    static constexpr int kPad = 8;
    static constexpr int kTile = 28;
    static constexpr int kGap = 10;
    StudioTool m_tool;
    QTimer m_rest;
};

} // namespace

StudioToolRail::StudioToolRail(std::function<void(StudioToolId)> choose, QWidget* parent) : QScrollArea(parent)
{
    setObjectName(QStringLiteral("studio-sidebar"));
    setFixedWidth(kToolRailWidth);
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(this);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(12, 16, 12, 16);
    column->setSpacing(2);
    auto* title = StudioPanelKit::plainLabel(StudioPanelKit::studioText(QStringLiteral("title")), content);
    title->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 600;"));
    column->addWidget(title);
    // A button group is exclusive by default: checking one row unchecks the last, and a second
    // click on the active row leaves it checked.
    auto* group = new QButtonGroup(content);
    for (const StudioToolCategory& category : studioToolCategories()) {
        auto* heading = StudioPanelKit::plainLabel(l10n(QStringLiteral("converter.") + category.labelKey()).toUpper(), content);
        heading->setStyleSheet(QStringLiteral("font-size: 11px; font-weight: 600; margin-top: 10px;"));
        column->addWidget(heading);
        for (StudioToolId tool : category.tools) {
            const QString nameKey = QStringLiteral("converter.") + studioTool(tool).nameKey();
            auto* button = new StudioToolRow(tool, content);
            // Kept on the button for later: the width pass below looks the name up in the other
            // languages by this key, and showTool compares the studioTool property.
            button->setProperty("studioNameKey", nameKey);
            button->setProperty("studioTool", studioToolName(tool));
            group->addButton(button);
            m_toolButtons << button;
            column->addWidget(button);
            // Connected to clicked, which setChecked does not emit, so showTool can move the
            // selection without choosing the tool again.
            connect(button, &QPushButton::clicked, this, [choose, tool] { choose(tool); });
        }
    }
    column->addStretch(1);
    setWidget(content);
    studioSeeThrough(this);
    // As wide as the widest tool name in any language needs, beside a scroll bar: a switch of
    // language builds the studio again, and no language cuts a name.
    int widest = 0;
    for (QPushButton* button : std::as_const(m_toolButtons))
        widest = std::max(widest, widthInEveryLanguage(button, button->sizeHint().width(), button->text(),
                                                       button->property("studioNameKey").toString()));
    const QMargins margins = column->contentsMargins();
    // With margins of 12 on each side and a scroll bar of 14, a widest row of 230 gives 268, while
    // one of 190 gives 228 and the rail stays at 240.
    setFixedWidth(std::max(kToolRailWidth, widest + margins.left() + margins.right() +
                                                       style()->pixelMetric(QStyle::PM_ScrollBarExtent)));
}

// An id that no row carries leaves the last row checked, because an exclusive group does not let
// its checked button be unchecked directly.
void StudioToolRail::showTool(const QString& toolId)
{
    for (QPushButton* button : std::as_const(m_toolButtons))
        button->setChecked(button->property("studioTool").toString() == toolId);
}

} // namespace tarvo
