#pragma once

#include "core/config/brand_look.h"
#include "core/widgets/elided_label.h"

#include <QFrame>
#include <QLabel>
#include <QRgb>
#include <QString>

class QPushButton;
class QVBoxLayout;

namespace tarvo {

// Whether the support screens draw their rows in the compact style.
inline bool supportCompactLook(Brand brand) { return brandLook(brand).screens.supportCompactLook; }

enum class SupportButtonKind { filled, tonal, outlined, text, mutedText };

// A button in the support screens' compact style: 12 across inside, nothing above or below.
QPushButton* supportCompactButton(const QString& text, SupportButtonKind kind, const QString& icon = {},
                                  QWidget* parent = nullptr);

QWidget* supportPageHeader(const QString& title, const QString& subtitle, QWidget* parent = nullptr);
// The title filling the row, and an optional muted trailing text.
QWidget* supportSectionHeading(const QString& title, const QString& trailing, QWidget* parent = nullptr);
// The support screens' spaced label: lines lineHeight times the font's size apart, on one line
// with an ellipsis unless word wrap is turned on.
class SupportSpacedLabel : public SpacedLabel {
    Q_OBJECT
public:
    SupportSpacedLabel(const QString& text, double lineHeight, QWidget* parent = nullptr)
        : SpacedLabel(text, lineHeight, parent)
    {
        setWordWrap(false);
    }
};

// A label in the muted small style.
QLabel* supportMutedLabel(const QString& text, QWidget* parent = nullptr, double lineHeight = 1.5);

// The framed box of the support screens, with the brand's corner radius.
class SupportCard : public QFrame {
    Q_OBJECT
public:
    explicit SupportCard(Brand brand, int padding = 16, QWidget* parent = nullptr);
    QVBoxLayout* column() const { return m_column; }

private:
    QVBoxLayout* m_column = nullptr;
};

int supportCardRadius(Brand brand);
// A colour for a style sheet, at the given share of its own opacity.
QString supportCss(QRgb rgba, double opacity = 1.0);
// The support page background of the installed theme.
QString supportPageBackgroundCss(Brand brand);

} // namespace tarvo
