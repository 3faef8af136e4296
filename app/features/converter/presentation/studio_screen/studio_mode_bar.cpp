/*
 * Draws the two mode tabs above the workspace and reports which one is clicked. A click only calls
 * the choose function with the tab's mode; the labels, the job count and the chosen mode come back
 * in through setValues, which hands them to the two tabs. The tabs paint themselves, either as a
 * tinted pill with a mark and a count badge or, when the brand look asks for it, as plain text
 * over a line. Their size hints and their painting add up the same distances, so a change to one
 * has to be made in the other.
 */
#include "features/converter/presentation/studio_screen/studio_mode_bar.h"

#include "core/config/brand_look.h"
#include "core/theme/app_colors.h"
#include "core/widgets/app_icon.h"
#include "features/converter/presentation/kit/studio_panel_kit.h"
#include "features/converter/presentation/state/studio_workspace.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>

namespace tarvo {

// One of the two mode tabs: a mark and the label in a pill tinted when chosen, the count in a badge
// after it; or, in brands that underline, the label and the count alone over a line when chosen.
class StudioModeTab : public QPushButton {
public:
    // The tab has no text until setValues gives it one; the mark stays the same for the tab's
    // life.
    StudioModeTab(const QString& mark, QWidget* parent) : QPushButton(parent), m_mark(mark)
    {
        setCheckable(true);
        setFlat(true);
        setCursor(Qt::PointingHandCursor);
        setObjectName(QStringLiteral("studio-mode-tab"));
    }
    void setValues(const QString& label, int count, bool selected)
    {
        // "Library" with 3 jobs becomes "Library 3"; with 0 it stays "Library". The underlined
        // look draws this whole text, while the pill draws the label and the badge apart.
        const QString name = count > 0 ? label + QLatin1Char(' ') + QString::number(count) : label;
        // The text the tab is read by: the label and, when there is one, the count.
        setText(name);
        setAccessibleName(name);
        m_label = label;
        m_count = count;
        setChecked(selected);
        // The size hint depends on the label and the count, so the layout has to ask for it again.
        updateGeometry();
        update();
    }
    int count() const { return m_count; }
    QSize sizeHint() const override
    {
        QFont face = font();
        // Measured in bold even when the tab is not chosen, so that choosing a tab, which turns
        // its label bold, does not shift its neighbours.
        face.setBold(true);
        const QFontMetrics metrics(face);
        if (underlined())
            return {metrics.horizontalAdvance(text()) + 24, 40};
        // Leading space, mark, gap, label, trailing space. A label 50 wide gives 104; a badge 20
        // wide adds 6 + 20 and makes it 130.
        int width = 14 + 18 + 8 + metrics.horizontalAdvance(m_label) + 14;
        if (m_count > 0)
            width += 6 + badgeWidth();
        return {width, 36};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppSemanticColors roles = AppColors::roles();
        const QColor accent = AppColors::qcolor(roles.accent);
        const QColor quiet = AppColors::qcolor(roles.textSecondary);
        const bool selected = isChecked();
        QFont face = font();
        face.setBold(selected);
        painter.setFont(face);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        if (underlined()) {
            painter.setPen(selected ? accent : quiet);
            painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
            // The line is two pixels high at the tab's foot, drawn in 8 from either side.
            if (selected)
                painter.fillRect(QRect(8, height() - 2, width() - 16, 2), accent);
            return;
        }
        if (selected) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(AppColors::qcolor(AppColors::withOpacity(roles.accent, 0.14)));
            // Half the height as the radius rounds the ends fully.
            painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), height() / 2.0, height() / 2.0);
        }
        const QColor ink = selected ? accent : quiet;
        const int labelWidth = QFontMetrics(face).horizontalAdvance(m_label);
        // Laid out from the leading edge: mark, label, badge.
        const auto place = [&](int x, int w) { return rtl ? width() - x - w : x; };
        // In a right-to-left layout place() mirrors the position: in a tab 130 wide the mark at
        // 14, 18 wide, moves to 130 - 14 - 18 = 98. The label then starts at 40, which is 14 + 18
        // + 8.
        AppIcon::paint(painter, QRectF(place(14, 18), (height() - 18) / 2.0, 18, 18), m_mark, ink);
        painter.setPen(ink);
        painter.drawText(QRect(place(40, labelWidth), 0, labelWidth, height()), Qt::AlignCenter | Qt::TextSingleLine, m_label);
        if (m_count > 0) {
            const int w = badgeWidth();
            const QRectF badge(place(40 + labelWidth + 6, w), (height() - 18) / 2.0, w, 18);
            painter.setPen(Qt::NoPen);
            painter.setBrush(selected ? accent : AppColors::qcolor(AppColors::withOpacity(roles.textPrimary, 0.10)));
            painter.drawRoundedRect(badge, 9, 9);
            // The same face as in badgeWidth(), or the number would not fit the badge measured for
            // it.
            QFont small = font();
            small.setPixelSize(11);
            small.setBold(true);
            painter.setFont(small);
            painter.setPen(selected ? QColor(Qt::white) : AppColors::qcolor(roles.textPrimary));
            painter.drawText(badge, Qt::AlignCenter, QString::number(m_count));
        }
    }

private:
    static bool underlined() { return currentBrandLook().screens.studioModeTabsUnderlined; }
    int badgeWidth() const
    {
        QFont small = font();
        small.setPixelSize(11);
        small.setBold(true);
        // Never narrower than the badge is high, 18, so that a single digit does not squeeze it
        // into an upright oval.
        return std::max(18, QFontMetrics(small).horizontalAdvance(QString::number(m_count)) + 12);
    }
    QString m_mark;
    QString m_label;
    int m_count = 0;
};

// The tabs copy choose and call it without a check, so it must hold a function.
StudioModeBar::StudioModeBar(std::function<void(StudioMode)> choose, QWidget* parent) : QWidget(parent)
{
    auto* modes = new QHBoxLayout(this);
    modes->setContentsMargins(24, 8, 24, 8);
    m_processTab = new StudioModeTab(QStringLiteral("tune"), this);
    m_libraryTab = new StudioModeTab(QStringLiteral("video_library"), this);
    for (QPushButton* tab : {m_processTab, m_libraryTab})
        modes->addWidget(tab);
    // 52 is the underlined tab's 40 and the margins of 8 above and below. It is settled once, when
    // the bar is built.
    if (currentBrandLook().screens.studioModeTabsUnderlined)
        setFixedHeight(52);
    modes->addStretch(1);
    connect(m_processTab, &QPushButton::clicked, this, [choose] { choose(StudioMode::process); });
    connect(m_libraryTab, &QPushButton::clicked, this, [choose] { choose(StudioMode::library); });
}

void StudioModeBar::setValues(StudioMode mode, int jobCount)
{
    // A count of 0 keeps the badge away: this tab has nothing to number.
    m_processTab->setValues(StudioPanelKit::studioText(QStringLiteral("mode.process")), 0, mode == StudioMode::process);
    // No jobs, no number.
    m_libraryTab->setValues(StudioPanelKit::studioText(QStringLiteral("mode.library")), jobCount, mode == StudioMode::library);
}

} // namespace tarvo
