#include "features/converter/presentation/widgets/studio_music_panel.h"

#include "features/converter/presentation/widgets/studio_panel_card.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

namespace tarvo {

using namespace StudioPanelKit;

StudioMusicPanel::StudioMusicPanel(Callbacks callbacks, QWidget* parent) : QWidget(parent), m_callbacks(std::move(callbacks))
{
    setObjectName(QStringLiteral("studio-music-panel"));
    QVBoxLayout* column = studioPanelCard(this);
    m_file = new CaptionText(QString(), this);
    m_file->setObjectName(QStringLiteral("music-file"));
    column->addWidget(m_file);
    auto* pick = new MiniBtn(QStringLiteral("music_note_rounded"), studioPanelText(QStringLiteral("music.pick")), [this] {
        if (m_callbacks.onPickMusic)
            m_callbacks.onPickMusic();
    }, this);
    pick->setObjectName(QStringLiteral("music-pick"));
    column->addWidget(pick, 0, Qt::AlignLeft);
    auto* level = new QHBoxLayout();
    level->addWidget(new FieldLabel(studioPanelText(QStringLiteral("music.level")), this));
    m_level = new QSlider(Qt::Horizontal, this);
    m_level->setObjectName(QStringLiteral("music-level"));
    m_level->setAccessibleName(studioPanelText(QStringLiteral("music.level")));
    m_level->setRange(0, 20);
    level->addWidget(m_level, 1);
    m_levelValue = new FieldLabel(QString(), this);
    m_levelValue->setWordWrap(false);
    m_levelValue->setMinimumWidth(48);
    m_levelValue->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    level->addWidget(m_levelValue);
    column->addLayout(level);
    connect(m_level, &QSlider::valueChanged, this, [this](int position) {
        if (m_callbacks.onLevelChanged)
            m_callbacks.onLevelChanged(position * 0.05);
    });
    m_replace = new ToggleRow(studioPanelText(QStringLiteral("music.replace")), QString(), false, m_callbacks.onReplaceChanged, this);
    m_replace->setObjectName(QStringLiteral("music-replace"));
    column->addWidget(m_replace);
    column->addWidget(new FieldLabel(studioPanelText(QStringLiteral("music.fade")), this));
    auto* fades = new QHBoxLayout();
    for (double seconds : {0.0, 1.5, 3.0, 5.0}) {
        auto* chip = new FormatChip(QString::number(seconds) + QStringLiteral(" s"), false, [this, seconds] {
            if (m_callbacks.onFadeChanged)
                m_callbacks.onFadeChanged(seconds);
        }, this);
        chip->setObjectName(QStringLiteral("music-fade"));
        chip->setProperty("seconds", seconds);
        fades->addWidget(chip);
        m_fades << chip;
    }
    fades->addStretch(1);
    column->addLayout(fades);
    m_fadeVideo = new ToggleRow(studioPanelText(QStringLiteral("music.fadeVideo")), QString(), false, m_callbacks.onFadeVideoChanged, this);
    m_fadeVideo->setObjectName(QStringLiteral("music-fade-video"));
    column->addWidget(m_fadeVideo);
    m_process = new ProcessButton(false, studioPanelText(QStringLiteral("music.action")), [this] {
        if (m_callbacks.onProcess)
            m_callbacks.onProcess();
    }, false, this);
    column->addWidget(m_process);
    setValues({});
}

void StudioMusicPanel::setValues(const Values& values)
{
    // A file's name is shown as it stands.
    m_file->setText(values.musicPath ? QFileInfo(*values.musicPath).fileName() : studioPanelText(QStringLiteral("music.none")));
    {
        const QSignalBlocker quiet(m_level);
        m_level->setValue(int(std::lround(values.level / 0.05)));
    }
    m_levelValue->setText(QStringLiteral("%1%").arg(std::lround(values.level * 100)));
    m_replace->setValue(values.replace);
    for (FormatChip* chip : m_fades)
        chip->setSelected(chip->property("seconds").toDouble() == values.fadeSec);
    m_fadeVideo->setValue(values.fadeVideo);
    m_process->setValues(values.musicPath.has_value(), studioPanelText(QStringLiteral("music.action")), false);
}

} // namespace tarvo
