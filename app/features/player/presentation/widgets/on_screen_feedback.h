#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <optional>

namespace tarvo {

enum class FeedbackType { volume, speed, screenshot, frameStep, cinemaMode };

struct FeedbackData {
    FeedbackType type = FeedbackType::volume;
    std::optional<double> value;
    std::optional<QString> text;
    // The Material icon's name (screenshot and frame step).
    std::optional<QString> icon;
    bool operator==(const FeedbackData&) const = default;
};

// The short badge in the middle of the picture: fades and grows in over 120 ms, stays, and fades
// out by 800 ms; then it reports that it finished. A new event replaces it at once.
class OnScreenFeedback : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDurationMs = 800;

    explicit OnScreenFeedback(QWidget* parent = nullptr);

    void show(FeedbackData data);
    const std::optional<FeedbackData>& current() const { return m_data; }
    int sequence() const { return m_sequence; }
    // The label the badge shows (its fixed texts are not translated).
    static QString labelOf(const FeedbackData& data);
    // The Material icon the badge shows beside or above its label.
    static QString iconOf(const FeedbackData& data);

Q_SIGNALS:
    void finished();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<FeedbackData> m_data;
    int m_sequence = 0;
    QTimer m_frame;
    QElapsedTimer m_clock;
};

} // namespace tarvo
