/*
 * Builds the drop hint once as a hidden child of the host; showOver then colours it, fits it to
 * the host and brings it to the front. Colours are set on each showing and not in the constructor,
 * so a changed scheme takes effect the next time it is shown.
 */
#include "shell/shell_drop_overlay.h"

#include "core/l10n/l10n.h"
#include "core/widgets/app_icon.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

namespace tarvo {

ShellDropOverlay::ShellDropOverlay(QWidget* host) : QWidget(host)
{
    setObjectName(QStringLiteral("drop-overlay"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // A plain QWidget subclass paints no style sheet background without this attribute, and the
    // tint would be missing.
    setAttribute(Qt::WA_StyledBackground);
    auto* overlayColumn = new QVBoxLayout(this);
    auto* card = new QFrame(this);
    card->setObjectName(QStringLiteral("drop-overlay-card"));
    card->setMinimumSize(320, 160);
    auto* cardColumn = new QVBoxLayout(card);
    cardColumn->setSpacing(12);
    cardColumn->addStretch(1);
    m_icon = new QLabel(card);
    m_icon->setObjectName(QStringLiteral("drop-overlay-icon"));
    m_icon->setAlignment(Qt::AlignCenter);
    m_icon->setFixedSize(48, 48);
    cardColumn->addWidget(m_icon, 0, Qt::AlignHCenter);
    m_text = new QLabel(l10n(QStringLiteral("dragDrop.hint")), card);
    m_text->setObjectName(QStringLiteral("drop-overlay-text"));
    m_text->setAlignment(Qt::AlignCenter);
    cardColumn->addWidget(m_text);
    cardColumn->addStretch(1);
    overlayColumn->addWidget(card, 0, Qt::AlignCenter);
    // Without this the overlay would appear along with its host.
    hide();
}

void ShellDropOverlay::showOver(const AppColorScheme& scheme)
{
    QColor fill = QColor::fromRgba(scheme.primary);
    fill.setAlphaF(0.12f);
    const QString accent = QColor::fromRgba(scheme.primary).name();
    // The wash is written as HexArgb because the default name() drops the alpha, which would turn
    // the tint into a solid cover.
    setStyleSheet(QStringLiteral("#drop-overlay { background: %1; } #drop-overlay-card { border: 2px solid %2;"
                                 " background: %3; border-radius: 12px; }"
                                 " #drop-overlay-text { color: %2; font-weight: 600; background: transparent; }")
                      .arg(fill.name(QColor::HexArgb), accent, QColor::fromRgba(scheme.surface).name()));
    m_icon->setPixmap(AppIcon::icon(QStringLiteral("download"), QColor::fromRgba(scheme.primary), 48).pixmap(48, 48));
    // The size is taken from the host at this moment, so the overlay needs a parent; raise() puts
    // it above siblings added since.
    setGeometry(parentWidget()->rect());
    raise();
    show();
}

void ShellDropOverlay::retranslate() { m_text->setText(l10n(QStringLiteral("dragDrop.hint"))); }

} // namespace tarvo
