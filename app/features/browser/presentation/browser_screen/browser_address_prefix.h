#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

class QAction;
class QLineEdit;
class QVariantAnimation;
class QWidget;

namespace tarvo {

class ExtractionNotifier;

// The address field's leading icon: a turning spinner while a link is analysed (whoever started
// it), a camera that downloads the detected video (it pulses once when a video comes to be
// detected), else a globe. A screen reader names the icon for what it does.
class BrowserAddressPrefix : public QObject {
public:
    BrowserAddressPrefix(QLineEdit* address, QPointer<ExtractionNotifier> extraction, QWidget* host);

    QAction* action() const { return m_icon; }
    // The spinner stands while an analysis runs: the camera does nothing meanwhile.
    bool showsAnalysis() const;
    void setVideo(bool video) { m_video = video; }
    void pulse();
    void refresh();

private:
    void nameIcon(const QString& name);

    QLineEdit* m_address;
    QPointer<ExtractionNotifier> m_extraction;
    QWidget* m_host;
    QAction* m_icon = nullptr;
    bool m_video = false;
    QTimer m_spin;
    int m_spinAngle = 0;
    QVariantAnimation* m_pulse = nullptr;
    double m_scale = 1.0;
};

} // namespace tarvo
