/*
 * Small helpers for the looks the studio's widgets share: clearing a scroll area's fill, making a
 * divider, choosing an icon name from a file's ending and drawing an icon to a pixmap. They keep
 * nothing between calls but one constant list of endings.
 */
#include "features/converter/presentation/studio_screen/studio_looks.h"

#include "core/theme/app_colors.h"
#include "core/widgets/app_icon.h"

#include <QFileInfo>
#include <QFrame>
#include <QScrollArea>
#include <QStringList>

namespace tarvo {

void studioSeeThrough(QScrollArea* area)
{
    area->viewport()->setAutoFillBackground(false);
    // Call this after setWidget(), which turns the content's fill back on.
    if (QWidget* content = area->widget())
        content->setAutoFillBackground(false);
}

QFrame* studioDivider(bool vertical, QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(vertical ? QFrame::VLine : QFrame::HLine);
    // QWIDGETSIZE_MAX leaves that side without a bound, so the layout stretches the line along it.
    line->setFixedSize(vertical ? QSize(1, QWIDGETSIZE_MAX) : QSize(QWIDGETSIZE_MAX, 1));
    line->setStyleSheet(QStringLiteral("background: palette(mid);"));
    return line;
}

QString studioKindIconName(const QString& path)
{
    static const QStringList sounds{QStringLiteral("mp3"), QStringLiteral("aac"), QStringLiteral("flac"), QStringLiteral("wav"),
                                    QStringLiteral("ogg"), QStringLiteral("opus"), QStringLiteral("m4a"), QStringLiteral("wma"),
                                    QStringLiteral("aiff")};
    // Only the part after the last dot counts, in any case: "Song.FLAC" gives "flac". A name
    // without a dot falls through to the film.
    const QString ending = QFileInfo(path).suffix().toLower();
    if (sounds.contains(ending))
        return QStringLiteral("music_note");
    if (ending == QLatin1String("gif") || ending == QLatin1String("webp"))
        return QStringLiteral("image");
    return QStringLiteral("movie");
}

QPixmap studioZonePixmap(const QString& name, QRgb colour, int side)
{
    return AppIcon::icon(name, AppColors::qcolor(colour), side).pixmap(side, side);
}

} // namespace tarvo
