#include "features/source_analysis/presentation/dialogs/source_search_download_dialog/source_search_download_widgets.h"

#include "core/config/brand_config.h"
#include "core/theme/color_scheme.h"
#include "core/utils/formatters.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/turning_ring.h"

#include <QDateTime>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

namespace tarvo {

QString pickerText(const char* key, const TrNamedArgs& named)
{
    return l10n(QStringLiteral("source_analysis.") + QLatin1String(key), named);
}

// The form of a counted text its number takes.
QString pickerCount(const char* key, qint64 count)
{
    return l10nPlural(QStringLiteral("source_analysis.") + QLatin1String(key), count,
                               {{QStringLiteral("count"), QString::number(count)}});
}

QString pickerEntryKindName(SourceEntryKind kind)
{
    switch (kind) {
    case SourceEntryKind::media:
        return QStringLiteral("media");
    case SourceEntryKind::collection:
        return QStringLiteral("collection");
    case SourceEntryKind::publisher:
        return QStringLiteral("publisher");
    case SourceEntryKind::unavailable:
        return QStringLiteral("unavailable");
    }
    return QStringLiteral("media");
}

QString pickerScopeName(SourceInputScope scope)
{
    switch (scope) {
    case SourceInputScope::shorts:
        return QStringLiteral("shorts");
    case SourceInputScope::streams:
        return QStringLiteral("streams");
    case SourceInputScope::playlists:
        return QStringLiteral("playlists");
    default:
        return QStringLiteral("videos");
    }
}

bool pickerIsUpcoming(const std::optional<QString>& liveStatus)
{
    return liveStatus.value_or(QString()).trimmed().toLower() == QLatin1String("is_upcoming");
}

// "Dec 17, 2026, 14:05" in local time.
QString pickerLocalDateTime(const QDateTime& time)
{
    const QDateTime local = time.toLocalTime();
    return Formatters::formatDate(local) + QStringLiteral(", ") + Formatters::formatTime(local);
}

// The theme's error colour for the palette the widget is shown in.
QColor pickerErrorColour(const QWidget* widget)
{
    const bool dark = widget->palette().color(QPalette::Window).lightness() < 128;
    const Brand brand = BrandConfig::current().brand();
    return QColor::fromRgb((dark ? AppColorScheme::dark(brand) : AppColorScheme::light(brand)).error);
}

// A symbol on a filled box: what a picture shows while it has none.
QLabel* pickerPictureMark(const QString& icon, int width, int height, bool round, QWidget* parent)
{
    auto* mark = new QLabel(parent);
    mark->setFixedSize(width, height);
    mark->setAlignment(Qt::AlignCenter);
    const int side = std::min(width, height) / 2;
    mark->setPixmap(AppIcon::icon(icon, parent->palette().color(QPalette::PlaceholderText), side).pixmap(side, side));
    mark->setStyleSheet(QStringLiteral("background: palette(midlight); border-radius: %1px;").arg(round ? height / 2 : 4));
    return mark;
}

// A thin line from side to side between two parts of the dialog.
QFrame* pickerDivider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("color: palette(mid);"));
    return line;
}

// A small turning ring that stands in a button's middle in place of its label while it works.
QWidget* pickerButtonRing(QPushButton* button)
{
    auto* inside = new QHBoxLayout(button);
    inside->setContentsMargins(0, 0, 0, 0);
    auto* ring = new TurningRing(2, 2, button);
    ring->setFixedSize(16, 16);
    ring->setAttribute(Qt::WA_TransparentForMouseEvents);
    ring->hide();
    inside->addWidget(ring, 0, Qt::AlignCenter);
    return ring;
}

// A button's label and icon, or, while it works, its ring alone (the button keeps its width).
void pickerShowWorking(QPushButton* button, QWidget* ring, bool working, const QString& text, const QIcon& icon)
{
    if (working && !ring->isVisibleTo(button))
        button->setMinimumWidth(button->sizeHint().width());
    button->setText(working ? QString() : text);
    button->setIcon(working ? QIcon() : icon);
    button->setAccessibleName(text);
    ring->setVisible(working);
}

} // namespace tarvo
