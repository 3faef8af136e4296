/*
 * Lets the user choose a crop rectangle through four text fields and a few preset chips, and draws
 * it in a small preview. The fields are the only store of the rectangle: presets write into them,
 * and fieldValue reads them back for both the preview and the result. Typing and the presets end
 * in emitCrop, which draws the raw numbers but reports the clamped ones from currentCrop. The
 * reset chip goes its own way, since it reports no crop at all.
 */
#include "core/widgets/crop_config_widget.h"

#include "core/l10n/localization.h"
#include "core/widgets/edit_panel_parts.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tarvo {

namespace {

QString cropPanelText(const char* key)
{
    return l10n(QStringLiteral("converter.panels.enhance.") + QLatin1String(key));
}

constexpr double kCropPreviewWidth = 200;

} // namespace

CropPreview::CropPreview(QSize frame, QWidget* parent) : QWidget(parent), m_frame(frame)
{
    setFixedSize(sizeHint());
}

// The 2 extra pixels leave one on each side for the outline. A 1920 x 1080 frame gives 202 x 115:
// 112.5 rounded up to 113, plus 2. The frame's width must not be zero.
QSize CropPreview::sizeHint() const
{
    return QSize(int(kCropPreviewWidth) + 2, int(std::ceil(kCropPreviewWidth * m_frame.height() / m_frame.width())) + 2);
}

// Takes frame pixels and keeps them unscaled; paintEvent does the scaling.
void CropPreview::setRect(qint64 x, qint64 y, qint64 width, qint64 height)
{
    m_x = x;
    m_y = y;
    m_width = width;
    m_height = height;
    update();
}

void CropPreview::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double scale = kCropPreviewWidth / m_frame.width();
    const QRectF frame(1, 1, kCropPreviewWidth, kCropPreviewWidth * m_frame.height() / m_frame.width());
    QColor faint = QColor::fromRgb(editMuted(this));
    faint.setAlpha(30);
    QColor outline = QColor::fromRgb(editMuted(this));
    outline.setAlpha(90);
    painter.setPen(QPen(outline, 1));
    painter.setBrush(faint);
    painter.drawRoundedRect(frame, 4, 4);
    // The rectangle may reach past the frame while the user types, so whatever lies outside is cut
    // off here.
    painter.setClipRect(frame);
    QColor fill = QColor::fromRgb(editAccent(this));
    fill.setAlpha(50);
    painter.setPen(QPen(QColor::fromRgb(editAccent(this)), 1.5));
    painter.setBrush(fill);
    // In a 1920 wide frame the scale is 200 / 1920, so an x of 960 is drawn at 1 + 100 = 101.
    painter.drawRect(QRectF(frame.left() + m_x * scale, frame.top() + m_y * scale, m_width * scale, m_height * scale));
}

// A frame under 2 pixels on either side counts as unknown, because currentCrop needs width - 2 and
// height - 2 to be at least 0 for its clamps. Building the widget reports nothing.
CropConfigWidget::CropConfigWidget(std::optional<QSize> frame, std::optional<CropConfig> initialCrop,
                                   std::function<void(std::optional<CropConfig>)> onChanged, QWidget* parent)
    : QWidget(parent), m_onChanged(std::move(onChanged))
{
    setObjectName(QStringLiteral("crop-config"));
    // A crop of a frame the file does not have makes ffmpeg fail, so the media's own size rules.
    m_frame = frame && frame->width() >= 2 && frame->height() >= 2 ? *frame : QSize(1920, 1080);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(editPlainLabel(cropPanelText("cropRegion"), this));
    column->addWidget(editPlainLabel(cropPanelText("quickPresets"), this));
    QLayout* chips = editWrappingRow();
    const std::pair<int, int> ratios[] = {{16, 9}, {9, 16}, {1, 1}, {4, 3}};
    for (const auto& [a, b] : ratios) {
        QPushButton* chip = editQuickChip(QStringLiteral("%1:%2").arg(a).arg(b), this);
        chip->setObjectName(QStringLiteral("crop-ratio-%1x%2").arg(a).arg(b));
        chips->addWidget(chip);
        // setFields does not trigger the fields' edit handler, so the report has to be made here.
        connect(chip, &QPushButton::clicked, this, [this, a = a, b = b] {
            setFields(ratioCrop(m_frame, a, b));
            emitCrop();
        });
    }
    QPushButton* watermark = editQuickChip(cropPanelText("removeTiktokWm"), this);
    watermark->setObjectName(QStringLiteral("crop-watermark"));
    chips->addWidget(watermark);
    connect(watermark, &QPushButton::clicked, this, [this] {
        // The bottom 50 rows, where short videos carry their watermark.
        const qint64 h = std::max<qint64>(2, (m_frame.height() - 50) / 2 * 2);
        // A height of 1080 keeps 1030 rows; 721 leaves 671, made even as 670. Frames of 51 rows or
        // fewer keep 2.
        setFields(CropConfig{0, 0, m_frame.width(), h});
        emitCrop();
    });
    QPushButton* reset = editQuickChip(cropPanelText("resetCrop"), this);
    reset->setObjectName(QStringLiteral("crop-reset"));
    chips->addWidget(reset);
    connect(reset, &QPushButton::clicked, this, [this] {
        // The fields show the whole frame, but the owner gets none instead of a full-size
        // rectangle, so emitCrop is not used.
        setFields(CropConfig{0, 0, m_frame.width(), m_frame.height()});
        if (m_onChanged)
            m_onChanged(std::nullopt);
    });
    column->addLayout(chips);
    auto* fields = new QGridLayout();
    const QString labels[] = {QStringLiteral("X"), QStringLiteral("Y"), cropPanelText("width"), cropPanelText("height")};
    // An initial crop is shown as given; clamping happens only when currentCrop is asked.
    const CropConfig start = initialCrop.value_or(CropConfig{0, 0, m_frame.width(), m_frame.height()});
    const qint64 values[] = {start.x, start.y, start.width, start.height};
    for (int i = 0; i < 4; ++i) {
        fields->addWidget(editPlainLabel(labels[i], this), 0, i);
        m_fields[i] = new QLineEdit(QString::number(values[i]), this);
        m_fields[i]->setAccessibleName(labels[i]);
        m_fields[i]->setInputMethodHints(Qt::ImhDigitsOnly);
        fields->addWidget(m_fields[i], 1, i);
        fields->setColumnStretch(i, 1);
        // textEdited fires for the user's edits and not for setText, so the correction below does
        // not call this handler again.
        connect(m_fields[i], &QLineEdit::textEdited, this, [this, i](const QString& text) {
            QString digits;
            for (QChar c : text)
                if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
                    digits += c;
            if (digits != text) {
                // Read before setText, which moves the cursor to the end. Typing "a" into "123"
                // after the 2 gives "12a3" with the cursor at 3; one character is dropped, so it
                // returns to 2.
                const int cursor = m_fields[i]->cursorPosition() - int(text.size() - digits.size());
                m_fields[i]->setText(digits);
                m_fields[i]->setCursorPosition(std::max(0, cursor));
            }
            emitCrop();
        });
    }
    column->addLayout(fields);
    // Comes after the fields because its first rectangle is read from them.
    m_preview = new CropPreview(m_frame, this);
    m_preview->setRect(fieldValue(0), fieldValue(1), fieldValue(2), fieldValue(3));
    column->addWidget(m_preview, 0, Qt::AlignLeft);
}

// An empty field, or a number too large for 64 bits, falls back to the whole frame's value: a
// cleared width stands for the frame's width, a cleared x for 0.
qint64 CropConfigWidget::fieldValue(int index) const
{
    bool ok = false;
    const qint64 v = m_fields[index]->text().toLongLong(&ok);
    if (ok)
        return v;
    const qint64 defaults[] = {0, 0, m_frame.width(), m_frame.height()};
    return defaults[index];
}

CropConfig CropConfigWidget::currentCrop() const
{
    const qint64 w = m_frame.width();
    const qint64 h = m_frame.height();
    // The position is settled first and leaves at least 2 pixels, so the upper bounds of the size
    // clamps below never drop under 2. In a 1920 wide frame, x 5000 becomes 1918 and the width can
    // then only be 2.
    const qint64 x = std::clamp<qint64>(fieldValue(0), 0, w - 2);
    const qint64 y = std::clamp<qint64>(fieldValue(1), 0, h - 2);
    // Integer division drops an odd pixel: 501 becomes 500. Clamping to at least 2 beforehand
    // keeps the result from reaching 0.
    const qint64 cw = std::clamp<qint64>(fieldValue(2), 2, w - x) / 2 * 2;
    const qint64 ch = std::clamp<qint64>(fieldValue(3), 2, h - y) / 2 * 2;
    return CropConfig{x, y, cw, ch};
}

CropConfig CropConfigWidget::ratioCrop(QSize frame, int a, int b)
{
    const double r = double(a) / double(b);
    const double frameRatio = double(frame.width()) / double(frame.height());
    qint64 w = frame.width();
    qint64 h = frame.height();
    // A ratio at least as wide as the frame keeps the full width and cuts the height; a narrower
    // one keeps the height. For 9:16 in 1920 x 1080 the width is 607.5, rounded to 608, and x is
    // (1920 - 608) / 2 = 656.
    if (r >= frameRatio)
        h = qint64(std::round(double(frame.width()) * b / a)) / 2 * 2;
    else
        w = qint64(std::round(double(frame.height()) * a / b)) / 2 * 2;
    const qint64 x = qint64(std::round(double(frame.width() - w) / 2.0));
    const qint64 y = qint64(std::round(double(frame.height() - h) / 2.0));
    return CropConfig{x, y, w, h};
}

// Only fills the fields and redraws; reporting is left to the caller, which lets the reset send
// none.
void CropConfigWidget::setFields(const CropConfig& crop)
{
    const qint64 values[] = {crop.x, crop.y, crop.width, crop.height};
    for (int i = 0; i < 4; ++i)
        m_fields[i]->setText(QString::number(values[i]));
    // The reset depends on this redraw, as it does not pass through emitCrop.
    m_preview->setRect(fieldValue(0), fieldValue(1), fieldValue(2), fieldValue(3));
}

// With 3000 typed as the width of a 1920 wide frame at x 0, the preview gets 3000 and the owner
// 1920.
void CropConfigWidget::emitCrop()
{
    m_preview->setRect(fieldValue(0), fieldValue(1), fieldValue(2), fieldValue(3));
    if (m_onChanged)
        m_onChanged(currentCrop());
}

} // namespace tarvo
