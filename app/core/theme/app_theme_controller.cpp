#include "core/theme/app_theme_controller.h"

#include "core/theme/desktop_appearance.h"

#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

namespace tarvo {

namespace {

// The window as it looked under the old theme, laid over it and faded out, so that a new theme
// blends in instead of switching at once. It stays on top while the screens below rebuild in the
// new colours, and lets every event through.
class ThemeChangeFade : public QWidget {
public:
    ThemeChangeFade(QWidget* window, QPixmap before) : QWidget(window), m_before(std::move(before))
    {
        setObjectName(QStringLiteral("theme-change-fade"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        setGeometry(window->rect());
        auto* fade = new QVariantAnimation(this);
        fade->setStartValue(1.0);
        fade->setEndValue(0.0);
        fade->setDuration(AppThemeController::kChangeFadeMs);
        connect(fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            m_opacity = value.toDouble();
            // Screens rebuilt for the new theme are added above the fade: it rises back on top.
            raise();
            update();
        });
        connect(fade, &QVariantAnimation::finished, this, &QObject::deleteLater);
        show();
        raise();
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    }

    double opacity() const { return m_opacity; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setOpacity(m_opacity);
        painter.drawPixmap(rect(), m_before, QRectF(QPointF(0, 0), QSizeF(m_before.size()) / m_before.devicePixelRatio()));
    }

private:
    QPixmap m_before;
    double m_opacity = 1.0;
};

void fadeWindowsIntoNewTheme()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible() || window->isMinimized() || window->size().isEmpty()
            || (window->windowType() != Qt::Window && window->windowType() != Qt::Dialog))
            continue;
        // A change during a running fade starts from what is shown now, the old fade included.
        QPixmap before = window->grab();
        for (QWidget* running : window->findChildren<QWidget*>(QStringLiteral("theme-change-fade"), Qt::FindDirectChildrenOnly))
            running->hide();
        if (!before.isNull())
            new ThemeChangeFade(window, std::move(before));
    }
}

} // namespace

AppThemeController::AppThemeController(QApplication& app, DesktopAppearance& desktop, ThemeMode mode, QObject* parent)
    : QObject(parent), m_app(app), m_desktop(desktop), m_mode(mode)
{
    connect(&m_desktop, &DesktopAppearance::changed, this, &AppThemeController::apply);
    apply();
}

void AppThemeController::setMode(ThemeMode mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    apply();
}

void AppThemeController::apply()
{
    const DesktopAppearance& desktop = m_desktop;
    const AppThemeData theme = AppTheme::select(m_mode, desktop.prefersDark(), desktop.highContrast());
    const AppThemeData before = AppTheme::installed();
    const bool changed =
        before.brightness != theme.brightness || before.highContrast != theme.highContrast || before.brand != theme.brand;
    // The first theme is the program's own look from its first frame; only a change fades in.
    if (changed && m_applied)
        fadeWindowsIntoNewTheme();
    m_applied = true;
    AppTheme::install(m_app, theme);
    if (changed)
        Q_EMIT themeChanged(theme);
}

} // namespace tarvo
