/*
 * Builds the controls that choose which part of a file to keep, and holds them all to one pair of
 * values, m_startMs and m_endMs. The slider, the two time fields and the quick chips change that
 * pair and go through emitRange, which first brings the controls up to date with showValues and
 * then tells the owner. A time field does not decide on its value: it offers a parsed time to the
 * panel, then shows whatever the panel answered through setValueMs. Values are held in
 * milliseconds, while the fields read and write whole seconds.
 */
#include "core/widgets/trim_panel.h"

#include "core/l10n/localization.h"
#include "core/widgets/edit_panel_parts.h"
#include "core/widgets/range_slider.h"

#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tarvo {

namespace {

QString trimPanelText(const char* key)
{
    return l10n(QStringLiteral("converter.panels.enhance.") + QLatin1String(key));
}

} // namespace

// The callback gets only times that parse and decides itself whether to take one. Taking it means
// calling setValueMs before returning, since commit rewrites the text from the held value right
// afterwards.
TrimTimeInput::TrimTimeInput(const QString& label, qint64 valueMs, std::function<void(qint64)> onChanged, QWidget* parent)
    : QWidget(parent), m_valueMs(valueMs), m_onChanged(std::move(onChanged))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(editPlainLabel(label, this));
    m_field = new QLineEdit(TrimPanel::formatTime(valueMs), this);
    m_field->setAccessibleName(label);
    m_field->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_field->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid %1; border-radius: 6px; padding: 4px; }"
                                          "QLineEdit:focus { border-color: %2; }")
                               .arg(editCssColor(editMuted(this), 90), editCssColor(editAccent(this))));
    m_field->installEventFilter(this);
    column->addWidget(m_field);
    // A sign or a blank never reaches the parser: anything but digits and ':' is dropped as it lands.
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString& text) {
        // setText does not emit textEdited, so writing the filtered text back does not run this
        // again. Typing x between the digits of 12 gives 1x2 with the cursor at 2; one character
        // is dropped and the cursor goes to 1.
        QString kept;
        for (QChar c : text)
            if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char(':'))
                kept += c;
        if (kept != text) {
            const int cursor = m_field->cursorPosition() - int(text.size() - kept.size());
            m_field->setText(kept);
            m_field->setCursorPosition(std::max(0, cursor));
        }
    });
    connect(m_field, &QLineEdit::returnPressed, this, &TrimTimeInput::commit);
}

bool TrimTimeInput::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_field && event->type() == QEvent::FocusIn) {
        m_editing = true;
        // After the click that gave the focus has placed its cursor, so typing replaces the whole time.
        QTimer::singleShot(0, m_field, [field = m_field] { field->selectAll(); });
    } else if (watched == m_field && event->type() == QEvent::FocusOut) {
        // Cleared before the commit, so that setValueMs may already write the text when the owner
        // answers.
        m_editing = false;
        commit();
    }
    // The base returns false, so the field still handles its own focus events.
    return QWidget::eventFilter(watched, event);
}

void TrimTimeInput::setValueMs(qint64 valueMs)
{
    // Stored even while the user is typing; only the text waits, and the commit that ends the
    // editing shows it.
    m_valueMs = valueMs;
    if (!m_editing)
        m_field->setText(TrimPanel::formatTime(valueMs));
}

void TrimTimeInput::commit()
{
    // Text that does not parse is not offered at all. With 90000 held, typing 99 is malformed, and
    // the field goes back to 00:01:30.
    if (const std::optional<qint64> ms = TrimPanel::parseTime(m_field->text()); ms && m_onChanged)
        m_onChanged(*ms);
    // The owner has answered through setValueMs by now: show what it holds.
    m_field->setText(TrimPanel::formatTime(m_valueMs));
}

TrimPanel::TrimPanel(std::optional<std::chrono::milliseconds> duration, std::optional<TrimRange> initialRange,
                     std::function<void(std::optional<TrimRange>)> onChanged, QWidget* parent)
    : QWidget(parent), m_duration(duration), m_onChanged(std::move(onChanged))
{
    setObjectName(QStringLiteral("trim-panel"));
    m_startMs = initialRange ? initialRange->startMs : 0;
    // Without an initial range the whole file is marked. Without a known duration a length of
    // 60000 ms is assumed, the same figure maxMs falls back to.
    m_endMs = initialRange ? initialRange->endMs : (duration ? qint64(duration->count()) : 60000);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* heading = new QHBoxLayout();
    heading->addWidget(editPlainLabel(trimPanelText("trimCut"), this));
    heading->addStretch(1);
    m_length = editPlainLabel(QString(), this);
    m_length->setObjectName(QStringLiteral("trim-length"));
    m_length->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(editCssColor(editAccent(this))));
    heading->addWidget(m_length);
    column->addLayout(heading);
    m_slider = new RangeSlider(this);
    m_slider->setAccessibleName(trimPanelText("trimCut"));
    column->addWidget(m_slider);
    connect(m_slider, &RangeSlider::valuesChanged, this, [this](double lower, double upper) {
        m_startMs = qint64(std::round(lower));
        m_endMs = qint64(std::round(upper));
        emitRange();
    });
    auto* fields = new QHBoxLayout();
    m_start = new TrimTimeInput(trimPanelText("trimStart"), m_startMs, [this](qint64 t) {
        // A start at or past the end is refused by leaving m_startMs alone, which makes the field
        // revert. Zero needs no check here, since parseTime gives no negative time.
        if (t < m_endMs) {
            m_startMs = t;
            emitRange();
        }
    }, this);
    m_end = new TrimTimeInput(trimPanelText("trimEnd"), m_endMs, [this](qint64 t) {
        // The end must lie after the start and within the file; the file's very last millisecond
        // is allowed.
        if (m_startMs < t && t <= maxMs()) {
            m_endMs = t;
            emitRange();
        }
    }, this);
    fields->addWidget(m_start);
    fields->addWidget(m_end);
    column->addLayout(fields);
    QLayout* quick = editWrappingRow();
    struct Quick {
        const char* key;
        std::function<std::pair<qint64, qint64>(qint64)> range;
    };
    // Each range is worked out from the maximum, clamped for short files. With 45000 ms the last
    // thirty seconds run from 15000 to 45000; with 20000 ms the start would be -10000, becomes 0,
    // and the whole file is marked.
    const Quick quicks[] = {
        {"trimFirst30", [](qint64 max) { return std::pair<qint64, qint64>(0, std::clamp<qint64>(30000, 0, max)); }},
        {"trimFirst60", [](qint64 max) { return std::pair<qint64, qint64>(0, std::clamp<qint64>(60000, 0, max)); }},
        {"trimLast30", [](qint64 max) { return std::pair<qint64, qint64>(std::clamp<qint64>(max - 30000, 0, max), max); }},
        {"trimReset", [](qint64 max) { return std::pair<qint64, qint64>(0, max); }},
    };
    for (const Quick& q : quicks) {
        QPushButton* chip = editQuickChip(trimPanelText(q.key), this);
        chip->setObjectName(QStringLiteral("trim-quick-") + QLatin1String(q.key));
        quick->addWidget(chip);
        // The range function is copied into the connection, because quicks is gone once the
        // constructor returns. The maximum is read at the click, so it follows a later
        // setDuration.
        connect(chip, &QPushButton::clicked, this, [this, range = q.range] {
            const auto [start, end] = range(maxMs());
            setRange(start, end);
        });
    }
    column->addLayout(quick);
    // Must come last: it writes to the length label, the slider and both fields.
    showValues();
}

qint64 TrimPanel::maxMs() const
{
    return m_duration ? qint64(m_duration->count()) : 60000;
}

// Only redraws; the owner's callback is not called for a change of length.
void TrimPanel::setDuration(std::optional<std::chrono::milliseconds> duration)
{
    m_duration = duration;
    showValues();
}

void TrimPanel::setRange(qint64 start, qint64 end)
{
    m_startMs = start;
    m_endMs = end;
    emitRange();
}

void TrimPanel::emitRange()
{
    showValues();
    if (!m_onChanged)
        return;
    // For a file of 45000 ms, 0 to 45000 is reported as no range and 0 to 30000 as a range.
    if (m_startMs == 0 && m_endMs == maxMs())
        m_onChanged(std::nullopt);
    else
        m_onChanged(TrimRange{m_startMs, m_endMs});
}

void TrimPanel::showValues()
{
    const qint64 max = maxMs();
    m_length->setText(formatDuration(m_endMs - m_startMs));
    m_slider->setVisible(max > 0);
    // The last argument stays at 1 or more even for an empty file, and at 2^30 or less so that it
    // fits an int.
    m_slider->setRange(0, double(max), int(std::clamp<qint64>(max, 1, 1 << 30)));
    // Only the slider's copies are clamped. With an end of 60000 in a file of 45000 the thumb
    // stands at 45000, while m_endMs, the labels and the fields keep 60000.
    m_slider->setValues(double(std::clamp<qint64>(m_startMs, 0, max)), double(std::clamp<qint64>(m_endMs, 0, max)));
    m_slider->setLabels(formatTime(m_startMs), formatTime(m_endMs));
    m_start->setValueMs(m_startMs);
    m_end->setValueMs(m_endMs);
}

// 3723000 ms is 3723 seconds: 1 hour, 62 - 60 = 2 minutes, 3723 - 3720 = 3 seconds. Only leading
// zero units are left out, so 3600000 gives 1h 0m 0s.
QString TrimPanel::formatDuration(qint64 ms)
{
    const qint64 totalSeconds = ms / 1000;
    const qint64 h = totalSeconds / 3600;
    const qint64 m = totalSeconds / 60 - 60 * h;
    const qint64 s = totalSeconds - 60 * (totalSeconds / 60);
    if (h > 0)
        return QStringLiteral("%1h %2m %3s").arg(h).arg(m).arg(s);
    if (m > 0)
        return QStringLiteral("%1m %2s").arg(m).arg(s);
    return QStringLiteral("%1s").arg(s);
}

// Milliseconds are cut, not rounded: 62999 gives 00:01:02.
QString TrimPanel::formatTime(qint64 ms)
{
    const qint64 totalSeconds = ms / 1000;
    const qint64 h = totalSeconds / 3600;
    const qint64 m = totalSeconds / 60 - 60 * h;
    const qint64 s = totalSeconds - 60 * (totalSeconds / 60);
    return QStringLiteral("%1:%2:%3").arg(h, 2, 10, QLatin1Char('0')).arg(m, 2, 10, QLatin1Char('0')).arg(s, 2, 10, QLatin1Char('0'));
}

std::optional<qint64> TrimPanel::parseTime(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const QStringList parts = trimmed.split(QLatin1Char(':'));
    if (parts.size() > 3)
        return std::nullopt;
    QList<qint64> values;
    for (const QString& part : parts) {
        bool ok = false;
        // A doubled colon or one at either end leaves an empty part, which fails to convert; the
        // emptiness test also has to stand before at(0).
        const qint64 v = part.toLongLong(&ok);
        // Signs and blanks are not whole decimal numbers here.
        if (!ok || part.isEmpty() || !part.at(0).isDigit() || part.back().isSpace())
            return std::nullopt;
        values << v;
    }
    qint64 h = 0, m = 0, s = 0;
    if (values.size() == 3) {
        h = values[0];
        m = values[1];
        s = values[2];
    } else if (values.size() == 2) {
        m = values[0];
        s = values[1];
    } else {
        s = values[0];
    }
    // The limit holds for a lone number of seconds too: 90 is refused, while 1:30 gives 90000.
    if (m < 0 || m > 59 || s < 0 || s > 59 || h < 0)
        return std::nullopt;
    return (h * 3600 + m * 60 + s) * 1000;
}

} // namespace tarvo
