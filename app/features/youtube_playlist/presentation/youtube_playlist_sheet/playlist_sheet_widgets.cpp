/*
 * Builds and dresses the small widgets that the faces of the playlist sheet share, and keeps their
 * translated texts up to date. The functions hold no state of their own: what has to be found
 * again later is left on the widget as a named child, which ypsShowIconBusy and ypsSetOptionTexts
 * then look up. Fixed texts go through a KeptTexts, which runs each setter once when it is handed
 * over and again on applyAll. Parents own the widgets made here in the usual Qt way. An option
 * button is dressed first and given its texts afterwards.
 */
#include "features/youtube_playlist/presentation/youtube_playlist_sheet/playlist_sheet_widgets.h"

#include "core/l10n/l10n.h"
#include "core/theme/app_theme.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/shimmer.h"
#include "features/youtube_playlist/presentation/playlist_icon_button.h"
#include "features/youtube_playlist/presentation/youtube_playlist_sheet/playlist_video_skeleton.h"

#include <QAccessible>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace tarvo {

// Scales the picture until it covers the box, then centres it so that the overhang falls outside
// evenly. A 480x360 picture for a 124x70 box becomes 124x93 and is drawn at y = (70 - 93) / 2 =
// -11. A null image draws nothing and leaves the box transparent.
QPixmap playlistRoundedPicture(const QImage& image, QSize size)
{
    const QPixmap scaled = QPixmap::fromImage(image.scaled(size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
    QPixmap cut(size);
    cut.fill(Qt::transparent);
    QPainter painter(&cut);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), 4, 4);
    painter.setClipPath(rounded);
    painter.drawPixmap((size.width() - scaled.width()) / 2, (size.height() - scaled.height()) / 2, scaled);
    // Painting ends before the pixmap is handed back, so no painter is still active on what the
    // caller receives.
    painter.end();
    return cut;
}

// The setter runs before it is moved into the list; after the move it would be empty. Nothing is
// taken out of the list again, so the widgets a setter captures must live for as long as applyAll
// can still be called.
void KeptTexts::keep(std::function<void()> apply)
{
    apply();
    m_applies.push_back(std::move(apply));
}

void KeptTexts::applyAll() const
{
    for (const std::function<void()>& apply : m_applies)
        apply();
}

// The key becomes the object name, not the text: the label stays empty until the caller fills it.
QLabel* ypsLabel(const QString& key, QWidget* parent, bool bold)
{
    auto* label = new QLabel(parent);
    label->setObjectName(key);
    // Titles, channels and errors come from the page: never read as markup.
    label->setTextFormat(Qt::PlainText);
    if (bold) {
        QFont font = label->font();
        font.setBold(true);
        label->setFont(font);
    }
    return label;
}

QFrame* ypsRule(QWidget* parent)
{
    auto* rule = new QFrame(parent);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Plain);
    rule->setObjectName(QStringLiteral("playlist-divider"));
    return rule;
}

// Copies the placeholder colour into the text role at the time of the call. The colour is then
// fixed on this label, so a later change of palette needs another call. ypsSetErrorInk writes the
// same role, so whichever of the two ran last decides the ink.
void ypsSetMuted(QLabel* label)
{
    QPalette muted = label->palette();
    muted.setColor(QPalette::WindowText, label->palette().color(QPalette::PlaceholderText));
    label->setPalette(muted);
}

void ypsSetErrorInk(QLabel* label)
{
    QPalette error = label->palette();
    error.setColor(QPalette::WindowText, QColor::fromRgb(AppTheme::installed().scheme.error));
    label->setPalette(error);
}

namespace {

// The ink of a button's icon: the one it was given (a filled button's differs from its palette's).
QColor ypsIconInk(const QPushButton* button)
{
    const QVariant ink = button->property("iconInk");
    return ink.isValid() ? ink.value<QColor>() : button->palette().color(QPalette::ButtonText);
}

} // namespace

// The animation child is itself the busy flag: found by name, it means the ring is turning.
// Repeating a call with the same `busy` therefore changes nothing. In particular, a call with busy
// false on an idle button does not set the icon, even if another icon name is passed.
void ypsShowIconBusy(QPushButton* button, bool busy, const QString& iconName)
{
    auto* turning = button->findChild<QVariantAnimation*>(QStringLiteral("playlist-icon-busy"));
    if (!busy) {
        if (turning) {
            // Deleted at once rather than later, so that no further tick can paint over the icon
            // restored below and the next call no longer finds the child.
            delete turning;
            button->setIcon(AppIcon::icon(iconName, ypsIconInk(button), 18));
        }
        return;
    }
    if (turning)
        return;
    turning = new QVariantAnimation(button);
    turning->setObjectName(QStringLiteral("playlist-icon-busy"));
    turning->setStartValue(0);
    turning->setEndValue(360);
    turning->setDuration(1000);
    // Loops without end, one turn a second, until the delete above; being a child of the button,
    // it also goes when the button does.
    turning->setLoopCount(-1);
    QObject::connect(turning, &QVariantAnimation::valueChanged, button, [button](const QVariant& angle) {
        // 36 device pixels at a ratio of 2 make an 18x18 ring, the size of the icon it stands in
        // for, so the label does not shift.
        QPixmap ring(36, 36);
        ring.setDevicePixelRatio(2.0);
        ring.fill(Qt::transparent);
        QPainter painter(&ring);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(ypsIconInk(button), 2, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arcs in sixteenths of a degree and anticlockwise, so the minus sign turns the
        // ring clockwise. At angle 90 the arc starts at -1440 and spans 4320, which is 270
        // degrees, leaving a quarter open.
        painter.drawArc(QRectF(2, 2, 14, 14), -angle.toInt() * 16, 270 * 16);
        painter.end();
        button->setIcon(QIcon(ring));
    });
    turning->start();
}

// The text is looked up once per call, so a control that must follow a switch of language has this
// call placed in KeptTexts::keep, as ypsTitleBar does.
void ypsTip(QWidget* widget, const QString& key)
{
    widget->setToolTip(l10n(key));
    widget->setAccessibleName(widget->toolTip());
}

// To be called once per button, since it installs the button's layout and a widget can have just
// one. The labels start empty; ypsSetOptionTexts fills them by the object names given here.
void ypsDressOptionButton(QPushButton* button, const QString& iconName, bool twoLines, QWidget* trailing)
{
    const AppThemeData theme = AppTheme::installed();
    const QColor hover = QColor::fromRgb(theme.scheme.onSurface);
    button->setStyleSheet(QStringLiteral("QPushButton { min-height: %1px; border: 1px solid %2; border-radius: 8px; "
                                         "background: transparent; padding: 0; } "
                                         "QPushButton:hover { background: rgba(%3, %4, %5, 20); }")
                              .arg(twoLines ? 56 : 44)
                              .arg(QColor::fromRgb(theme.scheme.outlineVariant).name())
                              .arg(hover.red())
                              .arg(hover.green())
                              .arg(hover.blue()));
    // The ink is read once and baked into the pixmaps below, so the mark and the arrow do not
    // follow a later change of palette.
    const QColor ink = button->palette().color(QPalette::ButtonText);
    auto* row = new QHBoxLayout(button);
    row->setContentsMargins(12, 4, trailing ? 4 : 8, 4);
    row->setSpacing(10);
    auto* mark = new QLabel(button);
    mark->setPixmap(AppIcon::icon(iconName, ink, 20).pixmap(20, 20));
    row->addWidget(mark);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    if (twoLines) {
        auto* title = new ElidedLabel(QString(), 1, button);
        title->setObjectName(QStringLiteral("playlist-option-title"));
        ypsSetMuted(title);
        texts->addWidget(title);
    }
    auto* value = new ElidedLabel(QString(), 1, button);
    value->setObjectName(QStringLiteral("playlist-option-value"));
    if (twoLines) {
        QFont bold = value->font();
        bold.setBold(true);
        value->setFont(bold);
    }
    texts->addWidget(value);
    row->addLayout(texts, 1);
    // A trailing widget takes the arrow's place and becomes the button's child. The loop at the
    // end makes the direct label children let the mouse through, so a trailing button still
    // receives its own clicks.
    if (trailing) {
        trailing->setParent(button);
        row->addWidget(trailing);
    } else {
        auto* arrow = new QLabel(button);
        arrow->setObjectName(QStringLiteral("playlist-option-arrow"));
        arrow->setPixmap(AppIcon::icon(QStringLiteral("arrow_drop_down_rounded"), ink, 20).pixmap(20, 20));
        row->addWidget(arrow);
    }
    // A press anywhere on the face is the button's.
    for (QLabel* label : button->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
}

// A one-line button has no title label, so the first lookup finds nothing and the title reaches
// just the accessible name. With title "A" and value "B" the name is "A B" and the tooltip is
// cleared; with an empty title both are "B".
void ypsSetOptionTexts(QPushButton* button, const QString& title, const QString& value)
{
    if (auto* shownTitle = button->findChild<ElidedLabel*>(QStringLiteral("playlist-option-title")))
        shownTitle->setFullText(title);
    if (auto* shownValue = button->findChild<ElidedLabel*>(QStringLiteral("playlist-option-value")))
        shownValue->setFullText(value);
    button->setAccessibleName(title.isEmpty() ? value : title + QLatin1Char(' ') + value);
    button->setToolTip(title.isEmpty() ? value : QString());
}

// Outlined playlist rows under one shimmer. The shimmer draws its rows without showing them, so
// it asks for their height itself: a layout would give it none.
SkeletonList* ypsSkeletonRows(int count, QWidget* parent)
{
    auto* rows = new SkeletonList(count, [](int) { return new PlaylistVideoSkeleton; }, QMargins(12, 0, 12, 0), 0, parent);
    rows->setMinimumHeight(rows->child()->sizeHint().height());
    rows->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return rows;
}

// Tells assistive technology that a live region (a loading or failed face) has come up.
void ypsAnnounce(QWidget* region)
{
    // The event can live on the stack because updateAccessibility does not take ownership of it.
    QAccessibleEvent shown(region, QAccessible::Alert);
    QAccessible::updateAccessibility(&shown);
}

// Starts a task the sheet does not wait for; a failure is logged.
void ypsRun(QObject* owner, QCoro::Task<> task)
{
    // A QCoro task can be moved but not copied. The owner is the context of the empty
    // continuation, which is dropped if the owner is destroyed first.
    QCoro::connect(std::move(task), owner, [] {});
}


// The kept setters hold plain pointers to the title and the close button, so the bar must outlive
// the last applyAll of `texts`. The header is the context of the click connection, which ends
// `close` along with it.
QWidget* ypsTitleBar(QWidget* parent, KeptTexts& texts, std::function<void()> close)
{
    auto* header = new QWidget(parent);
    header->setObjectName(QStringLiteral("playlist-dialog-header"));
    header->setFixedHeight(54);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(20, 0, 12, 0);
    QLabel* title = ypsLabel(QStringLiteral("playlist-dialog-title"), header, true);
    texts.keep([title] { title->setText(l10n(QStringLiteral("playlistExecution.analysisTitle"))); });
    row->addWidget(title);
    row->addStretch(1);
    QToolButton* closeButton =
        playlistIconButton(QStringLiteral("playlist-close"), QStringLiteral("close_rounded"), l10n(QStringLiteral("common.close")), header);
    texts.keep([closeButton] { ypsTip(closeButton, QStringLiteral("common.close")); });
    QObject::connect(closeButton, &QToolButton::clicked, header, std::move(close));
    row->addWidget(closeButton);
    return header;
}

} // namespace tarvo
