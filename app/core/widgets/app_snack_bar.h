#pragma once

#include <QColor>
#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QVariantAnimation;

class QHBoxLayout;

namespace tarvo {

// The inline action of a notice: its label and what pressing it does.
struct SnackAction {
    QString label;
    std::function<void()> onPressed;
};

// One notice card: accent bar, tone icon, message, repeat badge, optional action, close button and a
// countdown line. It closes itself after its display duration.
class SnackCard : public QWidget {
    Q_OBJECT
public:
    struct Look {
        QString message;
        int repeatCount = 1;
        QString icon;
        QRgb accent = 0;
        QRgb background = 0;
        QRgb text = 0;
        QRgb secondaryText = 0;
        QRgb border = 0;
        int durationMs = 6000;
        std::optional<SnackAction> action;
        // The text alone: no accent bar, icon, badge, close button or countdown line.
        bool plain = false;
    };
    SnackCard(Look look, QWidget* parent);

    const Look& look() const { return m_look; }
    // Countdown line only for notices shorter than a minute; a plain notice has none.
    bool hasCountdown() const { return !m_look.plain && m_look.durationMs < 60000; }
    QString badgeText() const;
    // The countdown value 0..1 (1: time is up).
    double countdownValue() const;
    void pressAction();
    void pressClose();

Q_SIGNALS:
    void closeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QHBoxLayout* m_row = nullptr;
    Look m_look;
    QVariantAnimation* m_countdown = nullptr;
    QPoint m_pressAt;
    bool m_dragging = false;
};

// What a progress toast shows; the holder's value changes in place.
struct SnackProgressData {
    QString message;
    double fraction = 0;
    QRgb accent = 0;
    bool done = false;
    bool operator==(const SnackProgressData&) const = default;
};

class SnackProgressHolder : public QObject {
    Q_OBJECT
public:
    explicit SnackProgressHolder(SnackProgressData data) : m_data(std::move(data)) {}
    const SnackProgressData& value() const { return m_data; }
    void setValue(const SnackProgressData& data);

Q_SIGNALS:
    void changed();

private:
    SnackProgressData m_data;
};

// The progress toast: ring (or check when done), message, percentage and a progress line.
class ProgressSnackCard : public QWidget {
    Q_OBJECT
public:
    ProgressSnackCard(SnackProgressHolder* holder, QRgb background, QRgb text, QRgb secondaryText, QRgb border,
                      QWidget* parent);
    SnackProgressHolder* holder() const { return m_holder; }
    // N%, N the rounded fraction clamped to 0..100.
    QString percentText() const;
    // Runs once when the toast leaves the screen, whatever the reason.
    std::function<void()> onClosed;

Q_SIGNALS:
    void closeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QHBoxLayout* m_row = nullptr;
    QPointer<SnackProgressHolder> m_holder;
    QRgb m_background, m_text, m_secondaryText, m_border;
    QPoint m_pressAt;
};

// The notices of the application. Each window has one notice host; showing a notice or a new
// progress toast replaces whatever the host shows.
class AppSnackBar {
public:
    AppSnackBar() = delete;

    static void success(QWidget* context, const QString& message, std::optional<SnackAction> action = std::nullopt,
                        std::optional<int> durationMs = std::nullopt);
    static void info(QWidget* context, const QString& message, std::optional<SnackAction> action = std::nullopt,
                     std::optional<int> durationMs = std::nullopt);
    static void error(QWidget* context, const QString& message, std::optional<SnackAction> action = std::nullopt,
                      std::optional<int> durationMs = std::nullopt);
    static void warning(QWidget* context, const QString& message);
    // The message as text only, on the neutral card, gone after its reading time; it takes no
    // action and offers no close button.
    static void plain(QWidget* context, const QString& message);
    static void prompt(QWidget* context, const SnackAction& action, const QString& message);
    static void progress(QWidget* context, const QString& key, const QString& message, double fraction);
    static void completeProgress(QWidget* context, const QString& key, const QString& message, bool success);
    static void dismiss(QWidget* context);

    // The reading time of a message: 1000 + 55 ms per grapheme, within 6..14 s (10..24 s for errors).
    static int readingTimeMs(const QString& message, bool isError);
    // The card shown in the context's window (a SnackCard or ProgressSnackCard), if any.
    static QWidget* currentCard(QWidget* context);
    static bool hasProgress(const QString& key);
    // The clock that the repeat count reads; tests move it.
    static void setClock(std::function<QDateTime()> clock);
    static void reset();

    static constexpr QRgb successAccent = 0xFF15803D;
    static constexpr QRgb infoAccent = 0xFF3B82F6;
    static constexpr QRgb errorAccent = 0xFFDC2626;
    static constexpr QRgb warningAccent = 0xFFB45309;
};

} // namespace tarvo
