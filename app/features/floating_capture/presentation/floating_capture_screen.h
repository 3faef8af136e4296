#pragma once

#include "features/floating_capture/presentation/floating_capture_home_state.h"
#include "features/floating_capture/presentation/popup_strings.h"

#include <QAbstractButton>
#include <QColor>
#include <QImage>
#include <QPointer>
#include <QWidget>

class QLabel;
class QMenu;
class QNetworkAccessManager;
class QNetworkReply;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QHBoxLayout;
class QVBoxLayout;

class QBoxLayout;

namespace tarvo {

class ElidedLabel;
class SpacedLabel;
class TurningRing;

// The popup's colours: one dark set per brand (norpeqx and pelkin share one).
struct PopupPalette {
    QColor windowBackground;
    QColor lowerBar;
    QColor raised;
    QColor border;
    QColor primaryText;
    QColor secondaryText;
    QColor muted;
    QColor placeholder;
    QColor success;
    QColor warning;
    QColor danger;
    QColor accent;
    QColor download;
    QColor brandDot;

    static PopupPalette current();
};

// The thumbnail of the selected link: loads its address, and when a YouTube "maxresdefault.jpg"
// fails, tries "hqdefault.jpg" from the same folder once; a film placeholder otherwise.
class PopupThumbnail : public QWidget {
    Q_OBJECT
public:
    PopupThumbnail(QNetworkAccessManager* network, const PopupPalette& palette, QWidget* parent = nullptr);
    void setUrl(const std::optional<QString>& url);
    const QString& currentUrl() const { return m_currentUrl; }
    bool triedFallback() const { return m_triedFallback; }
    bool hasImage() const { return !m_image.isNull(); }
    // The fallback address of a failed YouTube maxres thumbnail, none for any other address.
    static std::optional<QString> youtubeFallback(const QString& url);

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    int heightForWidth(int width) const override { return width * 9 / 16; }
    bool hasHeightForWidth() const override { return true; }

private:
    void load();
    void onError();
    void setLoading(bool loading);

    QNetworkAccessManager* m_network;
    QWidget* m_ring = nullptr;
    PopupPalette m_palette;
    std::optional<QString> m_sourceUrl;
    QString m_currentUrl;
    bool m_triedFallback = false;
    bool m_loading = false;
    QImage m_image;
    QPointer<QNetworkReply> m_reply;
};

// One small picture of the queue strip: loads its address once; a plain box while it is missing,
// loading or broken. The selected one is outlined in the accent colour.
class QueueThumbnail : public QAbstractButton {
    Q_OBJECT
public:
    QueueThumbnail(QNetworkAccessManager* network, const std::optional<QString>& url, bool selected,
                   const PopupPalette& palette, QWidget* parent = nullptr);
    bool hasImage() const { return !m_image.isNull(); }
    bool selected() const { return m_selected; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PopupPalette m_palette;
    bool m_selected;
    QImage m_image;
};

// The popup's one screen, drawn from the state on every change: header, countdown bar, preview
// of the selected link, and the action bar or the outcome of the download started here.
class FloatingCaptureScreen : public QWidget {
    Q_OBJECT
public:
    FloatingCaptureScreen(FloatingCaptureHomeState* state, PopupStrings strings, QWidget* parent = nullptr);

    const PopupStrings& strings() const { return m_strings; }
    // Labels of the platform chip and of the link type in the strings' language; none for a type without one.
    static QString platformLabel(const QString& platform, const PopupStrings& strings);
    static std::optional<QString> urlTypeLabel(const QString& type, const PopupStrings& strings);
    // The hint for a failed result's error code in the strings' language, none for an unlisted code.
    static std::optional<QString> failureHint(const std::optional<QString>& errorCode, const PopupStrings& strings);

    // Widgets the tests press.
    QPushButton* primaryButton() const { return m_primary; }
    QPushButton* moreOptionsButton() const { return m_moreOptions; }
    QToolButton* snoozeButton() const { return m_snooze; }
    QToolButton* closeButton() const { return m_close; }
    QWidget* resultArea() const { return m_resultArea; }
    QWidget* actionBar() const { return m_actionBar; }
    PopupThumbnail* thumbnail() const { return m_thumbnail; }
    QWidget* countdownBar() const { return m_countdown; }
    QWidget* queueStrip() const { return m_queueStrip; }
    QMenu* snoozeMenu() const { return m_snoozeMenu; }
    QMenu* headerMenu() const { return m_headerMenu; }

public Q_SLOTS:
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void buildHeader(QVBoxLayout* root);
    void buildBody(QVBoxLayout* root);
    void buildActionBar(QVBoxLayout* bottom);
    void refreshQueueStrip();
    void refreshResultArea();
    void run(QCoro::Task<> action);
    QPushButton* makeButton(const QString& icon, bool filled, const QColor& fill, QWidget* parent);

    QPointer<FloatingCaptureHomeState> m_state;
    PopupStrings m_strings;
    PopupPalette m_palette;
    QNetworkAccessManager* m_network = nullptr;
    QToolButton* m_more = nullptr;
    QToolButton* m_close = nullptr;
    QMenu* m_headerMenu = nullptr;
    QWidget* m_countdown = nullptr;
    PopupThumbnail* m_thumbnail = nullptr;
    QWidget* m_queueStrip = nullptr;
    QScrollArea* m_queueScroll = nullptr;
    QHBoxLayout* m_queueThumbs = nullptr;
    QLabel* m_queuePosition = nullptr;
    QWidget* m_details = nullptr;
    QLabel* m_badge = nullptr;
    QLabel* m_linkType = nullptr;
    SpacedLabel* m_title = nullptr;
    ElidedLabel* m_uploader = nullptr;
    QStackedWidget* m_bottom = nullptr;
    QWidget* m_actionBar = nullptr;
    QWidget* m_working = nullptr;
    QPushButton* m_primary = nullptr;
    QBoxLayout* m_primaryRow = nullptr;
    QPushButton* m_moreOptions = nullptr;
    QToolButton* m_snooze = nullptr;
    QMenu* m_snoozeMenu = nullptr;
    QWidget* m_resultArea = nullptr;
    QString m_resultKey;
    QStringList m_queueKey;
};

} // namespace tarvo
