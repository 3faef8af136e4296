/*
 * Shows the marks of a cut and the buttons that work on them, without keeping any marks itself.
 * The constructor builds the row and connects the buttons straight to the caller's actions. After
 * that showMarks is the one way in: it is given the marks, the length and the export permission,
 * and from them sets the texts and decides which buttons are visible. Until its first call the two
 * chips have no text.
 */
#include "features/player/presentation/widgets/video_controls/trim_toolbar.h"

#include "core/l10n/bidi_text.h"
#include "core/l10n/localization.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "core/utils/formatters.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/reading_arrow.h"
#include "features/player/presentation/widgets/video_controls/control_buttons.h"

#include <QColor>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

namespace tarvo {

// The connections below hold copies of these functions, so changing m_actions later would not
// reach the buttons. A click calls its function without a test, so each entry must be set.
VideoTrimToolbar::VideoTrimToolbar(VideoTrimToolbarActions actions, QWidget* parent)
    : QWidget(parent), m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("video_player_trim_toolbar"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 2, 0, 2);
    m_in = chip(QStringLiteral("video_player_trim_in"), QStringLiteral("#4CAF50"));
    connect(m_in, &QPushButton::clicked, this, m_actions.markIn);
    row->addWidget(m_in);
    auto* arrow = new QLabel(this);
    showReadingArrow(arrow, ReadingArrow::arrowOn);
    arrow->setStyleSheet(QStringLiteral("color:white;background:transparent;"));
    row->addWidget(arrow);
    m_out = chip(QStringLiteral("video_player_trim_out"), QStringLiteral("#F44336"));
    connect(m_out, &QPushButton::clicked, this, m_actions.markOut);
    row->addWidget(m_out);
    m_length = new QLabel(this);
    m_length->setObjectName(QStringLiteral("video_player_trim_length"));
    m_length->setStyleSheet(QStringLiteral("color:white;font-family:monospace;font-weight:700;background:transparent;"));
    row->addWidget(m_length);
    // The stretch keeps the marks and the length at the start of the row and moves the buttons to
    // its end.
    row->addStretch(1);
    m_preview = videoControlButton(this, QStringLiteral("play_circle_fill"), QStringLiteral("player.trimPreview"), QStringLiteral("video_player_trim_preview"));
    connect(m_preview, &QToolButton::clicked, this, m_actions.preview);
    row->addWidget(m_preview);
    m_reset = videoControlButton(this, QStringLiteral("restart_alt"), QStringLiteral("player.trimReset"), QStringLiteral("video_player_trim_reset"));
    connect(m_reset, &QToolButton::clicked, this, m_actions.reset);
    row->addWidget(m_reset);
    m_export = new QPushButton(l10n(QStringLiteral("player.trimExport")), this);
    m_export->setObjectName(QStringLiteral("video_player_trim_export"));
    // Filled in the accent, so it reads on the dark bar in every theme rather than taking the bar's ground.
    const AppThemeData theme = AppTheme::installed();
    m_export->setCursor(Qt::PointingHandCursor);
    m_export->setIcon(AppIcon::icon(QStringLiteral("content_cut"), QColor::fromRgba(theme.scheme.onPrimary), 18));
    m_export->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:%2;border:none;border-radius:6px;padding:4px 12px;font-weight:600;}"
                                           "QPushButton:hover{background:%3;}")
                                .arg(QColor::fromRgba(theme.scheme.primary).name(), QColor::fromRgba(theme.scheme.onPrimary).name(),
                                     QColor::fromRgba(theme.scheme.primary).lighter(115).name()));
    connect(m_export, &QPushButton::clicked, this, m_actions.exportCut);
    row->addWidget(m_export);
}

// Makes an outlined mark button whose border takes the given colour. It is a child of the toolbar
// but not yet in the row, so the caller adds it.
QPushButton* VideoTrimToolbar::chip(const QString& name, const QString& colour)
{
    auto* b = new QPushButton(this);
    b->setObjectName(name);
    b->setCursor(Qt::PointingHandCursor);
    // The face comes with each text (showMarks), not from the style sheet.
    b->setStyleSheet(QStringLiteral("QPushButton{color:white;border:1px solid %1;border-radius:4px;"
                                    "background:transparent;padding:2px 8px;}")
                         .arg(colour));
    return b;
}

// Each button has its own condition: preview needs the in mark, reset needs either mark, and
// export follows the caller's canExport. With an in mark of 5 s and no out mark, the out chip
// shows --:--, and preview and reset are both visible.
void VideoTrimToolbar::showMarks(const Marks& in, const Marks& out, const Marks& length, bool canExport)
{
    auto timeOf = [](const Marks& v) { return v ? Formatters::formatDuration(*v) : QStringLiteral("--:--"); };
    // The times stand in equal cells; a translated word in Arabic keeps the toolbar's face, where a
    // fixed-pitch face would give each joined letter a cell of its own.
    const auto setChip = [this](QPushButton* chip, const QString& text) {
        // The font is chosen from the text itself, so it has to be set again with each new text.
        chip->setFont(AppTypography::monospace(font(), text));
        chip->setText(text);
    };
    // The time goes in as a left-to-right run, so its digits and colons keep their order inside a
    // right-to-left sentence.
    setChip(m_in, l10n(QStringLiteral("player.trimIn"), {{QStringLiteral("time"), leftToRightRun(timeOf(in))}}));
    setChip(m_out, l10n(QStringLiteral("player.trimOut"), {{QStringLiteral("time"), leftToRightRun(timeOf(out))}}));
    m_length->setVisible(length.has_value());
    // The text is emptied along with hiding, so the label holds no length from earlier marks.
    m_length->setText(length ? Formatters::formatDuration(*length) : QString());
    m_preview->setVisible(in.has_value());
    m_reset->setVisible(in.has_value() || out.has_value());
    m_export->setVisible(canExport);
}

} // namespace tarvo
