#include "features/browser/presentation/browser_screen/browser_address_prefix.h"

#include "core/l10n/l10n.h"
#include "core/widgets/app_icon.h"
#include "features/downloads/presentation/providers/extraction_notifier.h"

#include <QAction>
#include <QLineEdit>
#include <QPainter>
#include <QPen>
#include <QToolButton>
#include <QVariantAnimation>

namespace tarvo {

BrowserAddressPrefix::BrowserAddressPrefix(QLineEdit* address, QPointer<ExtractionNotifier> extraction, QWidget* host)
    : QObject(host), m_address(address), m_extraction(std::move(extraction)), m_host(host)
{
    m_icon = m_address->addAction(AppIcon::icon(QStringLiteral("public"), m_host->palette().color(QPalette::PlaceholderText), 16),
                                  QLineEdit::LeadingPosition);
    m_icon->setObjectName(QStringLiteral("browser_address_prefix"));
    nameIcon(l10n(QStringLiteral("browser.urlPlaceholder")));
    // The spinner turns while an analysis runs, whoever started it.
    m_spin.setInterval(50);
    connect(&m_spin, &QTimer::timeout, this, [this] {
        m_spinAngle = (m_spinAngle + 30) % 360;
        refresh();
    });
    if (m_extraction)
        connect(m_extraction, &ExtractionNotifier::stateChanged, this, &BrowserAddressPrefix::refresh);
    m_pulse = new QVariantAnimation(this);
    m_pulse->setObjectName(QStringLiteral("browser_address_prefix_pulse"));
    m_pulse->setDuration(400);
    m_pulse->setStartValue(1.0);
    m_pulse->setKeyValueAt(0.5, 1.3);
    m_pulse->setEndValue(1.0);
    m_pulse->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_pulse, &QVariantAnimation::valueChanged, this, [this](const QVariant& scale) {
        m_scale = scale.toDouble();
        refresh();
    });
}

void BrowserAddressPrefix::pulse() { m_pulse->start(); }

void BrowserAddressPrefix::nameIcon(const QString& name)
{
    for (QToolButton* button : m_address->findChildren<QToolButton*>())
        if (button->defaultAction() == m_icon)
            button->setAccessibleName(name);
}

bool BrowserAddressPrefix::showsAnalysis() const
{
    return m_extraction && m_extraction->state().isExtracting;
}

void BrowserAddressPrefix::refresh()
{
    // The address field's leading icon: a spinner while a link is analysed, a camera that
    // downloads the detected video, else a globe.
    const QColor accent = m_host->palette().color(QPalette::Link);
    if (showsAnalysis()) {
        if (!m_spin.isActive())
            m_spin.start();
        QPixmap spinner(32, 32);
        spinner.fill(Qt::transparent);
        spinner.setDevicePixelRatio(2.0);
        {
            QPainter painter(&spinner);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(accent, 2.0, Qt::SolidLine, Qt::RoundCap));
            painter.drawArc(QRectF(2, 2, 12, 12), -m_spinAngle * 16, 270 * 16);
        }
        m_icon->setIcon(QIcon(spinner));
        m_icon->setToolTip(QString());
        nameIcon(l10n(QStringLiteral("browser.downloading")));
        m_icon->setProperty("browserPrefix", QStringLiteral("spinner"));
        return;
    }
    m_spin.stop();
    const bool video = m_video;
    if (video) {
        // Drawn at the pulse's scale about the icon's centre.
        QPixmap camera(32, 32);
        camera.fill(Qt::transparent);
        camera.setDevicePixelRatio(2.0);
        {
            QPainter painter(&camera);
            const double side = 16.0 * m_scale;
            AppIcon::paint(painter, QRectF(8 - side / 2, 8 - side / 2, side, side), QStringLiteral("videocam"), accent);
        }
        m_icon->setIcon(QIcon(camera));
    } else {
        m_icon->setIcon(AppIcon::icon(QStringLiteral("public"), m_host->palette().color(QPalette::PlaceholderText), 16));
    }
    m_icon->setToolTip(video ? l10n(QStringLiteral("browser.downloadVideo")) : QString());
    nameIcon(video ? l10n(QStringLiteral("browser.downloadVideo")) : l10n(QStringLiteral("browser.urlPlaceholder")));
    m_icon->setProperty("browserPrefix", video ? QStringLiteral("camera") : QStringLiteral("globe"));
}

} // namespace tarvo
