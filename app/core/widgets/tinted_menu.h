#pragma once

#include <QAction>
#include <QColor>
#include <QFontMetrics>
#include <QImage>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionMenuItem>
#include <QVariant>

#include <algorithm>

namespace tarvo {

// A menu whose entries may each carry a colour of their own (a destructive one the theme's error
// colour), taken by the label as well as by the icon. The application's style sheet gives every
// menu label the menu's text colour whatever an entry's own palette says, so a tinted entry at
// rest is drawn as any other, off the menu, and laid back on it in its colour; the highlighted
// entry keeps the menu's highlight colours so that the pointer still reads on it.
class TintedMenu : public QMenu {
public:
    using QMenu::QMenu;

    // A popup menu grows no wider than this; a longer label is cut instead.
    static constexpr int kMaxWidth = 280;

    static void tint(QAction* action, const QColor& colour) { action->setProperty(kTintProperty, colour); }

    // Gives each divider a slot this tall, its line in the middle.
    void setDividerHeight(int height)
    {
        const int above = std::max(0, height - 1) / 2;
        setStyleSheet(QStringLiteral("QMenu::separator { height: 1px; margin-top: %1px; margin-bottom: %2px; }")
                          .arg(above)
                          .arg(std::max(0, height - 1 - above)));
    }

    // Cuts, with an ellipsis on one line, the labels that would make the menu wider than maxWidth;
    // a cut entry shows its whole label as its tooltip. Called once every entry is in.
    void fitLabels(int maxWidth = kMaxWidth)
    {
        ensurePolished();
        const QFontMetrics metrics(font());
        // The entries' chrome (icon column, paddings) stays; only the text gives way. The style may
        // round, so the cut is measured again until the menu fits.
        for (int attempt = 0; attempt < 4; ++attempt) {
            const int overflow = sizeHint().width() - maxWidth;
            if (overflow <= 0)
                return;
            int widest = 0;
            for (const QAction* action : actions())
                if (!action->isSeparator())
                    widest = std::max(widest, metrics.horizontalAdvance(action->text()));
            const int room = std::max(metrics.horizontalAdvance(QChar(0x2026)), widest - overflow);
            for (QAction* action : actions()) {
                if (action->isSeparator() || metrics.horizontalAdvance(action->text()) <= room)
                    continue;
                if (!action->property(kWholeLabelProperty).isValid())
                    action->setProperty(kWholeLabelProperty, action->text());
                const QString whole = action->property(kWholeLabelProperty).toString();
                action->setText(metrics.elidedText(whole, Qt::ElideRight, room));
                action->setToolTip(whole);
            }
            setToolTipsVisible(true);
        }
    }
    static QColor tintOf(const QAction* action)
    {
        const QVariant value = action ? action->property(kTintProperty) : QVariant();
        return value.isValid() ? value.value<QColor>() : QColor();
    }

protected:
    void initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const override
    {
        QMenu::initStyleOption(option, action);
        if (!m_drawingTinted && tintedAtRest(action)) {
            option->text.clear();
            option->icon = QIcon();
        }
    }

    void paintEvent(QPaintEvent* event) override
    {
        QMenu::paintEvent(event);
        QPainter painter(this);
        for (QAction* action : actions()) {
            const QRect place = actionGeometry(action);
            if (!tintedAtRest(action) || !place.isValid() || !event->rect().intersects(place))
                continue;
            QStyleOptionMenuItem option;
            m_drawingTinted = true;
            initStyleOption(&option, action);
            m_drawingTinted = false;
            const qreal ratio = devicePixelRatioF();
            QImage drawn(place.size() * ratio, QImage::Format_ARGB32_Premultiplied);
            drawn.setDevicePixelRatio(ratio);
            drawn.fill(Qt::transparent);
            {
                QPainter off(&drawn);
                // A painter on an image reads left to right; the label must stand where the
                // menu's direction puts it.
                off.setLayoutDirection(layoutDirection());
                option.rect = QRect(QPoint(0, 0), place.size());
                option.menuRect = option.rect;
                style()->drawControl(QStyle::CE_MenuItem, &option, &off, this);
                // What was drawn keeps its shape and takes the entry's colour.
                off.setCompositionMode(QPainter::CompositionMode_SourceIn);
                off.fillRect(option.rect, tintOf(action));
            }
            painter.drawImage(place.topLeft(), drawn);
        }
    }

private:
    bool tintedAtRest(const QAction* action) const
    {
        return action && !action->isSeparator() && action->isEnabled() && action != activeAction() &&
               tintOf(action).isValid();
    }

    static constexpr const char* kTintProperty = "menuEntryTint";
    static constexpr const char* kWholeLabelProperty = "menuEntryWholeLabel";
    mutable bool m_drawingTinted = false;
};

} // namespace tarvo
