/*
 * Builds the background music card of the studio and keeps its widgets in step with a Values
 * snapshot. User actions leave through the Callbacks: a click on the picker, a moved slider or a
 * flipped switch is reported outwards, and the panel stores no new setting itself. The owner
 * answers with setValues, which rewrites the texts, positions and visibility from that one
 * snapshot. Slider signals are blocked during this refresh, so showing a value is not mistaken for
 * a user's choice. Both constructors end by showing an empty state, which needs their widgets to
 * exist already.
 */
#include "features/converter/presentation/widgets/studio_music_panel.h"

#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/elided_label.h"
#include "features/converter/domain/services/studio_formatting.h"
#include "features/converter/presentation/widgets/studio_panel_card.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tarvo {

using namespace StudioPanelKit;

namespace {

// Prefixes the key with the panel's own group, so "track" is looked up as "music.track".
QString musicText(const QString& key) { return studioPanelText(QStringLiteral("music.") + key); }

// A style sheet wants alpha as a fraction, while QRgb holds it as 0 to 255: an alpha of 51 is
// written as 0.2.
QString musicCss(QRgb color)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(qRed(color)).arg(qGreen(color)).arg(qBlue(color)).arg(qAlpha(color) / 255.0);
}

// A value line: the label at the start, the value at the end.
QHBoxLayout* valueLine(QLabel* label, QLabel* value)
{
    // The line has no parent yet. The caller must add it to a layout, which then takes it over.
    // The stretch of 1 gives spare width to the label, so the value keeps to the far edge.
    auto* line = new QHBoxLayout();
    line->addWidget(label, 1);
    value->setWordWrap(false);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    line->addWidget(value);
    return line;
}

} // namespace

StudioMusicPicker::StudioMusicPicker(std::function<void()> onPick, std::function<void()> onClear, QWidget* parent)
    : QFrame(parent), m_onPick(std::move(onPick))
{
    setObjectName(QStringLiteral("music-picker"));
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 8, 10, 8);
    row->setSpacing(10);
    m_icon = new QLabel(this);
    m_icon->setFixedSize(32, 32);
    m_icon->setAlignment(Qt::AlignCenter);
    row->addWidget(m_icon);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    m_name = new ElidedLabel(QString(), 1, this);
    m_name->setObjectName(QStringLiteral("music-file"));
    // A file name can contain characters that look like markup. Plain text shows a name such as
    // "<b>mix" literally instead of letting QLabel detect rich text.
    m_name->setTextFormat(Qt::PlainText);
    m_detail = new QLabel(this);
    m_detail->setObjectName(QStringLiteral("music-file-detail"));
    m_detail->setTextFormat(Qt::PlainText);
    texts->addWidget(m_name);
    texts->addWidget(m_detail);
    row->addLayout(texts, 1);
    m_add = new QLabel(this);
    m_add->setObjectName(QStringLiteral("music-add"));
    row->addWidget(m_add);
    m_remove = new QToolButton(this);
    m_remove->setObjectName(QStringLiteral("music-remove"));
    m_remove->setAutoRaise(true);
    m_remove->setToolTip(musicText(QStringLiteral("removeTrack")));
    m_remove->setAccessibleName(m_remove->toolTip());
    // Child widgets inherit the pointing hand of the card, so the button sets the arrow again to
    // stand apart from the area that chooses a file.
    m_remove->setCursor(Qt::ArrowCursor);
    row->addWidget(m_remove);
    // onClear is moved into this handler and not kept as a member, so it must not be used further
    // down in the constructor.
    connect(m_remove, &QToolButton::clicked, this, [onClear = std::move(onClear)] {
        if (onClear)
            onClear();
    });
    // Comes last because setFile touches the icon, both labels, the add sign and the remove
    // button.
    setFile(std::nullopt);
}

// Switches the card between its two states. Without a path it shows a muted placeholder and the
// add sign; with one it shows name, detail line and remove button. Colours are read from the theme
// on each call, so a theme change shows at the next call.
void StudioMusicPicker::setFile(const std::optional<QString>& musicPath)
{
    const AppThemeData theme = AppTheme::installed();
    const QRgb accent = theme.roles.accent;
    const QRgb muted = theme.roles.textMuted;
    const bool chosen = musicPath.has_value();
    m_icon->setPixmap(AppIcon::icon(chosen ? QStringLiteral("music_note") : QStringLiteral("library_music_outlined"), AppColors::qcolor(accent), 18)
                          .pixmap(18, 18));
    m_icon->setStyleSheet(QStringLiteral("background: %1; border-radius: 8px;").arg(musicCss(AppColors::withOpacity(accent, 0.12))));
    m_add->setVisible(!chosen);
    m_add->setPixmap(AppIcon::icon(QStringLiteral("add"), AppColors::qcolor(accent), 20).pixmap(20, 20));
    m_remove->setVisible(chosen);
    m_remove->setIcon(AppIcon::icon(QStringLiteral("close_rounded"), AppColors::qcolor(muted), 16));
    m_detail->setVisible(chosen);
    m_detail->setStyleSheet(QStringLiteral("color: %1;").arg(musicCss(muted)));
    // The rule is bound to the object name because QLabel is itself a QFrame: a plain QFrame rule
    // would draw the border around the labels inside the card too.
    setStyleSheet(QStringLiteral("QFrame#music-picker { border: 1px solid %1; border-radius: 10px; }")
                      .arg(musicCss(chosen ? AppColors::withOpacity(accent, 0.4) : AppColors::withOpacity(theme.roles.border, 0.3))));
    // The member is typed as QLabel, but the constructor stores an ElidedLabel in it. The cast
    // holds only as long as that stays so.
    auto* name = static_cast<ElidedLabel*>(m_name);
    if (!chosen) {
        name->setFullText(musicText(QStringLiteral("choosePlaceholder")));
        name->setStyleSheet(QStringLiteral("color: %1;").arg(musicCss(muted)));
        m_detail->clear();
        return;
    }
    // Read anew each time: a file deleted meanwhile shows only its ending.
    const QFileInfo file(*musicPath);
    // Only the last ending is split off: "song.final.mp3" gives the name "song.final" and the
    // detail "MP3".
    name->setFullText(file.completeBaseName());
    // Drops the muted colour that the placeholder state may have left on the label.
    name->setStyleSheet(QString());
    QString detail = file.suffix().toUpper();
    // A missing file and an empty one both give 0 here, and the size part is then left out of the
    // detail line.
    const qint64 size = file.exists() ? file.size() : 0;
    if (size >= 1)
        detail += QStringLiteral("  \u00B7  ") + studioFormatBytes(size);
    m_detail->setText(studioLeftToRight(detail));
}

// Acts on release, and only inside the card, so a press can be cancelled by dragging off it.
// Clicks on the labels arrive here because QLabel passes them to its parent, while the remove
// button consumes its own.
void StudioMusicPicker::mouseReleaseEvent(QMouseEvent* event)
{
    QFrame::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onPick)
        m_onPick();
}

StudioMusicPanel::StudioMusicPanel(Callbacks callbacks, QWidget* parent) : QWidget(parent), m_callbacks(std::move(callbacks))
{
    setObjectName(QStringLiteral("studio-music-panel"));
    QVBoxLayout* column = studioPanelCard(this);
    column->addWidget(new FieldLabel(musicText(QStringLiteral("track")), this));
    m_picker = new StudioMusicPicker(
        [this] {
            if (m_callbacks.onPickMusic)
                m_callbacks.onPickMusic();
        },
        [this] {
            if (m_callbacks.onClearMusic)
                m_callbacks.onClearMusic();
        },
        this);
    column->addWidget(m_picker);
    m_noSourceAudio = new CaptionText(musicText(QStringLiteral("noSourceAudio")), this);
    m_noSourceAudio->setObjectName(QStringLiteral("music-no-source-audio"));
    column->addWidget(m_noSourceAudio);

    m_levelLabel = new FieldLabel(QString(), this);
    m_levelLabel->setObjectName(QStringLiteral("music-level-label"));
    m_levelValue = new FieldLabel(QString(), this);
    m_levelValue->setObjectName(QStringLiteral("music-level-value"));
    column->addLayout(valueLine(m_levelLabel, m_levelValue));
    m_level = new QSlider(Qt::Horizontal, this);
    m_level->setObjectName(QStringLiteral("music-level"));
    m_level->setAccessibleName(musicText(QStringLiteral("level")));
    // 5 % to 150 % in steps of 5 %.
    m_level->setRange(1, 30);
    column->addWidget(m_level);
    // Connected after setRange on purpose: raising the minimum to 1 moves the new slider from 0 to
    // 1, which would otherwise be reported as a chosen level of 5 %. Position 6 is reported as
    // about 0.3.
    connect(m_level, &QSlider::valueChanged, this, [this](int position) {
        if (m_callbacks.onLevelChanged)
            m_callbacks.onLevelChanged(position * kLevelStep);
    });
    m_levelCaption = new CaptionText(QString(), this);
    m_levelCaption->setObjectName(QStringLiteral("music-level-caption"));
    column->addWidget(m_levelCaption);
    m_replace = new ToggleRow(musicText(QStringLiteral("replaceTitle")), musicText(QStringLiteral("replaceSubtitle")), false,
                              m_callbacks.onReplaceChanged, this);
    m_replace->setObjectName(QStringLiteral("music-replace"));
    column->addWidget(m_replace);

    m_fadeValue = new FieldLabel(QString(), this);
    m_fadeValue->setObjectName(QStringLiteral("music-fade-value"));
    column->addLayout(valueLine(new FieldLabel(musicText(QStringLiteral("fade")), this), m_fadeValue));
    m_fade = new QSlider(Qt::Horizontal, this);
    m_fade->setObjectName(QStringLiteral("music-fade"));
    m_fade->setAccessibleName(musicText(QStringLiteral("fade")));
    // 0 to 6 s in steps of a quarter second.
    m_fade->setRange(0, 24);
    column->addWidget(m_fade);
    connect(m_fade, &QSlider::valueChanged, this, [this](int position) {
        if (m_callbacks.onFadeChanged)
            m_callbacks.onFadeChanged(position * kFadeStep);
    });
    column->addWidget(new CaptionText(musicText(QStringLiteral("fadeCaption")), this));
    m_fadeVideo = new ToggleRow(musicText(QStringLiteral("fadeVideoTitle")), musicText(QStringLiteral("fadeVideoSubtitle")), false,
                                m_callbacks.onFadeVideoChanged, this);
    m_fadeVideo->setObjectName(QStringLiteral("music-fade-video"));
    column->addWidget(m_fadeVideo);
    m_note = new CaptionText(QString(), this);
    m_note->setObjectName(QStringLiteral("music-note"));
    column->addWidget(m_note);
    m_process = new ProcessButton(false, musicText(QStringLiteral("action")), [this] {
        if (m_callbacks.onProcess)
            m_callbacks.onProcess();
    }, false, this);
    column->addWidget(m_process);
    // Shows the defaults of Values: no track, level 30 %, a fade of 1.5 s and a video with sound.
    // It must follow the creation of the widgets it fills.
    setValues({});
}

void StudioMusicPanel::setValues(const Values& values)
{
    m_picker->setFile(values.musicPath);
    // Without sound of its own the video gets the music in its place, whatever the switch says.
    const bool onlySound = values.replace || !values.sourceHasAudio;
    m_noSourceAudio->setVisible(!values.sourceHasAudio);
    m_levelLabel->setText(musicText(onlySound ? QStringLiteral("volume") : QStringLiteral("level")));
    m_levelCaption->setText(musicText(onlySound ? QStringLiteral("volumeCaption") : QStringLiteral("levelCaption")));
    {
        // Without the blocker a refresh would report the rounded position as a user's choice. A
        // level of 0.33 lands on position 7, and the callback would turn the setting into 0.35.
        const QSignalBlocker quiet(m_level);
        m_level->setValue(int(std::lround(std::clamp(values.level, 0.05, 1.5) / kLevelStep)));
    }
    m_levelValue->setText(QStringLiteral("%1%").arg(std::lround(values.level * 100)));
    // There is nothing to replace in a silent video, so the switch is hidden. It still receives
    // the stored choice, which shows again once a video with sound is set.
    m_replace->setVisible(values.sourceHasAudio);
    m_replace->setValue(values.replace);
    {
        const QSignalBlocker quiet(m_fade);
        // Clamped to the slider's 0 to 6 s before dividing: 1.5 s becomes position 6, and 9 s
        // would become position 24.
        m_fade->setValue(int(std::lround(std::clamp(values.fadeSec, 0.0, 6.0) / kFadeStep)));
    }
    const bool fades = values.fadeSec > 0;
    m_fadeValue->setText(fades ? QString::number(values.fadeSec, 'f', 1) + QStringLiteral("s") : musicText(QStringLiteral("fadeOff")));
    m_fadeVideo->setVisible(fades);
    m_fadeVideo->setValue(values.fadeVideo);
    // The fade of the picture counts only while there is a fade length. A fadeVideo left on with a
    // length of 0 has its switch hidden and keeps the copy note.
    m_note->setText(musicText(values.fadeVideo && fades ? QStringLiteral("reencodeNote") : QStringLiteral("copyNote")));
    // A chosen track is the one condition for processing; level, fade and switches do not hold it
    // back.
    m_process->setValues(values.musicPath.has_value(), musicText(QStringLiteral("action")), false);
}

} // namespace tarvo
