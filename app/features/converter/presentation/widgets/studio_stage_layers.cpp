/*
 * Draws the crop frame, blur boxes, captions, logo and subtitle line over a stage, and turns mouse
 * drags on all but the subtitle line into callbacks. Boxes and centres are kept as fractions of
 * the stage and become pixels only for drawing and hit tests. A press picks a grip or an item,
 * each move reports a new place, and the release ends the drag. The handlers do not store the new
 * place themselves: the owner has to hand it back through setRect or setSettings, or the next step
 * starts from the old one.
 */
#include "features/converter/presentation/widgets/studio_stage_layers.h"

#include "core/theme/app_colors.h"
#include "features/converter/domain/services/studio_recipes.h"

#include <QFontMetricsF>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextOption>

#include <algorithm>
#include <cmath>
#include <cmath>

namespace tarvo {

namespace {

constexpr double kStudioBoxHandle = 18;
constexpr double kStudioBoxMinSide = 0.05;

QColor stageLayerColor(QRgb rgb, double opacity = 1.0)
{
    QColor color = AppColors::qcolor(rgb);
    color.setAlphaF(float(opacity));
    return color;
}

// The default branch serves bottomRight and would also answer for move and none, so callers pass
// corners only.
QPointF stageCorner(const QRectF& box, StudioBoxGrip grip)
{
    switch (grip) {
    case StudioBoxGrip::topLeft: return box.topLeft();
    case StudioBoxGrip::topRight: return box.topRight();
    case StudioBoxGrip::bottomLeft: return box.bottomLeft();
    default: return box.bottomRight();
    }
}

} // namespace

StudioRelRect studioClampBox(const StudioRelRect& r)
{
    const double width = std::clamp(r.right - r.left, kStudioBoxMinSide, 1.0);
    const double height = std::clamp(r.bottom - r.top, kStudioBoxMinSide, 1.0);
    double left = std::clamp(r.left, 0.0, 1.0);
    double top = std::clamp(r.top, 0.0, 1.0);
    if (left + width > 1)
        left = 1 - width;
    if (top + height > 1)
        top = 1 - height;
    return {left, top, left + width, top + height};
}

// Both axes scale on their own: a box from 0.25 to 0.75 on a stage 640 wide starts at 160 and is
// 320 wide. Drawing and hit tests both go through here, so what is seen is what can be grabbed.
QRectF studioBoxOnStage(const StudioRelRect& r, QSizeF stage)
{
    return {r.left * stage.width(), r.top * stage.height(), (r.right - r.left) * stage.width(), (r.bottom - r.top) * stage.height()};
}

StudioBoxGrip studioBoxGripAt(const StudioRelRect& rect, QSizeF stage, QPointF point)
{
    const QRectF box = studioBoxOnStage(rect, stage);
    // A handle reaches 9 pixels from its corner, also outside the box. On a box so small that
    // handles overlap, the first corner in this order wins, and the inside can only be grabbed
    // where no handle covers it.
    for (StudioBoxGrip grip : {StudioBoxGrip::topLeft, StudioBoxGrip::topRight, StudioBoxGrip::bottomLeft, StudioBoxGrip::bottomRight}) {
        const QPointF d = point - stageCorner(box, grip);
        if (std::hypot(d.x(), d.y()) <= kStudioBoxHandle / 2)
            return grip;
    }
    return box.contains(point) ? StudioBoxGrip::move : StudioBoxGrip::none;
}

StudioRelRect studioBoxDragged(const StudioRelRect& rect, StudioBoxGrip grip, QPointF delta, QSizeF stage)
{
    // A stage without width or height gives no movement on that axis instead of a division by
    // zero.
    const double dx = stage.width() > 0 ? delta.x() / stage.width() : 0;
    const double dy = stage.height() > 0 ? delta.y() / stage.height() : 0;
    StudioRelRect r = rect;
    // A move shifts all four edges alike, so the size survives; a corner changes just its two
    // edges and leaves the opposite corner to the clamp. With no grip the box comes back as it
    // was, unclamped.
    switch (grip) {
    case StudioBoxGrip::move: r = {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}; break;
    case StudioBoxGrip::topLeft: r.left += dx; r.top += dy; break;
    case StudioBoxGrip::topRight: r.right += dx; r.top += dy; break;
    case StudioBoxGrip::bottomLeft: r.left += dx; r.bottom += dy; break;
    case StudioBoxGrip::bottomRight: r.right += dx; r.bottom += dy; break;
    case StudioBoxGrip::none: return rect;
    }
    return studioClampBox(r);
}

void StudioBoxEditor::paint(QPainter& painter, const StudioRelRect& rect, QSizeF stage, bool dimOutside) const
{
    const QRectF box = studioBoxOnStage(rect, stage);
    const QRgb brand = AppColors::brand();
    painter.setPen(Qt::NoPen);
    if (dimOutside) {
        const QColor dim(0, 0, 0, 128);
        painter.setBrush(dim);
        // Four strips surround the box: top and bottom run the full width, left and right only the
        // height of the box. They do not overlap, as the half-transparent black would show darker
        // where two met. The lower bound of 0 drops a strip when the box reaches the edge.
        painter.drawRect(QRectF(0, 0, stage.width(), std::max(0.0, box.top())));
        painter.drawRect(QRectF(0, box.bottom(), stage.width(), std::max(0.0, stage.height() - box.bottom())));
        painter.drawRect(QRectF(0, box.top(), std::max(0.0, box.left()), box.height()));
        painter.drawRect(QRectF(box.right(), box.top(), std::max(0.0, stage.width() - box.right()), box.height()));
        // The brush is still set when the frame is drawn below. Here it is cleared so that the
        // inside stays clear; in the other branch it stays and tints the inside.
        painter.setBrush(Qt::NoBrush);
    } else {
        painter.setBrush(stageLayerColor(brand, 0.15));
    }
    painter.setPen(QPen(stageLayerColor(brand), 2));
    painter.drawRect(box);
    painter.setPen(QPen(Qt::white, 1.5));
    painter.setBrush(stageLayerColor(AppColors::roles().accent));
    // The handles come last so that they lie on top of the frame line.
    for (StudioBoxGrip grip : {StudioBoxGrip::topLeft, StudioBoxGrip::topRight, StudioBoxGrip::bottomLeft, StudioBoxGrip::bottomRight})
        painter.drawEllipse(stageCorner(box, grip), kStudioBoxHandle / 2, kStudioBoxHandle / 2);
}

// A press outside the box sets the grip to none, which also ends any drag left over from before.
bool StudioBoxEditor::press(const StudioRelRect& rect, QSizeF stage, QPointF point)
{
    m_grip = studioBoxGripAt(rect, stage, point);
    m_last = point;
    return dragging();
}

std::optional<StudioRelRect> StudioBoxEditor::drag(const StudioRelRect& rect, QSizeF stage, QPointF point)
{
    if (!dragging())
        return std::nullopt;
    // The delta runs from the previous event, not from the press, and is added to the box passed
    // in. Travel against an edge is not saved up: a pointer that goes 50 pixels too far and then
    // returns 50 pulls the box 50 pixels off the edge.
    const QPointF delta = point - m_last;
    m_last = point;
    return studioBoxDragged(rect, m_grip, delta, stage);
}

StudioCropLayer::StudioCropLayer(std::function<void(StudioRelRect)> onChanged, QWidget* parent)
    : StudioStageLayer(parent), m_onChanged(std::move(onChanged))
{
    setObjectName(QStringLiteral("studio-crop-layer"));
}

void StudioCropLayer::setRect(const StudioRelRect& rect)
{
    // The owner hands each reported box back during a drag, so an unchanged one is dropped here
    // without a repaint.
    if (rect == m_rect)
        return;
    m_rect = rect;
    update();
}

void StudioCropLayer::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    m_editor.paint(painter, m_rect, size(), true);
}

void StudioCropLayer::mousePressEvent(QMouseEvent* event)
{
    // An ignored press goes on to the parent widget, so clicks beside the box are not swallowed.
    if (!m_editor.press(m_rect, size(), event->position()))
        event->ignore();
}

void StudioCropLayer::mouseMoveEvent(QMouseEvent* event)
{
    // The editor takes the step before the callback is checked, so its last point follows the
    // pointer even with no one listening. The own rectangle stays as it is until setRect.
    if (const std::optional<StudioRelRect> moved = m_editor.drag(m_rect, size(), event->position()); moved && m_onChanged)
        m_onChanged(*moved);
}

void StudioCropLayer::mouseReleaseEvent(QMouseEvent*)
{
    m_editor.release();
}

StudioBlurLayer::StudioBlurLayer(Callbacks callbacks, QWidget* parent) : StudioStageLayer(parent), m_callbacks(std::move(callbacks))
{
    setObjectName(QStringLiteral("studio-blur-layer"));
    // Without tracking, moves arrive only while a button is held, and the cursor could not change
    // on hovering.
    setMouseTracking(true);
}

void StudioBlurLayer::setSettings(const StudioSettings& settings)
{
    m_settings = settings;
    update();
}

// With tracking on, the box depends on the playing position, so painting, pressing and dragging
// each ask for it anew rather than keep a copy.
StudioRelRect StudioBlurLayer::editedBox() const
{
    return m_settings.blurTracking ? studioBlurRectAt(m_settings, positionMs()) : studioBlurPrimary(m_settings);
}

void StudioBlurLayer::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QList<StudioRelRect>& areas = m_settings.blurRegions;
    if (!m_settings.blurTracking) {
        if (areas.isEmpty())
            return;
        // The selection may lie outside the list, for example 3 with two regions; it is then held
        // to the last one, 1. This needs a list that is not empty, hence the return above.
        const int selected = std::clamp(m_settings.selBlurRegion, 0, int(areas.size()) - 1);
        painter.setPen(QPen(QColor(255, 255, 255, 153), 1));
        painter.setBrush(QColor(0, 0, 0, 46));
        for (int i = 0; i < areas.size(); ++i)
            if (i != selected)
                painter.drawRect(studioBoxOnStage(areas[i], size()));
    }
    // The editable box is painted after the others, so its frame and handles stay visible where
    // they overlap.
    m_editor.paint(painter, editedBox(), size(), false);
}

void StudioBlurLayer::mousePressEvent(QMouseEvent* event)
{
    const QPointF point = event->position();
    // The editable box is asked first, matching its place on top: where it overlaps another
    // region, the press drags it and does not change the selection.
    if (m_editor.press(editedBox(), size(), point))
        return;
    // The other fixed boxes, topmost first, are picked by a click.
    if (!m_settings.blurTracking) {
        const QList<StudioRelRect>& areas = m_settings.blurRegions;
        for (int i = int(areas.size()) - 1; i >= 0; --i)
            if (studioBoxOnStage(areas[i], size()).contains(point)) {
                if (m_callbacks.onSelectArea)
                    m_callbacks.onSelectArea(i);
                // Picking a region starts no drag, since the failed press left the editor without
                // a grip. Moving the new region takes a second press.
                return;
            }
    }
    event->ignore();
}

void StudioBlurLayer::mouseMoveEvent(QMouseEvent* event)
{
    // The cursor is worked out only between drags, so it does not flicker when the pointer outruns
    // the box.
    if (!m_editor.dragging()) {
        bool over = studioBoxGripAt(editedBox(), size(), event->position()) != StudioBoxGrip::none;
        // An empty list stands in while tracking is on, because the fixed regions are neither
        // drawn nor clickable then.
        for (const StudioRelRect& area : m_settings.blurTracking ? QList<StudioRelRect>{} : m_settings.blurRegions)
            over = over || studioBoxOnStage(area, size()).contains(event->position());
        setCursor(over ? Qt::PointingHandCursor : Qt::ArrowCursor);
        return;
    }
    const std::optional<StudioRelRect> moved = m_editor.drag(editedBox(), size(), event->position());
    if (!moved)
        return;
    // The two kinds of box have separate callbacks, chosen by the same flag that editedBox uses,
    // so a step is reported to the side its box came from.
    const auto& report = m_settings.blurTracking ? m_callbacks.onTrackedBoxChanged : m_callbacks.onAreaChanged;
    if (report)
        report(*moved);
}

void StudioBlurLayer::mouseReleaseEvent(QMouseEvent*)
{
    m_editor.release();
}

StudioCaptionLayer::StudioCaptionLayer(Callbacks callbacks, QWidget* parent) : StudioStageLayer(parent), m_callbacks(std::move(callbacks))
{
    setObjectName(QStringLiteral("studio-caption-layer"));
}

void StudioCaptionLayer::setSettings(const StudioSettings& settings)
{
    m_settings = settings;
    // The logo is read once per chosen file.
    if (settings.logoPath != m_logoRead) {
        // The path is remembered even if reading fails. The image is then null, logoRect stays
        // empty, and no new attempt is made until the path changes; a file replaced under the same
        // path is not read again either.
        m_logoRead = settings.logoPath;
        m_logo = settings.logoPath ? QImageReader(*settings.logoPath).read() : QImage();
    }
    update();
}

// Both ends count: a caption from 1000 to 2000 is live at 1000 and at 2000. An untimed one ignores
// its range.
bool StudioCaptionLayer::captionLive(const StudioCaption& caption, qint64 positionMs)
{
    return !caption.timed || (caption.startMs <= positionMs && positionMs <= caption.endMs);
}

// Scaling by the stage height keeps a caption in proportion to the picture: size 32 on a stage 320
// high gives 16. Size 10 there would give 5 and is raised to 8.
double StudioCaptionLayer::captionPixelSize(int fontSize, double stageHeight)
{
    return std::clamp(fontSize * stageHeight / 640.0, 8.0, 90.0);
}

QFont StudioCaptionLayer::captionFont(const StudioCaption& caption) const
{
    QFont font;
    if (caption.font == QLatin1String("serif"))
        font.setStyleHint(QFont::Serif);
    else if (caption.font == QLatin1String("mono"))
        font.setStyleHint(QFont::Monospace);
    else
        font.setStyleHint(QFont::SansSerif);
    font.setFamily(caption.font == QLatin1String("serif") ? QStringLiteral("serif")
                   : caption.font == QLatin1String("mono") ? QStringLiteral("monospace")
                                                           : QStringLiteral("sans-serif"));
    // The names bold and impact pick no family of their own: they fall to the sans-serif one above
    // and differ by the heavier weight.
    const bool heavy = caption.font == QLatin1String("bold") || caption.font == QLatin1String("impact");
    font.setWeight(heavy ? QFont::Black : QFont::Bold);
    font.setPixelSize(std::max(1, int(std::lround(captionPixelSize(caption.fontSize, height())))));
    return font;
}

// Each caption gets an entry, an empty one if it is not drawn, because painting and pressing use
// the index in this list as the caption's index. The selected caption counts as drawn outside its
// time too, so it can still be dragged.
QList<QRectF> StudioCaptionLayer::captionRects() const
{
    QList<QRectF> rects;
    for (int i = 0; i < m_settings.captions.size(); ++i) {
        const StudioCaption& c = m_settings.captions[i];
        const bool drawn = m_settings.overlayMode == StudioOverlayMode::text && !c.text.isEmpty()
                           && (captionLive(c, positionMs()) || i == m_settings.selCaption);
        if (!drawn) {
            rects << QRectF();
            continue;
        }
        const QFont font = captionFont(c);
        const QFontMetricsF metrics(font);
        // One line at line height 1.1 of the caption's size.
        const QSizeF text(std::max(metrics.horizontalAdvance(c.text), 4.0), font.pixelSize() * 1.1);
        const QPointF centre(c.x * width(), c.y * height());
        // The padding is 6 at each side and 2 above and below: text 100 wide at pixel size 20
        // measures 100 by 22 and gets a box of 112 by 26 round its centre.
        rects << QRectF(centre - QPointF(text.width() / 2 + 6, text.height() / 2 + 2), text + QSizeF(12, 4));
    }
    return rects;
}

QRectF StudioCaptionLayer::logoRect() const
{
    if (m_settings.overlayMode != StudioOverlayMode::logo || !m_settings.logoPath || m_logo.isNull())
        return {};
    const double w = m_settings.logoScale * width();
    // The height follows from the image's own ratio: a 400 by 100 logo at scale 0.2 on a stage
    // 1000 wide is drawn 200 by 50.
    const double h = w * m_logo.height() / std::max(1, m_logo.width());
    const QPointF centre(m_settings.logoX * width(), m_settings.logoY * height());
    return {centre - QPointF(w / 2, h / 2), QSizeF(w, h)};
}

void StudioCaptionLayer::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRgb accent = AppColors::roles().accent;
    // The logo has a rectangle only in logo mode and captions only in text mode, so nothing is
    // left to draw after it.
    if (const QRectF logo = logoRect(); !logo.isEmpty()) {
        painter.drawImage(logo, m_logo);
        painter.setPen(QPen(stageLayerColor(accent, 0.8), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(logo);
        return;
    }
    const QList<QRectF> rects = captionRects();
    for (int i = 0; i < rects.size(); ++i) {
        if (rects[i].isEmpty())
            continue;
        const StudioCaption& c = m_settings.captions[i];
        const bool selected = i == m_settings.selCaption;
        // Opacity stays on the painter, so it is set for every caption; otherwise one faint
        // caption would fade those after it. It also covers the bar and the selection frame.
        painter.setOpacity(selected && !captionLive(c, positionMs()) ? 0.35 : 1.0);
        if (c.bgBar) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0, 0, 0, 128));
            painter.drawRect(rects[i]);
        }
        painter.setFont(captionFont(c));
        const QRectF textBox = rects[i];
        // The letters are drawn as typed, never as markup.
        if (c.outline) {
            painter.setPen(QColor(0, 0, 0, 70));
            // Eight faint copies spread the outline and two solid black ones tighten it. All come
            // before the coloured text, which would otherwise be covered.
            for (const QPointF spread : {QPointF(-2, 0), QPointF(2, 0), QPointF(0, -2), QPointF(0, 2), QPointF(-1.5, -1.5), QPointF(1.5, 1.5),
                                         QPointF(-1.5, 1.5), QPointF(1.5, -1.5)})
                painter.drawText(textBox.translated(spread), Qt::AlignCenter | Qt::TextSingleLine, c.text);
            painter.setPen(Qt::black);
            painter.drawText(textBox.translated(1, 1), Qt::AlignCenter | Qt::TextSingleLine, c.text);
            painter.drawText(textBox.translated(-1, -1), Qt::AlignCenter | Qt::TextSingleLine, c.text);
        }
        // The alpha bits are forced to full, whatever the colour lookup puts there.
        painter.setPen(AppColors::qcolor(0xFF000000u | studioNamedColor(c.color)));
        painter.drawText(textBox, Qt::AlignCenter | Qt::TextSingleLine, c.text);
        if (selected) {
            painter.setPen(QPen(stageLayerColor(accent, 0.9), 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(textBox);
        }
    }
    painter.setOpacity(1.0);
}

void StudioCaptionLayer::mousePressEvent(QMouseEvent* event)
{
    m_last = event->position();
    m_drag = Drag::none;
    // The rectangle is empty outside logo mode, and an empty one contains no point, so the mode
    // needs no check of its own.
    if (logoRect().contains(m_last)) {
        m_drag = Drag::logo;
        return;
    }
    const QList<QRectF> rects = captionRects();
    // Later captions lie on top and take the press first.
    for (int i = int(rects.size()) - 1; i >= 0; --i) {
        if (rects[i].isEmpty() || !rects[i].contains(m_last))
            continue;
        // If the callback passes the new settings back at once, the next check sees this caption
        // as selected and the same press begins the drag. If the owner answers later, the press
        // only selects.
        if (i != m_settings.selCaption && m_callbacks.onSelectCaption)
            m_callbacks.onSelectCaption(i);
        // Only the selected caption moves: the selection above reached the layer already.
        if (i == m_settings.selCaption)
            m_drag = Drag::caption;
        return;
    }
    event->ignore();
}

void StudioCaptionLayer::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF delta = event->position() - m_last;
    m_last = event->position();
    // Pixel steps become fractions of the layer, at least 1 pixel being assumed so that an empty
    // layer divides by no zero. A step of 32 on a width of 640 adds 0.05. The sums are reported
    // unclamped.
    const double w = std::max(1, width());
    const double h = std::max(1, height());
    if (m_drag == Drag::logo && m_callbacks.onLogoMoved)
        m_callbacks.onLogoMoved(m_settings.logoX + delta.x() / w, m_settings.logoY + delta.y() / h);
    const int sel = m_settings.selCaption;
    // The index is checked at each step because new settings can arrive during a drag with fewer
    // captions or another selection.
    if (m_drag == Drag::caption && sel >= 0 && sel < m_settings.captions.size() && m_callbacks.onCaptionMoved)
        m_callbacks.onCaptionMoved(m_settings.captions[sel].x + delta.x() / w, m_settings.captions[sel].y + delta.y() / h);
}

void StudioCaptionLayer::mouseReleaseEvent(QMouseEvent*)
{
    m_drag = Drag::none;
}

StudioSubtitleLineLayer::StudioSubtitleLineLayer(QWidget* parent) : StudioStageLayer(parent)
{
    setObjectName(QStringLiteral("studio-subtitle-line-layer"));
    // The stage under it keeps its clicks.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void StudioSubtitleLineLayer::setLines(std::optional<QList<SubtitleLine>> lines)
{
    // No track and a track without lines compare as different, though neither shows anything.
    if (lines == m_lines)
        return;
    m_lines = std::move(lines);
    update();
}

// A picture 300 high gives 20; one of 150 would give 10 and is raised to 11, one of 600 would give
// 40 and is lowered to 30.
double StudioSubtitleLineLayer::fontPixelSize(double pictureHeight)
{
    return std::clamp(pictureHeight / 15.0, 11.0, 30.0);
}

int StudioSubtitleLineLayer::lineAt(const QList<SubtitleLine>& lines, qint64 t)
{
    // The list need not be sorted. Where one line ends at 1000 and the next starts there, the
    // earlier entry is shown at 1000.
    for (int i = 0; i < lines.size(); ++i)
        if (!lines[i].text.trimmed().isEmpty() && lines[i].startMs <= t && t <= lines[i].endMs)
            return i;
    return -1;
}

QString StudioSubtitleLineLayer::shownText() const
{
    if (!m_lines)
        return {};
    const int at = lineAt(*m_lines, positionMs());
    // Trimming only decides whether a line counts; the text is returned with its spaces and line
    // breaks, which shownBox measures.
    return at < 0 ? QString() : (*m_lines)[at].text;
}

QFont StudioSubtitleLineLayer::lineFont() const
{
    QFont f = font();
    f.setPixelSize(std::max(1, int(std::lround(fontPixelSize(height())))));
    f.setWeight(QFont::DemiBold);
    return f;
}

QRectF StudioSubtitleLineLayer::shownBox() const
{
    const QString text = shownText();
    if (text.isEmpty())
        return {};
    const QFont f = lineFont();
    const double px = f.pixelSize();
    const QFontMetricsF metrics(f);
    const QStringList rows = text.split(QLatin1Char('\n'));
    double textWidth = 0;
    for (const QString& row : rows)
        textWidth = std::max(textWidth, metrics.horizontalAdvance(row));
    // Ten from each side at most, eight around the letters across and three above and below.
    const double boxWidth = std::min(textWidth + 16, std::max(0.0, double(width()) - 20));
    // The height must match the row pitch used in paintEvent: two rows at size 20 need 2 × 23 + 6
    // = 52.
    const double boxHeight = rows.size() * px * 1.15 + 6;
    // At 0.92 on the scale from the top (-1) to the bottom (1).
    const double top = (height() - boxHeight) * (1 + 0.92) / 2;
    // On a layer 300 high that box starts at (300 − 52) × 0.96 = 238.08 and ends about 10 above
    // the bottom edge.
    return {(width() - boxWidth) / 2, top, boxWidth, boxHeight};
}

void StudioSubtitleLineLayer::paintEvent(QPaintEvent*)
{
    const QString text = shownText();
    if (text.isEmpty())
        return;
    const QRectF box = shownBox();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 128));
    painter.drawRect(box);
    painter.setFont(lineFont());
    // The text's own direction decides, whatever the program's: an Arabic line reads from the
    // right in an English program and an English line from the left in an Arabic one.
    QTextOption option(Qt::AlignCenter);
    // The direction is taken from the whole text, so the rows of one line share it.
    option.setTextDirection(text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    // Wrapping would add rows that the box height, counted from the typed line breaks, has no room
    // for.
    option.setWrapMode(QTextOption::NoWrap);
    // Takes the padding of shownBox off again, leaving exactly one pitch of height per row.
    const QRectF inner = box.adjusted(8, 3, -8, -3);
    // The rows stand 1.15 times the size apart, each in the middle of its own step, as the box
    // is measured; the font's own spacing is wider and would run the last row out of the box.
    const double pitch = lineFont().pixelSize() * 1.15;
    const QStringList rows = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QRectF row(inner.left(), inner.top() + double(i) * pitch, inner.width(), pitch);
        // A black shadow blurred over two pixels round the letters: rings of faint copies, the
        // nearer ring darker, as a blur of radius 2 falls off.
        for (const auto& [reach, alpha] : {std::pair{1.0, 70}, std::pair{2.0, 30}}) {
            painter.setPen(QColor(0, 0, 0, alpha));
            // Eight copies stand 45 degrees apart; at reach 2 the second one is shifted by about
            // 1.41 both ways.
            for (int step = 0; step < 8; ++step) {
                const double angle = step * M_PI / 4;
                painter.drawText(row.translated(reach * std::cos(angle), reach * std::sin(angle)), rows[i], option);
            }
        }
        // White goes on after both rings, so the shadow stays behind the letters of its row.
        painter.setPen(Qt::white);
        painter.drawText(row, rows[i], option);
    }
}

} // namespace tarvo
