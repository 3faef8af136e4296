#pragma once

#include "core/conversion/conversion_config.h"

#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;

namespace tarvo {

class RangeSlider;

// A time field: only digits and ':' get in; Enter or leaving it commits a well-formed time, and it
// then shows the value its owner holds, so a refused or malformed entry reverts.
class TrimTimeInput : public QWidget {
    Q_OBJECT
public:
    TrimTimeInput(const QString& label, qint64 valueMs, std::function<void(qint64)> onChanged, QWidget* parent = nullptr);
    // Shown anew: the text follows unless the user is typing in it.
    void setValueMs(qint64 valueMs);
    QLineEdit* field() const { return m_field; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void commit();

    QLineEdit* m_field = nullptr;
    qint64 m_valueMs = 0;
    bool m_editing = false;
    std::function<void(qint64)> m_onChanged;
};

// The part of a file a conversion keeps: a two-thumb slider, start and end fields and four quick
// ranges. The range covering the whole file is reported as none.
class TrimPanel : public QWidget {
    Q_OBJECT
public:
    TrimPanel(std::optional<std::chrono::milliseconds> duration, std::optional<TrimRange> initialRange,
              std::function<void(std::optional<TrimRange>)> onChanged, QWidget* parent = nullptr);

    // Shown again with another length: the marked range stays.
    void setDuration(std::optional<std::chrono::milliseconds> duration);
    qint64 startMs() const { return m_startMs; }
    qint64 endMs() const { return m_endMs; }
    qint64 maxMs() const;
    RangeSlider* slider() const { return m_slider; }
    TrimTimeInput* startField() const { return m_start; }
    TrimTimeInput* endField() const { return m_end; }

    // 1h 2m 3s, 1m 15s, 42s.
    static QString formatDuration(qint64 ms);
    // 01:02:05; hours are not wrapped.
    static QString formatTime(qint64 ms);
    // h:m:s, m:s or s with minutes and seconds under 60; none when malformed.
    static std::optional<qint64> parseTime(const QString& text);

private:
    void setRange(qint64 start, qint64 end);
    void emitRange();
    void showValues();

    std::optional<std::chrono::milliseconds> m_duration;
    qint64 m_startMs = 0;
    qint64 m_endMs = 0;
    std::function<void(std::optional<TrimRange>)> m_onChanged;
    QLabel* m_length = nullptr;
    RangeSlider* m_slider = nullptr;
    TrimTimeInput* m_start = nullptr;
    TrimTimeInput* m_end = nullptr;
};

} // namespace tarvo
