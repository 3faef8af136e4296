/*
 * Offers the output formats for a file together with the settings that suit the chosen one.
 * StudioConvertPanel::setValues rebuilds the format chips when the list of targets changes, then
 * decides by the chosen format which parts are visible. For GIF and WebP it adds a size estimate
 * to the range and passes it to StudioGifRangePicker, which places the preview, sliders and length
 * chips. Both widgets report choices through callbacks and read the stored values only as
 * setValues last left them. Sliders are moved with their signals blocked, so showing a value never
 * counts as choosing it.
 */
#include "features/converter/presentation/widgets/studio_convert_panel.h"

#include "core/widgets/reading_arrow.h"
#include "features/converter/domain/services/studio_formatting.h"
#include "features/converter/presentation/widgets/studio_panel_card.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tarvo {

using namespace StudioPanelKit;

namespace {

QString convertText(const QString& key, const TrNamedArgs& named = {})
{
    return studioPanelText(key, named);
}

// Seconds with one decimal and the letter s: 5.0s.
QString convertSeconds(qint64 ms)
{
    return QString::number(double(ms) / 1000.0, 'f', 1) + QStringLiteral("s");
}

// Each number is stored on its chip as a property and read back from there in setValues, so a new
// entry needs no change elsewhere.
constexpr int kConvertBitrates[] = {96, 128, 192, 256, 320};
// In seconds and in the order shown. Those longer than the file are hidden by setValues, except
// the first.
constexpr int kGifLengthChipsSec[] = {1, 2, 3, 5, 10, 15};

} // namespace

QString StudioGifRangePicker::coverText(qint64 startMs, qint64 lengthMs)
{
    // The end is start plus length, not a stored value: a start of 2000 and a length of 5000 run
    // to the clock of 7000. It is not checked against the file's duration.
    return readingStep(studioClock(startMs), studioClock(startMs + lengthMs)) + QStringLiteral("   ·   ") + leftToRightRun(convertSeconds(lengthMs));
}

// Builds everything but the preview, which needs a file path and so waits for setValues. An empty
// layout holds its place at the top of the body until then.
StudioGifRangePicker::StudioGifRangePicker(Callbacks callbacks, StudioPlayback playback, QWidget* parent)
    : QWidget(parent), m_callbacks(std::move(callbacks)), m_playback(std::move(playback))
{
    setObjectName(QStringLiteral("studio-gif-range"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Placed outside the body, so it can stay visible while the body is hidden for lack of a
    // duration.
    m_reading = new CaptionText(convertText(QStringLiteral("gif.readingLength")), this);
    outer->addWidget(m_reading);
    m_body = new QWidget(this);
    outer->addWidget(m_body);
    auto* column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    m_previewSlot = new QVBoxLayout();
    column->addLayout(m_previewSlot);

    auto* strip = new QHBoxLayout();
    strip->addWidget(new CaptionText(convertText(QStringLiteral("gif.covers")), m_body), 1);
    m_cover = new FieldLabel(QString(), m_body);
    m_cover->setObjectName(QStringLiteral("gif-covers"));
    m_cover->setWordWrap(false);
    strip->addWidget(m_cover);
    column->addLayout(strip);

    auto* startHeading = new QHBoxLayout();
    startHeading->addWidget(new FieldLabel(convertText(QStringLiteral("gif.startsAt")), m_body));
    m_startClock = new FieldLabel(QString(), m_body);
    m_startClock->setObjectName(QStringLiteral("gif-start-clock"));
    m_startClock->setWordWrap(false);
    startHeading->addWidget(m_startClock);
    startHeading->addStretch(1);
    column->addLayout(startHeading);
    m_start = new QSlider(Qt::Horizontal, m_body);
    m_start->setObjectName(QStringLiteral("gif-start"));
    m_start->setAccessibleName(convertText(QStringLiteral("gif.startsAt")));
    column->addWidget(m_start);
    // The slider's range is in milliseconds, so its position is the start time and needs no
    // conversion.
    connect(m_start, &QSlider::valueChanged, this, [this](int ms) {
        if (m_callbacks.onStartChanged)
            m_callbacks.onStartChanged(ms);
    });
    auto* ends = new QHBoxLayout();
    ends->addWidget(new CaptionText(QStringLiteral("0:00"), m_body));
    ends->addStretch(1);
    m_durationClock = new CaptionText(QString(), m_body);
    m_durationClock->setWordWrap(false);
    ends->addWidget(m_durationClock);
    column->addLayout(ends);

    auto* nudges = new QHBoxLayout();
    const std::pair<const char16_t*, qint64> steps[] = {{u"\u2212 1s", -1000}, {u"\u2212 0.1s", -100}, {u"+ 0.1s", 100}, {u"+ 1s", 1000}};
    for (const auto& [label, by] : steps) {
        auto* nudge = new QPushButton(QString::fromUtf16(label), m_body);
        nudge->setObjectName(QStringLiteral("gif-nudge"));
        nudge->setCursor(Qt::PointingHandCursor);
        // The sum goes out unclamped: from a start of 300, the button for minus one second sends
        // -700, and the receiver has to bring it into range. The start is read at the click, so
        // repeated clicks add up only once setValues has stored the result of the one before.
        connect(nudge, &QPushButton::clicked, this, [this, by] {
            if (m_callbacks.onStartChanged)
                m_callbacks.onStartChanged(m_values.startMs + by);
        });
        nudges->addWidget(nudge);
        m_nudges << nudge;
    }
    // The playhead is where the picker's own preview stands.
    m_playhead = new MiniBtn(QStringLiteral("gps_fixed_rounded"), convertText(QStringLiteral("gif.startAtPlayhead")), [this] {
        if (m_callbacks.onStartChanged)
            m_callbacks.onStartChanged(m_preview ? m_preview->positionMs() : 0);
    }, m_body);
    m_playhead->setObjectName(QStringLiteral("gif-start-at-playhead"));
    nudges->addStretch(1);
    column->addLayout(nudges);
    column->addWidget(m_playhead, 0, Qt::AlignLeading);
    column->addWidget(new CaptionText(convertText(QStringLiteral("gif.startHint")), m_body));

    auto* lengthHeading = new QHBoxLayout();
    lengthHeading->addWidget(new FieldLabel(convertText(QStringLiteral("gif.length")), m_body));
    m_lengthValue = new FieldLabel(QString(), m_body);
    m_lengthValue->setObjectName(QStringLiteral("gif-length-value"));
    m_lengthValue->setWordWrap(false);
    lengthHeading->addWidget(m_lengthValue);
    lengthHeading->addStretch(1);
    column->addLayout(lengthHeading);
    auto* chips = new QHBoxLayout();
    for (int seconds : kGifLengthChipsSec) {
        // Widened before the multiplication, as the callback takes 64-bit milliseconds; the slider
        // below can send lengths that lie between these chips.
        auto* chip = new FormatChip(QStringLiteral("%1s").arg(seconds), false, [this, seconds] {
            if (m_callbacks.onLengthChanged)
                m_callbacks.onLengthChanged(qint64(seconds) * 1000);
        }, m_body);
        chip->setObjectName(QStringLiteral("gif-length-chip"));
        chip->setProperty("seconds", seconds);
        chips->addWidget(chip);
        m_lengthChips << chip;
    }
    chips->addStretch(1);
    column->addLayout(chips);
    m_length = new QSlider(Qt::Horizontal, m_body);
    m_length->setObjectName(QStringLiteral("gif-length"));
    m_length->setAccessibleName(convertText(QStringLiteral("gif.length")));
    column->addWidget(m_length);
    // The position is a step from 0 to 29, not a time. With a longest range of 15000, each step is
    // 14500 / 29 = 500 ms, so step 9 sends 500 + 4500 = 5000.
    connect(m_length, &QSlider::valueChanged, this, [this](int step) {
        // 29 divisions between half a second and the longest range.
        const qint64 ms = std::llround(500.0 + double(m_values.maxLengthMs - 500) * step / 29.0);
        if (m_callbacks.onLengthChanged)
            m_callbacks.onLengthChanged(ms);
    });
    m_lengthHint = new CaptionText(QString(), m_body);
    column->addWidget(m_lengthHint);

    // The selected value given here is only a start; setValues replaces it. A rate other than
    // these three has no segment of its own.
    m_fps = new SegmentedOf<int>(12, [this](int fps) {
        if (m_callbacks.onFpsChanged)
            m_callbacks.onFpsChanged(fps);
    }, {{8, QStringLiteral("8 fps")}, {12, QStringLiteral("12 fps")}, {20, QStringLiteral("20 fps")}}, m_body);
    m_fps->setObjectName(QStringLiteral("gif-fps"));
    column->addWidget(new ConfigRow(convertText(QStringLiteral("gif.smoothness")), m_fps, QString(), m_body));
    m_width = new SegmentedOf<int>(480, [this](int width) {
        if (m_callbacks.onWidthChanged)
            m_callbacks.onWidthChanged(width);
    }, {{320, convertText(QStringLiteral("size.small"))}, {480, convertText(QStringLiteral("size.medium"))}, {640, convertText(QStringLiteral("size.large"))}},
        m_body);
    m_width->setObjectName(QStringLiteral("gif-width"));
    column->addWidget(new ConfigRow(convertText(QStringLiteral("gif.size")), m_width, QString(), m_body));
    auto* rough = new QHBoxLayout();
    rough->addWidget(new CaptionText(convertText(QStringLiteral("gif.roughSize")), m_body), 1);
    m_rough = new FieldLabel(QString(), m_body);
    m_rough->setObjectName(QStringLiteral("gif-rough-size"));
    m_rough->setWordWrap(false);
    rough->addWidget(m_rough);
    column->addLayout(rough);
}

void StudioGifRangePicker::setValues(const Values& values)
{
    // Has to come before m_values is overwritten, or the new path would be compared with itself.
    // m_shown covers the very first call, when there is no earlier path.
    const bool newFile = !m_shown || values.inputPath != m_values.inputPath;
    m_values = values;
    m_shown = true;
    const qint64 d = values.durationMs;
    // A duration under 1 ms counts as not known yet: only the caption shows, and the sliders and
    // labels behind the hidden body stay as they were.
    m_reading->setVisible(d < 1);
    m_body->setVisible(d >= 1);
    if (d < 1)
        return;
    // Another file gets a preview and player of its own.
    if (newFile || !m_preview) {
        // Deleting a widget also takes it out of its layout, so the slot is empty when the new
        // preview goes in; on the first call the pointer is null and the delete does nothing.
        delete m_preview;
        m_preview = new StudioMediaPreview(values.inputPath, true, {}, {}, {}, values.seekToken, values.seekMs, m_playback, m_body);
        m_preview->setObjectName(QStringLiteral("gif-") + values.inputPath);
        m_previewSlot->addWidget(m_preview);
    } else {
        // A preview that stays is only told where to seek, so a moved slider doesn't cost a new
        // player on each call.
        m_preview->setSeek(values.seekToken, values.seekMs);
    }
    // The last start that still leaves room for the whole length: 15000 for a file of 20000 and a
    // length of 5000. A length beyond the file gives 0 instead of a negative start.
    const qint64 latestStart = std::clamp<qint64>(d - values.lengthMs, 0, d);
    m_cover->setText(coverText(values.startMs, values.lengthMs));
    m_startClock->setText(studioClock(values.startMs));
    {
        const QSignalBlocker quiet(m_start);
        // QSlider works in int, so the 64-bit time is capped at 1 << 30 ms, about twelve days. The
        // upper end is kept at 1 or more even when the range fills the file and the latest start
        // is 0.
        m_start->setRange(0, int(std::clamp<qint64>(std::max<qint64>(latestStart, 1), 1, 1 << 30)));
        m_start->setValue(int(std::clamp<qint64>(values.startMs, 0, latestStart)));
    }
    m_durationClock->setText(studioClock(d));
    m_lengthValue->setText(convertSeconds(values.lengthMs));
    for (FormatChip* chip : m_lengthChips) {
        const qint64 ms = chip->property("seconds").toInt() * qint64(1000);
        // A file of 4000 ms keeps the chips for 1, 2 and 3 seconds. The one for 1 second stays
        // even for a shorter file, so the row is never empty.
        chip->setVisible(ms <= d || ms == 1000);
        // Slider steps seldom hit a whole second, so 4.8 s still selects the 5 s chip. The chips
        // are at least 1000 ms apart, so no length can select two.
        chip->setSelected(std::abs(values.lengthMs - ms) < 250);
    }
    {
        const QSignalBlocker quiet(m_length);
        m_length->setRange(0, 29);
        // Held at 1 or more, because a longest range of 500 ms or less would otherwise make the
        // division below fail or turn its sign.
        const double span = double(std::max<qint64>(values.maxLengthMs - 500, 1));
        // The inner max keeps the upper bound from falling under 500, as std::clamp needs ordered
        // bounds.
        const double held = double(std::clamp<qint64>(values.lengthMs, 500, std::max<qint64>(values.maxLengthMs, 500)));
        // The inverse of the slider's handler: 5000 with a longest range of 15000 gives 4500 /
        // 14500 * 29 = 9.
        m_length->setValue(int(std::lround((held - 500.0) / span * 29.0)));
    }
    m_lengthHint->setText(convertText(QStringLiteral("gif.lengthHint"), {{QStringLiteral("seconds"), QString::number(std::llround(values.maxLengthMs / 1000.0))}}));
    m_fps->setValue(values.fps);
    m_width->setValue(values.width);
    m_rough->setText(QStringLiteral("~") + values.sizeEstimate);
}

// Counts the pixels of all frames and takes 0.16 bytes for each, with the height assumed to be
// 9/16 of the width whatever the source's shape. 5000 ms at 12 fps and a width of 480 gives 60
// frames of 480 x 270, so 1,244,160 bytes. Lengths outside 0.1 to 60 seconds are counted as the
// nearer bound.
qint64 StudioConvertPanel::gifEstimateBytes(qint64 lengthMs, int fps, int width)
{
    const double seconds = std::clamp(double(lengthMs) / 1000.0, 0.1, 60.0);
    return std::llround(seconds * fps * width * (width * 9.0 / 16.0) * 0.16);
}

StudioConvertPanel::StudioConvertPanel(Callbacks callbacks, StudioPlayback playback, QWidget* parent)
    : QWidget(parent), m_callbacks(std::move(callbacks))
{
    setObjectName(QStringLiteral("studio-convert-panel"));
    QVBoxLayout* column = studioPanelCard(this);
    m_formats = new QWidget(this);
    // Stays empty here: the chips depend on the targets, which arrive with setValues.
    m_formatColumn = new QVBoxLayout(m_formats);
    m_formatColumn->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_formats);
    m_caption = new CaptionText(QString(), this);
    m_caption->setObjectName(QStringLiteral("convert-caption"));
    column->addWidget(m_caption);
    // The picker gets its own copy of the gif callbacks, so a later change to m_callbacks.gif
    // would not reach it.
    m_gif = new StudioGifRangePicker(m_callbacks.gif, std::move(playback), this);
    column->addWidget(m_gif);
    m_quality = new SegmentedOf<StudioQuality>(StudioQuality::balanced, [this](StudioQuality quality) {
        if (m_callbacks.onQualityChanged)
            m_callbacks.onQualityChanged(quality);
    }, {{StudioQuality::high, convertText(QStringLiteral("quality.high"))}, {StudioQuality::balanced, convertText(QStringLiteral("quality.balanced"))},
        {StudioQuality::small, convertText(QStringLiteral("quality.small"))}});
    m_quality->setObjectName(QStringLiteral("convert-quality"));
    m_qualityRow = new ConfigRow(convertText(QStringLiteral("convert.quality")), m_quality, QString(), this);
    column->addWidget(m_qualityRow);
    m_lossless = new CaptionText(convertText(QStringLiteral("convert.lossless")), this);
    column->addWidget(m_lossless);
    m_bitrateBox = new QWidget(this);
    auto* bitrate = new QVBoxLayout(m_bitrateBox);
    bitrate->setContentsMargins(0, 0, 0, 0);
    bitrate->addWidget(new FieldLabel(convertText(QStringLiteral("convert.bitrate")), m_bitrateBox));
    auto* chips = new QHBoxLayout();
    for (int kbps : kConvertBitrates) {
        auto* chip = new FormatChip(QStringLiteral("%1 kbps").arg(kbps), false, [this, kbps] {
            if (m_callbacks.onAudioKbpsChanged)
                m_callbacks.onAudioKbpsChanged(kbps);
        }, m_bitrateBox);
        chip->setObjectName(QStringLiteral("convert-bitrate"));
        chip->setProperty("kbps", kbps);
        chips->addWidget(chip);
        m_bitrates << chip;
    }
    chips->addStretch(1);
    bitrate->addLayout(chips);
    column->addWidget(m_bitrateBox);
    column->addWidget(new ProcessButton(true, convertText(QStringLiteral("convert.action")), [this] {
        if (m_callbacks.onProcess)
            m_callbacks.onProcess();
    }, false, this));
}

// Throws away the old chips and headings and builds new ones, grouped as video, audio and the
// rest, with the order of targets kept inside each group.
void StudioConvertPanel::buildFormats(const QList<OutputFormat>& targets)
{
    // Direct children only: a nested widget dies with its parent, and listing it as well would
    // delete it twice.
    qDeleteAll(m_formats->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    // The deleted widgets have already left their layouts, but the chip rows are layouts of their
    // own and remain in the column until taken out and deleted here.
    while (QLayoutItem* item = m_formatColumn->takeAt(0))
        delete item;
    // Both lists still point at the widgets just deleted, so they must be emptied before anything
    // reads them.
    m_formatChips.clear();
    m_headings.clear();
    m_targets = targets;
    bool anyVideo = false;
    QList<OutputFormat> groups[3];
    for (OutputFormat f : targets) {
        const OutputFormatCategory category = outputFormatCategory(f);
        anyVideo = anyVideo || category == OutputFormatCategory::video;
        // Whatever is neither video nor audio falls into the third group, under the animated
        // heading.
        groups[category == OutputFormatCategory::video ? 0 : category == OutputFormatCategory::audio ? 1 : 2] << f;
    }
    // Headings appear only when there is something to tell apart: a list of audio formats alone
    // gets none, while one video and one audio format get a heading each.
    const int nonEmpty = int(!groups[0].isEmpty()) + int(!groups[1].isEmpty()) + int(!groups[2].isEmpty());
    const QString headings[3] = {convertText(QStringLiteral("convert.groupVideo")),
                                 convertText(anyVideo ? QStringLiteral("convert.groupAudioExtract") : QStringLiteral("convert.groupAudio")),
                                 convertText(QStringLiteral("convert.groupAnimated"))};
    for (int g = 0; g < 3; ++g) {
        if (groups[g].isEmpty())
            continue;
        if (nonEmpty > 1) {
            auto* heading = new FieldLabel(headings[g], m_formats);
            heading->setObjectName(QStringLiteral("convert-group"));
            m_formatColumn->addWidget(heading);
            m_headings << heading;
        }
        QList<QWidget*> row;
        for (OutputFormat f : groups[g]) {
            auto* chip = new FormatChip(outputFormatLabel(f), false, [this, f] {
                if (m_callbacks.onFormatChanged)
                    m_callbacks.onFormatChanged(f);
            }, m_formats);
            chip->setObjectName(QStringLiteral("studio-format-chip"));
            // Ties the chip to its format by name; setValues compares this text to find the
            // selected chip, so the names must be distinct.
            chip->setProperty("format", outputFormatName(f));
            row << chip;
            m_formatChips << chip;
        }
        m_formatColumn->addLayout(studioChipRows(row));
    }
}

void StudioConvertPanel::setValues(const Values& values)
{
    // Rebuilding on every call could delete a chip while its own click is still being handled, if
    // the callback leads straight back here. m_built makes the first call build even when the list
    // equals the initial m_targets.
    if (!m_built || values.targets != m_targets) {
        buildFormats(values.targets);
        m_built = true;
    }
    for (FormatChip* chip : m_formatChips)
        chip->setSelected(chip->property("format").toString() == outputFormatName(values.format));
    // Looks at the whole list, not the chosen format: an audio format offered beside video formats
    // is described as extracted from the file, otherwise as a plain conversion.
    bool anyVideo = false;
    for (OutputFormat f : values.targets)
        anyVideo = anyVideo || outputFormatCategory(f) == OutputFormatCategory::video;
    const OutputFormatCategory category = outputFormatCategory(values.format);
    const QString name = outputFormatLabel(values.format);
    const bool gif = values.format == OutputFormat::gif;
    const bool webp = values.format == OutputFormat::webp;
    if (category == OutputFormatCategory::audio)
        m_caption->setText(convertText(anyVideo ? QStringLiteral("convert.captionExtract") : QStringLiteral("convert.captionAudio"),
                                       {{QStringLiteral("format"), name}}));
    else if (gif)
        m_caption->setText(convertText(QStringLiteral("convert.captionGif")));
    else if (webp)
        m_caption->setText(convertText(QStringLiteral("convert.captionWebp")));
    else
        m_caption->setText(convertText(QStringLiteral("convert.captionVideo"),
                                       {{QStringLiteral("format"), name},
                                        {QStringLiteral("codec"), values.format == OutputFormat::webm ? QStringLiteral("VP9") : QStringLiteral("H.264")}}));
    // For other formats the picker is hidden and not updated, so no preview is made before GIF or
    // WebP is first chosen.
    m_gif->setVisible(gif || webp);
    if (gif || webp) {
        // Works on a copy, since values is const. The estimate is always computed here, replacing
        // any text the caller put in, and WebP uses the same formula as GIF.
        StudioGifRangePicker::Values range = values.gif;
        range.sizeEstimate = studioFormatBytes(gifEstimateBytes(range.lengthMs, range.fps, range.width));
        m_gif->setValues(range);
    }
    m_qualityRow->setVisible(category == OutputFormatCategory::video);
    m_quality->setValue(values.quality);
    // WAV and FLAC have no bit rate to choose, so a caption takes the place of the chips. An audio
    // format shows exactly one of the two, any other format neither.
    const bool lossless = values.format == OutputFormat::wav || values.format == OutputFormat::flac;
    m_lossless->setVisible(category == OutputFormatCategory::audio && lossless);
    m_bitrateBox->setVisible(category == OutputFormatCategory::audio && !lossless);
    // A rate that has no chip, such as 160, leaves all of them unselected.
    for (FormatChip* chip : m_bitrates)
        chip->setSelected(chip->property("kbps").toInt() == values.audioKbps);
}

} // namespace tarvo
