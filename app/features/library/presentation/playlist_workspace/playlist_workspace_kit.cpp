/*
 * Turns playlist values into localised text and builds the centred message shown in place of a
 * list. The text functions look up their words through wx(). The message view and its icon setter
 * work as a pair: the first names the icon label, the second finds it by that name.
 */
#include "features/library/presentation/playlist_workspace/playlist_workspace_kit.h"

#include "core/l10n/l10n.h"
#include "core/utils/video_platform.h"
#include "core/theme/app_theme.h"
#include "core/widgets/app_icon.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tarvo::playlist_workspace {

// Prefixes the key, so "today" is looked up as "playlistWorkspace.today".
QString wx(const QString& key, const TrNamedArgs& named)
{
    return l10n(QStringLiteral("playlistWorkspace.") + key, named);
}

QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // Without this, Qt would guess the format and could render a title containing tags as rich
    // text.
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Hands the label and button back through the references, both still without text, and leaves the
// icon empty until setPlaylistMessageIcon() runs. The stretches at both ends keep the content
// vertically centred.
QWidget* playlistMessageView(QWidget* parent, QLabel*& text, QPushButton*& button)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->addStretch();
    auto* icon = new QLabel(box);
    icon->setObjectName(QStringLiteral("playlist_message_icon"));
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon);
    text = plainLabel(QString(), box);
    text->setAlignment(Qt::AlignCenter);
    column->addWidget(text);
    button = new QPushButton(box);
    button->setProperty("variant", QStringLiteral("filled"));
    column->addWidget(button, 0, Qt::AlignHCenter);
    column->addStretch();
    return box;
}

void setPlaylistMessageIcon(QLabel* text, bool failure)
{
    // The text must be the label from playlistMessageView(), still in its box, because the icon is
    // searched for under the label's parent.
    auto* icon = text->parentWidget()->findChild<QLabel*>(QStringLiteral("playlist_message_icon"));
    const QColor muted = QColor::fromRgba(AppTheme::installed().roles.textMuted);
    icon->setPixmap(AppIcon::icon(failure ? QStringLiteral("error_outline") : QStringLiteral("playlist_add"), muted, 42)
                        .pixmap(42, 42));
    icon->setProperty("failure", failure);
}

} // namespace tarvo::playlist_workspace

namespace tarvo {

using playlist_workspace::wx;

// Hours appear only when they are not zero: 3725 seconds give h 1, m 62 % 60 = 2 and s 5, so
// "1:02:05".
QString playlistDurationText(qint64 seconds)
{
    const qint64 h = seconds / 3600;
    const qint64 m = (seconds / 60) % 60;
    const qint64 s = seconds % 60;
    const QString ms = QStringLiteral("%1:%2").arg(m, 2, 10, QLatin1Char('0')).arg(s, 2, 10, QLatin1Char('0'));
    return h == 0 ? ms : QString::number(h) + QLatin1Char(':') + ms;
}

QString playlistUpdatedText(const QDateTime& updatedAt, const QDateTime& now)
{
    const QDateTime local = updatedAt.toLocalTime();
    // Elapsed seconds decide, not the calendar date: the division gives 0 for 86399 and 1 for
    // 86400.
    if (local.secsTo(now) / 86400 == 0)
        return wx(QStringLiteral("today"),
                  {{QStringLiteral("time"), QStringLiteral("%1:%2")
                                                .arg(local.time().hour())
                                                .arg(local.time().minute(), 2, 10, QLatin1Char('0'))}});
    return local.date().toString(QStringLiteral("yyyy-MM-dd"));
}

QString playlistMetadataText(const PlaylistOverviewItem& item)
{
    QString text = wx(QStringLiteral("metadata"), {{QStringLiteral("count"), QString::number(item.itemCount)},
                                                   {QStringLiteral("duration"), playlistDurationText(item.totalDurationSeconds)}});
    if (item.unavailableCount != 0)
        text += QStringLiteral("  ·  ") +
                wx(QStringLiteral("unavailable"), {{QStringLiteral("count"), QString::number(item.unavailableCount)}});
    return text;
}

QString playlistPlatformText(const std::optional<QString>& platform)
{
    const QString stored = platform.value_or(QString()).trimmed();
    if (stored.isEmpty())
        return wx(QStringLiteral("unknownPlatform"));
    // The records hold a platform by its stored name; that name is not a word for the screen.
    const VideoPlatform known = videoPlatformFromDbString(stored);
    // An unrecognised text can also come out as unknown, so comparing the stored name tells a real
    // "unknown" from foreign text, which is shown trimmed but otherwise unchanged.
    if (known != VideoPlatform::unknown || stored == videoPlatformName(VideoPlatform::unknown))
        return l10n(videoPlatformDisplayNameKey(known));
    return stored;
}

} // namespace tarvo

