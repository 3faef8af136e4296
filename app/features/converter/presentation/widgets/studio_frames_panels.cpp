#include "features/converter/presentation/widgets/studio_frames_panels.h"

#include "core/theme/app_colors.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/elided_label.h"
#include "features/converter/presentation/widgets/studio_panel_card.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tarvo {

using namespace StudioPanelKit;

StudioFramesPanel::StudioFramesPanel(Callbacks callbacks, QWidget* parent) : QWidget(parent), m_callbacks(std::move(callbacks))
{
    setObjectName(QStringLiteral("studio-frames-panel"));
    QVBoxLayout* column = studioPanelCard(this);
    m_mode = new SegmentedOf<bool>(false, [this](bool every) {
        if (m_callbacks.onModeChanged)
            m_callbacks.onModeChanged(every);
    }, {{false, studioPanelText(QStringLiteral("frames.modeSingle"))}, {true, studioPanelText(QStringLiteral("frames.modeInterval"))}});
    m_mode->setObjectName(QStringLiteral("frames-mode"));
    column->addWidget(new ConfigRow(studioPanelText(QStringLiteral("modeLabel")), m_mode, QString(), this));
    m_caption = new CaptionText(QString(), this);
    m_caption->setObjectName(QStringLiteral("frames-caption"));
    column->addWidget(m_caption);
    m_intervalBox = new QWidget(this);
    auto* interval = new QVBoxLayout(m_intervalBox);
    interval->setContentsMargins(0, 0, 0, 0);
    interval->addWidget(new FieldLabel(studioPanelText(QStringLiteral("frames.every")), m_intervalBox));
    QList<QWidget*> intervalRow;
    for (int seconds : {1, 2, 3, 5, 10, 30}) {
        auto* chip = new FormatChip(QStringLiteral("%1s").arg(seconds), false, [this, seconds] {
            if (m_callbacks.onIntervalChanged)
                m_callbacks.onIntervalChanged(seconds);
        }, m_intervalBox);
        chip->setObjectName(QStringLiteral("frames-every"));
        chip->setProperty("seconds", seconds);
        intervalRow << chip;
        m_intervals << chip;
    }
    interval->addLayout(studioChipRows(intervalRow));
    column->addWidget(m_intervalBox);
    column->addWidget(new FieldLabel(studioPanelText(QStringLiteral("frames.imageFormat")), this));
    QList<QWidget*> formatRow;
    for (const QString& format : {QStringLiteral("jpg"), QStringLiteral("png")}) {
        auto* chip = new FormatChip(format.toUpper(), false, [this, format] {
            if (m_callbacks.onFormatChanged)
                m_callbacks.onFormatChanged(format);
        }, this);
        chip->setObjectName(QStringLiteral("frames-format"));
        chip->setProperty("format", format);
        formatRow << chip;
        m_formats << chip;
    }
    column->addLayout(studioChipRows(formatRow));
    m_process = new ProcessButton(true, QString(), [this] {
        if (m_callbacks.onProcess)
            m_callbacks.onProcess();
    }, false, this);
    column->addWidget(m_process);
    setValues({});
}

void StudioFramesPanel::setValues(const Values& values)
{
    m_mode->setValue(values.everyInterval);
    m_caption->setText(studioPanelText(values.everyInterval ? QStringLiteral("frames.captionInterval") : QStringLiteral("frames.captionSingle")));
    m_intervalBox->setVisible(values.everyInterval);
    for (FormatChip* chip : m_intervals)
        chip->setSelected(chip->property("seconds").toInt() == values.intervalSeconds);
    for (FormatChip* chip : m_formats)
        chip->setSelected(chip->property("format").toString() == values.imageFormat);
    m_process->setValues(true, studioPanelText(values.everyInterval ? QStringLiteral("frames.actionExport") : QStringLiteral("frames.actionSave")),
                         false);
}

const QStringList& StudioAudioVideoPanel::waveColorNames()
{
    static const QStringList names{QStringLiteral("cyan"), QStringLiteral("white"), QStringLiteral("red"), QStringLiteral("green"),
                                   QStringLiteral("yellow")};
    return names;
}

QRgb StudioAudioVideoPanel::waveColor(const QString& name)
{
    if (name == QLatin1String("cyan"))
        return 0xFF00E5FFu;
    if (name == QLatin1String("red"))
        return 0xFFF44336u;
    if (name == QLatin1String("green"))
        return 0xFF4CAF50u;
    if (name == QLatin1String("yellow"))
        return 0xFFFFEB3Bu;
    if (name == QLatin1String("black"))
        return 0xFF000000u;
    return 0xFFFFFFFFu;
}

StudioAudioVideoPanel::StudioAudioVideoPanel(Callbacks callbacks, QWidget* parent) : QWidget(parent), m_callbacks(std::move(callbacks))
{
    setObjectName(QStringLiteral("studio-tovideo-panel"));
    QVBoxLayout* column = studioPanelCard(this);
    m_mode = new SegmentedOf<Mode>(Mode::waveform, [this](Mode mode) {
        if (m_callbacks.onModeChanged)
            m_callbacks.onModeChanged(mode);
    }, {{Mode::waveform, studioPanelText(QStringLiteral("tovideo.waveform"))}, {Mode::cover, studioPanelText(QStringLiteral("tovideo.coverImage"))}});
    m_mode->setObjectName(QStringLiteral("tovideo-mode"));
    column->addWidget(new ConfigRow(studioPanelText(QStringLiteral("tovideo.visual")), m_mode, QString(), this));
    m_caption = new CaptionText(QString(), this);
    m_caption->setObjectName(QStringLiteral("tovideo-caption"));
    column->addWidget(m_caption);

    m_coverBox = new QWidget(this);
    auto* coverColumn = new QVBoxLayout(m_coverBox);
    coverColumn->setContentsMargins(0, 0, 0, 0);
    coverColumn->addWidget(new FieldLabel(studioPanelText(QStringLiteral("tovideo.coverImage")), m_coverBox));
    // The tile is one button: a click anywhere on it asks for a picture.
    m_cover = new QPushButton(m_coverBox);
    m_cover->setObjectName(QStringLiteral("tovideo-cover"));
    m_cover->setCursor(Qt::PointingHandCursor);
    m_cover->setMinimumHeight(56);
    m_cover->setAccessibleName(studioPanelText(QStringLiteral("tovideo.coverImage")));
    auto* tile = new QHBoxLayout(m_cover);
    tile->setContentsMargins(8, 8, 12, 8);
    m_coverThumb = new QLabel(m_cover);
    m_coverThumb->setObjectName(QStringLiteral("tovideo-cover-thumb"));
    m_coverThumb->setFixedSize(64, 40);
    m_coverThumb->setAlignment(Qt::AlignCenter);
    tile->addWidget(m_coverThumb);
    // A long file name stays on one line, cut with an ellipsis.
    m_coverName = new ElidedLabel(QString(), 1, m_cover);
    m_coverName->setObjectName(QStringLiteral("tovideo-cover-name"));
    m_coverName->setTextFormat(Qt::PlainText);
    tile->addWidget(m_coverName, 1);
    m_coverMark = new QLabel(m_cover);
    m_coverMark->setFixedSize(20, 20);
    tile->addWidget(m_coverMark);
    for (QLabel* part : {m_coverThumb, static_cast<QLabel*>(m_coverName), m_coverMark})
        part->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(m_cover, &QPushButton::clicked, this, [this] {
        if (m_callbacks.onPickCover)
            m_callbacks.onPickCover();
    });
    coverColumn->addWidget(m_cover);
    column->addWidget(m_coverBox);

    m_waveBox = new QWidget(this);
    auto* wave = new QHBoxLayout(m_waveBox);
    wave->setContentsMargins(0, 0, 0, 0);
    wave->setSpacing(10);
    wave->addWidget(new FieldLabel(studioPanelText(QStringLiteral("tovideo.waveformColour")), m_waveBox));
    for (const QString& name : waveColorNames()) {
        auto* swatch = studioColourSwatch(QStringLiteral("tovideo-swatch"), name, [this](QString colour) {
            if (m_callbacks.onWaveColorChanged)
                m_callbacks.onWaveColorChanged(colour);
        }, m_waveBox);
        wave->addWidget(swatch);
        m_swatches << swatch;
    }
    wave->addStretch(1);
    column->addWidget(m_waveBox);
    m_process = new ProcessButton(true, studioPanelText(QStringLiteral("tovideo.action")), [this] {
        if (m_callbacks.onProcess)
            m_callbacks.onProcess();
    }, false, this);
    column->addWidget(m_process);
    setValues({});
}

void StudioAudioVideoPanel::setValues(const Values& values)
{
    const AppSemanticColors roles = AppColors::roles();
    const bool cover = values.mode == Mode::cover;
    m_mode->setValue(values.mode);
    m_caption->setText(studioPanelText(cover ? QStringLiteral("tovideo.captionCover") : QStringLiteral("tovideo.captionWaveform")));
    m_coverBox->setVisible(cover);
    m_waveBox->setVisible(!cover);
    for (QPushButton* swatch : m_swatches)
        studioShowSwatch(swatch, waveColor(swatch->property("colour").toString()), swatch->property("colour").toString() == values.waveColor);
    // The picture is read only when another one is chosen.
    if (!m_coverShown || values.coverPath != m_shownCover) {
        m_coverShown = true;
        m_shownCover = values.coverPath;
        const QRgb muted = roles.textSecondary;
        if (values.coverPath) {
            QImageReader reader(*values.coverPath);
            const QSize size = reader.size();
            if (size.isValid())
                reader.setScaledSize(size.scaled(64, 40, Qt::KeepAspectRatioByExpanding));
            const QImage image = reader.read();
            m_coverThumb->setPixmap(image.isNull() ? QPixmap() : QPixmap::fromImage(image.copy((image.width() - 64) / 2, (image.height() - 40) / 2, 64, 40)));
            m_coverThumb->setStyleSheet(QString());
            m_coverName->setFullText(QFileInfo(*values.coverPath).fileName());
            m_coverName->setStyleSheet(QString());
            m_coverMark->setPixmap(AppIcon::icon(QStringLiteral("swap_horiz_rounded"), AppColors::qcolor(roles.accent), 20).pixmap(20, 20));
        } else {
            m_coverThumb->setPixmap(AppIcon::icon(QStringLiteral("image_rounded"), AppColors::qcolor(muted), 20).pixmap(20, 20));
            m_coverThumb->setStyleSheet(QStringLiteral("background: %1; border-radius: 6px;").arg(AppColors::css(AppColors::withOpacity(roles.textPrimary, 0.06))));
            m_coverName->setFullText(studioPanelText(QStringLiteral("tovideo.chooseImage")));
            m_coverName->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::css(muted)));
            m_coverMark->setPixmap(AppIcon::icon(QStringLiteral("add_rounded"), AppColors::qcolor(roles.accent), 20).pixmap(20, 20));
        }
        m_cover->setStyleSheet(QStringLiteral("#tovideo-cover { border: 1px solid %1; border-radius: 10px; text-align: left; }")
                                   .arg(AppColors::css(values.coverPath ? AppColors::withOpacity(roles.accent, 0.5)
                                                                        : AppColors::withOpacity(roles.textPrimary, 0.12))));
    }
    m_process->setValues(!cover || values.coverPath.has_value(), studioPanelText(QStringLiteral("tovideo.action")), false);
}

} // namespace tarvo
