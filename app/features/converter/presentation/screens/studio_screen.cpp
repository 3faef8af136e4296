/*
 * Builds the converter studio's screen: a sidebar of tools beside a process page of numbered steps
 * and a library page, all filled from the state of one StudioWorkspace. What the user does goes to
 * the workspace as a call or a coroutine; its change signals come back to setValues, which pushes
 * the state into the widgets and remakes only the parts whose remembered key or look string
 * changed. Job changes take a shorter way through refreshJobs to the output section. The workspace
 * must exist before the views are built, because they read its state, and it is started last, once
 * the signals are connected and the widgets have been filled. The screen is also the workspace's
 * host: its picking coroutines show a dialog and finish with the answer.
 */
#include "features/converter/presentation/screens/studio_screen.h"

#include "core/l10n/bidi_text.h"
#include "core/l10n/l10n.h"
#include "core/widgets/button_text.h"
#include "features/converter/presentation/providers/studio_output_dir_notifier.h"

#include "core/desktop/clipboard_service.h"
#include "core/l10n/localization.h"
#include "core/config/brand_look.h"
#include "features/player/presentation/providers/player_screens.h"
#include "core/utils/file_utils.h"
#include "core/widgets/app_snack_bar.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/every_language_width.h"
#include "features/converter/domain/services/conversion_playback_adapter.h"
#include "features/converter/domain/services/studio_formatting.h"
#include "features/converter/domain/services/studio_recipes.h"
#include "features/converter/presentation/kit/studio_panel_kit.h"
#include "features/converter/presentation/kit/studio_tool_panel.h"
#include "features/converter/presentation/providers/conversion_queue_notifier.h"
#include "features/converter/presentation/providers/studio_presets_notifier.h"
#include "features/converter/presentation/screens/studio_library_view.h"
#include "features/converter/presentation/screens/studio_output_section.h"
#include "features/converter/presentation/screens/studio_tool_preview.h"
#include "features/converter/presentation/widgets/studio_panel_card.h"
#include "features/converter/presentation/widgets/studio_tool_panels.h"
#include "core/theme/app_colors.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/brand_switch.h"
#include "core/widgets/turning_ring.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCoroSignal>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QToolButton>
#include <QToolTip>
#include <QPainter>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QAbstractTextDocumentLayout>
#include <QPointer>
#include <QPropertyAnimation>
#include <QVariantAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QStackedWidget>
#include <QStyleHints>
#include <QStyledItemDelegate>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace tarvo {

namespace {

QString studioText(const QString& key, const TrNamedArgs& named = {})
{
    return StudioPanelKit::studioText(key, named);
}

// The sidebar's width where every tool name fits it.
constexpr int kSidebarWidth = 240;
// From this width the sidebar stands beside the workspace; narrower, it is a band this high above it.
constexpr int kStudioSideBySideWidth = 860;
constexpr int kStudioBandHeight = 236;

// A scroll area that shows the studio's ground through it: it fills its view and its content by
// default.
void studioSeeThrough(QScrollArea* area)
{
    // setWidget turns the content's background fill on, so this has to run after it. Called
    // earlier, widget() is null, only the viewport is cleared and the content would cover the
    // ground again.
    area->viewport()->setAutoFillBackground(false);
    if (QWidget* content = area->widget())
        content->setAutoFillBackground(false);
}

// A row of chips wider than its room: no bars, and the wheel moves it sideways.
class SidewaysChipRow : public QScrollArea {
public:
    explicit SidewaysChipRow(QWidget* parent) : QScrollArea(parent)
    {
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The fixed vertical policy makes the height exactly that of sizeHint, so whoever changes
        // the chips has to call updateGeometry, as showPresetBar does at its end.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    // As high as its chips; as narrow as the bar needs it, the chips it cannot hold scrolled to.
    QSize sizeHint() const override
    {
        const QSize row = widget() ? widget()->sizeHint() : QSize();
        return {row.width(), row.height()};
    }
    // A minimum width of zero lets the surrounding layout shrink the row below the width of its
    // chips; the height stays in the minimum, so that the chips are not cut from below.
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    void wheelEvent(QWheelEvent* event) override
    {
        const QPoint delta = event->angleDelta();
        // The axis with the larger movement decides, so a plain vertical wheel and a sideways
        // swipe both move the row. On a tie the vertical value is taken.
        const int step = std::abs(delta.x()) > std::abs(delta.y()) ? delta.x() : delta.y();
        QScrollBar* bar = horizontalScrollBar();
        // With nothing to scroll the event is ignored, so it travels on to the page's own scroll
        // area and the page still moves while the pointer is over the chips.
        if (step == 0 || bar->maximum() == 0) {
            event->ignore();
            return;
        }
        // A usual wheel notch is 120, so with a single step of 20 the row moves 120 * 20 / 40 = 60
        // pixels. The minus sign makes a turn away from the user go back towards lower values, and
        // setValue keeps the result inside the bar's range.
        bar->setValue(bar->value() - step * bar->singleStep() / 40);
        event->accept();
    }
};

QLabel* studioPlainLabel(const QString& text, QWidget* parent)
{
    return StudioPanelKit::plainLabel(text, parent);
}

// One pixel thick across its direction and free along it, so the layout gives the line its length.
// placeSidebar relies on the same pair of sizes when it turns the sidebar's divider.
QFrame* studioDivider(bool vertical, QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(vertical ? QFrame::VLine : QFrame::HLine);
    line->setFixedSize(vertical ? QSize(1, QWIDGETSIZE_MAX) : QSize(QWIDGETSIZE_MAX, 1));
    line->setStyleSheet(QStringLiteral("background: palette(mid);"));
    return line;
}

// A tool of the sidebar: its icon, on a tile of the tool's colour in most brands, and its name,
// bold when it is the active one; its description shows once the pointer rests on it.
class StudioToolRow : public QPushButton {
public:
    static constexpr int kTooltipRestMs = 450;

    StudioToolRow(StudioToolId tool, QWidget* parent) : QPushButton(parent), m_tool(studioTool(tool))
    {
        setCheckable(true);
        setFlat(true);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        setObjectName(QStringLiteral("studio-tool-row"));
        // The name is painted by hand in paintEvent but still set as the button's text: sizeHint
        // and paintEvent measure it, and buildSidebar passes it on to work out the sidebar's
        // width.
        setText(l10n(QStringLiteral("converter.") + m_tool.nameKey()));
        setToolTip(l10n(QStringLiteral("converter.") + m_tool.descKey()));
        m_rest.setSingleShot(true);
        m_rest.setInterval(kTooltipRestMs);
        connect(&m_rest, &QTimer::timeout, this, [this] {
            // The pointer is checked again when the timer fires, because the row may no longer be
            // under it by then. The text is read from toolTip(), so the property stays its single
            // source.
            if (underMouse())
                QToolTip::showText(QCursor::pos(), toolTip(), this);
        });
    }
    // Measured in bold even while the row is plain, since the active row is drawn bold: the
    // sidebar is sized from this, and choosing a tool must not cut its name. A bold name 100
    // pixels wide asks for 8 + 28 + 10 + 100 + 8 = 154.
    QSize sizeHint() const override
    {
        QFont face = font();
        face.setBold(true);
        return {kPad + kTile + kGap + QFontMetrics(face).horizontalAdvance(text()) + kPad, 40};
    }
    // Leaves the name out, so the row can become narrower than its text; paintEvent then shortens
    // the name with an ellipsis.
    QSize minimumSizeHint() const override { return {kPad + kTile + kGap + kPad, 40}; }

protected:
    bool event(QEvent* event) override
    {
        // Only the tooltip event is swallowed. Enter and Leave start and stop the rest timer and
        // then still go to the base class, which keeps the button's own hover handling working.
        switch (event->type()) {
        // The description waits for its own rest time, not the style's.
        case QEvent::ToolTip:
            return true;
        case QEvent::Enter:
            m_rest.start();
            update();
            break;
        case QEvent::Leave:
            // Stopping the timer cancels a description that has not appeared yet; hideText takes
            // away one that has.
            m_rest.stop();
            QToolTip::hideText();
            update();
            break;
        default:
            break;
        }
        return QPushButton::event(event);
    }
    // Paints the whole row without the base class, from back to front: the ground of the chosen or
    // hovered row, the icon's tile, the icon, then the name. Text direction is worked out by hand
    // for each part, because the painter does not mirror coordinates.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppSemanticColors roles = AppColors::roles();
        const bool tiles = currentBrandLook().screens.studioToolTiles;
        // The tool's accent is forced to full opacity by setting its alpha byte; the washes below
        // derive their own opacity from it. Brands without tiles use the theme's accent for all
        // tools.
        const QRgb tone = tiles ? (0xFF000000u | m_tool.accent) : roles.accent;
        const bool selected = isChecked();
        // One pixel is left free above and below. With the column's spacing of 2 that keeps 4
        // pixels between the grounds of two neighbouring rows.
        const QRectF face = QRectF(rect()).adjusted(0, 1, 0, -1);
        if (selected) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(AppColors::qcolor(AppColors::withOpacity(tone, 0.12)));
            painter.drawRoundedRect(face, 8, 8);
            if (!tiles) {
                // The bar along the row's leading edge.
                const qreal x = layoutDirection() == Qt::RightToLeft ? face.right() - 3 : face.left();
                // The bar is for brands without coloured tiles, where the light wash alone would
                // have to mark the chosen row. At a row height of 40 the face is 38 high and the
                // bar 26, centred with 6 pixels at either end.
                painter.setBrush(AppColors::qcolor(tone));
                painter.drawRoundedRect(QRectF(x, face.top() + 6, 3, face.height() - 12), 1.5, 1.5);
            }
        } else if (underMouse()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(AppColors::qcolor(AppColors::withOpacity(roles.textPrimary, 0.05)));
            painter.drawRoundedRect(face, 8, 8);
        }
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // In a right-to-left layout the tile moves to the other edge. In a row 240 wide it starts
        // at 240 - 8 - 28 = 204 instead of 8; vertically it sits at (40 - 28) / 2 = 6 either way.
        const QRect tile(rtl ? width() - kPad - kTile : kPad, (height() - kTile) / 2, kTile, kTile);
        if (tiles) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(AppColors::qcolor(AppColors::withOpacity(tone, selected ? 0.26 : 0.14)));
            painter.drawRoundedRect(tile, 7, 7);
        }
        // With tiles the icon keeps the tool's colour in every state. Without them colour is a
        // sign of the choice, so the icons of the other rows stay in the secondary text colour.
        const QRgb mark = tiles ? tone : (selected ? tone : roles.textSecondary);
        // Five pixels off each side of the 28 pixel tile leave an icon of 18.
        AppIcon::paint(painter, QRectF(tile).adjusted(5, 5, -5, -5), m_tool.icon, AppColors::qcolor(mark));
        QFont face2 = font();
        face2.setBold(selected);
        painter.setFont(face2);
        painter.setPen(AppColors::qcolor(selected ? roles.textPrimary : AppColors::withOpacity(roles.textPrimary, 0.86)));
        const int textStart = kPad + kTile + kGap;
        // The room beside the tile, less the padding at the far end. In a row 240 wide it is 240 -
        // 46 - 8 = 186 pixels: from 46 to 232 left to right, from 8 to 194 right to left.
        const QRect textBox = rtl ? QRect(kPad, 0, width() - textStart - kPad, height()) : QRect(textStart, 0, width() - textStart - kPad, height());
        // Shortened with the metrics of the very font that draws it; metrics of the plain font
        // would let the bold name of the active row run past its box.
        const QString shown = QFontMetrics(face2).elidedText(text(), Qt::ElideRight, textBox.width());
        // AlignAbsolute stops Qt from swapping left and right by itself in a right-to-left layout.
        // The side is already chosen here, and a second swap would undo it.
        painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::TextSingleLine, shown);
    }

private:
    static constexpr int kPad = 8;
    static constexpr int kTile = 28;
    static constexpr int kGap = 10;
    StudioTool m_tool;
    QTimer m_rest;
};

} // namespace

// One of the two mode tabs: a mark and the label in a pill tinted when chosen, the count in a badge
// after it; or, in brands that underline, the label and the count alone over a line when chosen.
class StudioModeTab : public QPushButton {
public:
    StudioModeTab(const QString& mark, QWidget* parent) : QPushButton(parent), m_mark(mark)
    {
        setCheckable(true);
        setFlat(true);
        setCursor(Qt::PointingHandCursor);
        setObjectName(QStringLiteral("studio-mode-tab"));
    }
    void setValues(const QString& label, int count, bool selected)
    {
        // A count of zero leaves the number out altogether. The process tab passes zero at all
        // times, and the library tab does so until there are jobs.
        const QString name = count > 0 ? label + QLatin1Char(' ') + QString::number(count) : label;
        // The text the tab is read by: the label and, when there is one, the count.
        setText(name);
        setAccessibleName(name);
        m_label = label;
        m_count = count;
        setChecked(selected);
        // The size hint depends on the label and on the digits of the count, so the layout has to
        // ask for it again; a repaint alone would squeeze a longer number into the old width.
        updateGeometry();
        update();
    }
    int count() const { return m_count; }
    // Measured in bold for both states, so that the tabs do not shift when the choice moves from
    // one to the other.
    QSize sizeHint() const override
    {
        QFont face = font();
        face.setBold(true);
        const QFontMetrics metrics(face);
        if (underlined())
            return {metrics.horizontalAdvance(text()) + 24, 40};
        // Has to agree with the positions in paintEvent: 14 before the mark, 18 for it, 8 after
        // it, the label, 14 at the end. A label 60 wide gives 114; a badge 19 wide adds 6 + 19,
        // which makes 139.
        int width = 14 + 18 + 8 + metrics.horizontalAdvance(m_label) + 14;
        if (m_count > 0)
            width += 6 + badgeWidth();
        return {width, 36};
    }

protected:
    // Two looks share this method. The underlined one draws the plain text with its count and
    // returns early; the pill one draws mark, label and badge apart and therefore uses m_label and
    // m_count instead of the joined text.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppSemanticColors roles = AppColors::roles();
        const QColor accent = AppColors::qcolor(roles.accent);
        const QColor quiet = AppColors::qcolor(roles.textSecondary);
        const bool selected = isChecked();
        QFont face = font();
        face.setBold(selected);
        painter.setFont(face);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        if (underlined()) {
            painter.setPen(selected ? accent : quiet);
            painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
            // The line is 2 pixels high on the lower edge and stops 8 pixels short of either side.
            if (selected)
                painter.fillRect(QRect(8, height() - 2, width() - 16, 2), accent);
            return;
        }
        if (selected) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(AppColors::qcolor(AppColors::withOpacity(roles.accent, 0.14)));
            painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), height() / 2.0, height() / 2.0);
        }
        const QColor ink = selected ? accent : quiet;
        // Measured in the weight that is drawn now. The badge follows this width, so on an
        // unchosen tab it sits a little closer to the start than the bold width of sizeHint would
        // put it.
        const int labelWidth = QFontMetrics(face).horizontalAdvance(m_label);
        // Laid out from the leading edge: mark, label, badge.
        const auto place = [&](int x, int w) { return rtl ? width() - x - w : x; };
        // place takes a distance from the leading edge and turns it into a left coordinate. In a
        // tab 114 wide the mark at 14 stays at 14 left to right, and lands at 114 - 14 - 18 = 82
        // right to left.
        AppIcon::paint(painter, QRectF(place(14, 18), (height() - 18) / 2.0, 18, 18), m_mark, ink);
        painter.setPen(ink);
        painter.drawText(QRect(place(40, labelWidth), 0, labelWidth, height()), Qt::AlignCenter | Qt::TextSingleLine, m_label);
        if (m_count > 0) {
            const int w = badgeWidth();
            // Starts 6 pixels after the label, which itself starts at 14 + 18 + 8 = 40: with a
            // label 60 wide, at 106. The same gap is added in sizeHint.
            const QRectF badge(place(40 + labelWidth + 6, w), (height() - 18) / 2.0, w, 18);
            painter.setPen(Qt::NoPen);
            painter.setBrush(selected ? accent : AppColors::qcolor(AppColors::withOpacity(roles.textPrimary, 0.10)));
            painter.drawRoundedRect(badge, 9, 9);
            QFont small = font();
            small.setPixelSize(11);
            small.setBold(true);
            painter.setFont(small);
            painter.setPen(selected ? QColor(Qt::white) : AppColors::qcolor(roles.textPrimary));
            painter.drawText(badge, Qt::AlignCenter, QString::number(m_count));
        }
    }

private:
    static bool underlined() { return currentBrandLook().screens.studioModeTabsUnderlined; }
    // Never narrower than it is high, so a single slim digit gives a circle: a number 5 wide would
    // need 17 and gets 18, one 14 wide gets 26. The font must stay the one paintEvent uses for the
    // badge.
    int badgeWidth() const
    {
        QFont small = font();
        small.setPixelSize(11);
        small.setBold(true);
        return std::max(18, QFontMetrics(small).horizontalAdvance(QString::number(m_count)) + 12);
    }
    QString m_mark;
    QString m_label;
    int m_count = 0;
};

namespace {

// The kind of a chosen file by its ending: a note for sound, a picture for animated images, a film
// for the rest.
QString studioKindIconName(const QString& path)
{
    static const QStringList sounds{QStringLiteral("mp3"), QStringLiteral("aac"), QStringLiteral("flac"), QStringLiteral("wav"),
                                    QStringLiteral("ogg"), QStringLiteral("opus"), QStringLiteral("m4a"), QStringLiteral("wma"),
                                    QStringLiteral("aiff")};
    // Only the part after the last dot counts and its case does not, so "take.01.MP3" is sound.
    // The file itself is not opened; a wrong ending gives a wrong icon and nothing worse.
    const QString ending = QFileInfo(path).suffix().toLower();
    if (sounds.contains(ending))
        return QStringLiteral("music_note");
    if (ending == QLatin1String("gif") || ending == QLatin1String("webp"))
        return QStringLiteral("image");
    // Also the answer for unknown endings and for names without one.
    return QStringLiteral("movie");
}

QPixmap studioZonePixmap(const QString& name, QRgb colour, int side)
{
    return AppIcon::icon(name, AppColors::qcolor(colour), side).pixmap(side, side);
}

} // namespace

namespace {

// The downloads picker's rows: the tick box (several choices), the kind icon and the file name on
// one line, and at the trailing end the upper-case extension with the file's size.
class StudioHomePickerRows : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Role numbers shared by the picker's rows: UserRole holds the path, this one the ending and
    // size, which the item works out when asked, and UserRole + 2 the label that the search looks
    // through.
    static constexpr int kFactsRole = Qt::UserRole + 1;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // One height for all rows, as the list promises when it turns uniform item sizes on.
        return {QStyledItemDelegate::sizeHint(option, index).width(), 40};
    }
    // The base class paints box, icon and name into a rectangle shortened by the width of the
    // facts; the facts then go into the strip left free. Long names are therefore elided before
    // they reach the size.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const AppSemanticColors roles = AppColors::roles();
        // When a single file is to be chosen the items carry no check state; the missing value
        // reads as 0, which is unchecked, so no row is tinted.
        if (index.data(Qt::CheckStateRole).toInt() == Qt::Checked)
            painter->fillRect(option.rect, AppColors::qcolor(AppColors::withOpacity(roles.accent, 0.10)));
        const QString facts = index.data(kFactsRole).toString();
        // The 16 extra pixels are split evenly: 8 between the name and the facts and 8 between the
        // facts and the row's edge. Facts 70 wide reserve 86, and their box takes 78 of them.
        const int factsWidth = option.fontMetrics.horizontalAdvance(facts) + 16;
        const bool rtl = option.direction == Qt::RightToLeft;
        QStyleOptionViewItem name = option;
        name.rect = option.rect.adjusted(rtl ? factsWidth : 0, 0, rtl ? 0 : -factsWidth, 0);
        name.textElideMode = Qt::ElideRight;
        name.state &= ~QStyle::State_Selected;
        QStyledItemDelegate::paint(painter, name, index);
        // QRect::right() is the last pixel inside the rectangle, not the one after it, which is
        // why 1 is added when the strip is counted back from the right edge.
        const QRect factsBox = rtl ? QRect(option.rect.left() + 8, option.rect.top(), factsWidth - 8, option.rect.height())
                                   : QRect(option.rect.right() - factsWidth + 1, option.rect.top(), factsWidth - 8, option.rect.height());
        // The painter is shared by all rows, so the pen is put back; otherwise the next row's
        // drawing would start with the facts' colour.
        painter->save();
        painter->setPen(AppColors::qcolor(roles.textSecondary));
        painter->drawText(factsBox, Qt::AlignVCenter | (rtl ? Qt::AlignLeft : Qt::AlignRight), facts);
        painter->restore();
    }
};

// A row of the downloads picker: its ending and size are read from the file each time the row is
// drawn, never kept, so only the rows in view touch the disk and a file that grew shows its size.
class StudioHomePickerItem : public QListWidgetItem {
public:
    using QListWidgetItem::QListWidgetItem;
    QVariant data(int role) const override
    {
        // Every other role is answered from what the item stores. The path is fetched through the
        // base class too, under UserRole.
        if (role != StudioHomePickerRows::kFactsRole)
            return QListWidgetItem::data(role);
        const QFileInfo info(QListWidgetItem::data(Qt::UserRole).toString());
        const QString ending = info.suffix().toUpper();
        // A file that has vanished since the list was made counts as empty, and then only the
        // ending is shown, without the dot and the size.
        const qint64 size = info.exists() ? info.size() : 0;
        return studioLeftToRight(size >= 1 ? ending + QStringLiteral(" \u00B7 ") + studioFormatBytes(size) : ending);
    }
};

// The downloads picker: a searchable list; a tap takes one file, or ticks several that are
// returned in the order they were ticked.
class StudioHomePickerDialog : public QDialog {
public:
    // Builds the whole dialog at once. The list and the label for no match share one place in the
    // column, filter decides which of them shows, and showTicks brings the buttons in line with
    // m_order.
    StudioHomePickerDialog(const QList<StudioHomeFile>& files, bool multiple, QWidget* parent) : QDialog(parent), m_multiple(multiple)
    {
        const AppSemanticColors roles = AppColors::roles();
        setObjectName(QStringLiteral("studio-home-picker"));
        setWindowTitle(studioText(QStringLiteral("picker.downloadsTitle")));
        setAccessibleName(windowTitle());
        auto* column = new QVBoxLayout(this);
        auto* titleRow = new QHBoxLayout();
        auto* title = studioPlainLabel(windowTitle(), this);
        title->setStyleSheet(QStringLiteral("font-weight: 600;"));
        titleRow->addWidget(title, 1);
        // Counts all files offered; the search does not change it.
        auto* count = studioPlainLabel(QString::number(files.size()), this);
        count->setObjectName(QStringLiteral("studio-home-picker-count"));
        count->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::css(roles.textSecondary)));
        titleRow->addWidget(count);
        column->addLayout(titleRow);
        m_search = new QLineEdit(this);
        m_search->setPlaceholderText(studioText(QStringLiteral("picker.search")));
        m_search->setAccessibleName(m_search->placeholderText());
        m_search->addAction(AppIcon::icon(QStringLiteral("search_rounded"), AppColors::qcolor(roles.textSecondary), 18), QLineEdit::LeadingPosition);
        m_clearSearch = m_search->addAction(AppIcon::icon(QStringLiteral("close_rounded"), AppColors::qcolor(roles.textSecondary), 18),
                                            QLineEdit::TrailingPosition);
        m_clearSearch->setToolTip(l10n(QStringLiteral("common.clear")));
        m_clearSearch->setText(m_clearSearch->toolTip());
        m_clearSearch->setVisible(false);
        // Clearing the field emits textChanged, so the mark needs no work of its own: filter shows
        // all rows again and hides the mark.
        connect(m_clearSearch, &QAction::triggered, m_search, &QLineEdit::clear);
        column->addWidget(m_search);
        m_list = new QListWidget(this);
        m_list->setObjectName(QStringLiteral("studio-home-picker-list"));
        // The list's own selection is not used. What is chosen lives in m_order, and in check
        // marks when several files may be taken.
        m_list->setSelectionMode(QAbstractItemView::NoSelection);
        m_list->setUniformItemSizes(true);
        m_list->setIconSize(QSize(20, 20));
        m_list->setItemDelegate(new StudioHomePickerRows(m_list));
        m_list->setCursor(Qt::PointingHandCursor);
        for (const StudioHomeFile& file : files) {
            const QFileInfo info(file.path);
            auto* item = new StudioHomePickerItem(AppIcon::icon(studioKindIconName(file.path), AppColors::qcolor(roles.accent), 20), info.fileName(), m_list);
            // The path identifies the row: tap reads it back from this role, and the row's ending
            // and size are looked up with it. The visible text is only the file name, which two
            // folders may share.
            item->setData(Qt::UserRole, file.path);
            item->setData(Qt::UserRole + 2, file.label);
            item->setToolTip(file.path);
            // The tick follows a tap on the row, not a tap on the box alone.
            item->setFlags(Qt::ItemIsEnabled);
            // Setting a check state is what makes the box appear at all, so rows of a single
            // choice are left without one.
            if (multiple)
                item->setCheckState(Qt::Unchecked);
        }
        m_list->setMinimumSize(460, 300);
        column->addWidget(m_list, 1);
        m_noMatch = studioPlainLabel(QString(), this);
        m_noMatch->setObjectName(QStringLiteral("studio-home-picker-no-match"));
        m_noMatch->setAlignment(Qt::AlignCenter);
        m_noMatch->setWordWrap(true);
        // The same minimum as the list, so that swapping the two during a search does not make the
        // dialog jump.
        m_noMatch->setMinimumSize(460, 300);
        m_noMatch->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::css(roles.textSecondary)));
        m_noMatch->hide();
        column->addWidget(m_noMatch, 1);
        auto* actions = new QHBoxLayout();
        m_clearTicks = new QPushButton(l10n(QStringLiteral("common.clear")), this);
        m_clearTicks->setObjectName(QStringLiteral("studio-home-picker-clear"));
        m_clearTicks->setFlat(true);
        // None of the dialog's three buttons may become the default by itself; otherwise Enter in
        // the search field would press one of them.
        m_clearTicks->setAutoDefault(false);
        actions->addWidget(m_clearTicks);
        actions->addStretch(1);
        auto* cancel = new QPushButton(l10n(QStringLiteral("common.cancel")), this);
        cancel->setAutoDefault(false);
        actions->addWidget(cancel);
        m_add = new QPushButton(this);
        m_add->setObjectName(QStringLiteral("studio-home-picker-add"));
        m_add->setAutoDefault(false);
        m_add->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border-radius: 8px; padding: 6px 14px; font-weight: 600; }"
                                            "QPushButton:disabled { background: %3; color: %4; }")
                                 .arg(AppColors::css(roles.accent), AppColors::css(roles.onAccent),
                                      AppColors::css(AppColors::withOpacity(roles.textPrimary, 0.08)), AppColors::css(roles.textSecondary)));
        actions->addWidget(m_add);
        column->addLayout(actions);
        // With a single choice a tap on a row already accepts the dialog, so there is nothing to
        // add.
        m_add->setVisible(multiple);
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        connect(m_add, &QPushButton::clicked, this, &QDialog::accept);
        // Goes through all rows, those hidden by a search included, and empties m_order with them.
        // Clearing only one of the two would leave marks without a choice or a choice without a
        // mark.
        connect(m_clearTicks, &QPushButton::clicked, this, [this] {
            for (int i = 0; i < m_list->count(); ++i)
                if (m_list->item(i)->checkState() == Qt::Checked)
                    m_list->item(i)->setCheckState(Qt::Unchecked);
            m_order.clear();
            showTicks();
        });
        connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { tap(item); });
        connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) { filter(text); });
        // Sets the first texts and the disabled add button, which has no text until then. It needs
        // all the widgets above to exist.
        showTicks();
        m_search->setFocus();
    }
    // The chosen paths in the order they were ticked.
    QStringList chosen() const { return m_order; }
    // A tap on a row, as the pointer gives it.
    void tap(QListWidgetItem* item)
    {
        const QString path = item->data(Qt::UserRole).toString();
        if (!m_multiple) {
            // The choice is stored before accept, because closing emits the signal on which the
            // caller reads chosen().
            m_order = {path};
            accept();
            return;
        }
        // The mark and m_order change together. Ticking A and B, unticking A and ticking it again
        // gives B, A: a file that returns goes to the end.
        const bool ticked = item->checkState() == Qt::Checked;
        item->setCheckState(ticked ? Qt::Unchecked : Qt::Checked);
        if (ticked)
            m_order.removeAll(path);
        else
            m_order << path;
        showTicks();
    }

private:
    // Only hides rows. A ticked file that the search hides stays ticked, stays in m_order and is
    // still returned by the add button.
    void filter(const QString& text)
    {
        // Looks at the raw text: blanks alone match everything, but they can still be cleared.
        m_clearSearch->setVisible(!text.isEmpty());
        // Blanks alone search for nothing; the title, else the file name, counts.
        const QString wanted = text.trimmed().toLower();
        int shown = 0;
        for (int i = 0; i < m_list->count(); ++i) {
            QListWidgetItem* item = m_list->item(i);
            // A part of the label or of the file name is enough, and both sides are lowered, so
            // "hol" finds "Holiday.mp4".
            const bool match = wanted.isEmpty() || item->data(Qt::UserRole + 2).toString().toLower().contains(wanted)
                               || item->text().toLower().contains(wanted);
            item->setHidden(!match);
            shown += match ? 1 : 0;
        }
        m_list->setVisible(shown > 0);
        m_noMatch->setVisible(shown == 0);
        // The query is quoted as it was typed, without the trimming and lowering used for the
        // comparison.
        m_noMatch->setText(studioText(QStringLiteral("picker.noMatch"), {{QStringLiteral("query"), text}}));
    }
    void showTicks()
    {
        const qsizetype ticked = m_order.size();
        m_clearTicks->setVisible(m_multiple && ticked > 0);
        // With nothing ticked the add button stays visible but disabled, and its text carries no
        // number.
        m_add->setEnabled(ticked > 0);
        m_add->setText(ticked > 0 ? studioText(QStringLiteral("picker.addCount"), {{QStringLiteral("count"), QString::number(ticked)}})
                                  : studioText(QStringLiteral("picker.add")));
        m_list->viewport()->update();
    }

    bool m_multiple = false;
    QLineEdit* m_search = nullptr;
    QAction* m_clearSearch = nullptr;
    QListWidget* m_list = nullptr;
    QLabel* m_noMatch = nullptr;
    QPushButton* m_clearTicks = nullptr;
    QPushButton* m_add = nullptr;
    // The answer of the dialog, in the order of the taps. The rows' check marks only mirror it,
    // and they could not tell the order.
    QStringList m_order;
};

} // namespace

namespace {

// The notice follows the copy whatever the clipboard answered, but only while its dialog is still
// open, and it is brief: the user is reading the log, not the notice.
QCoro::Task<> studioCopyLog(QString text, QPointer<StudioScreen> self, QPointer<QDialog> dialog)
{
    // Text and pointers are taken by value, so they live in the coroutine's own frame while the
    // clipboard is awaited. Screen and dialog can both be destroyed during that wait; the guarded
    // pointers turn null then and are tested after it.
    QCoro::Task<bool> setting = ClipboardService::setText(text);
    co_await setting;
    if (self && dialog && dialog->isVisible())
        AppSnackBar::info(self, studioText(QStringLiteral("log.copied")), std::nullopt, 2000);
}

} // namespace

// The batch switch beside step 1: a pill with its mark, its label and a small switch. The switch
// reports its own new value; a tap anywhere else on the pill asks for the opposite of the shown
// one. Switched on, the pill takes the accent colour.
class StudioBatchToggle : public QFrame {
public:
    StudioBatchToggle(std::function<void(bool)> onChange, QWidget* parent) : QFrame(parent), m_onChange(std::move(onChange))
    {
        setObjectName(QStringLiteral("studio-batch-toggle"));
        setCursor(Qt::PointingHandCursor);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(10, 0, 4, 0);
        row->setSpacing(6);
        m_mark = new QLabel(this);
        m_mark->setFixedSize(16, 16);
        row->addWidget(m_mark);
        m_label = studioPlainLabel(studioText(QStringLiteral("batch.toggle")), this);
        m_label->setObjectName(QStringLiteral("studio-batch-toggle-label"));
        row->addWidget(m_label);
        // A change of the switch is only reported onwards. What counts is the workspace's state,
        // which comes back through setValue, so a refused change is not kept as the toggle's own
        // truth.
        m_switch = new BrandSwitch(false, [this](bool on) {
            if (m_onChange)
                m_onChange(on);
        }, std::nullopt, std::nullopt, this);
        m_switch->setObjectName(QStringLiteral("studio-batch-switch"));
        m_switch->setAccessibleName(m_label->text());
        row->addWidget(m_switch);
        // Twice the corner radius of 17 set in the style sheet, which makes the ends of the pill
        // half circles.
        setFixedHeight(34);
        setValue(false);
    }
    bool value() const { return m_switch->value(); }
    BrandSwitch* switchControl() const { return m_switch; }
    void setValue(bool on)
    {
        const AppSemanticColors roles = AppColors::roles();
        const QRgb accent = roles.accent;
        // The state and the three theme colours that decide the look. Style sheets and pixmaps are
        // costly to set and setValue runs with every state change, so they are renewed only when
        // one of these differs.
        const QString look = QStringLiteral("%1/%2/%3/%4").arg(on).arg(accent).arg(roles.textSecondary).arg(roles.border);
        // Done before the early return below. The user may have moved the switch without the state
        // following, and then the look is unchanged while the switch still has to be brought back.
        m_switch->setValue(on);
        if (look == m_look)
            return;
        m_look = look;
        const QRgb ink = on ? accent : roles.textSecondary;
        m_mark->setPixmap(AppIcon::icon(QStringLiteral("layers"), AppColors::qcolor(ink), 16).pixmap(16, 16));
        m_label->setStyleSheet(QStringLiteral("color: %1; font-weight: 600; background: transparent;").arg(AppColors::css(on ? accent : roles.textPrimary)));
        // The rule names the pill's own object name, so that its border and ground do not spread
        // to the label and the mark inside it.
        setStyleSheet(QStringLiteral("#studio-batch-toggle { border: 1px solid %1; border-radius: 17px; background: %2; }")
                          .arg(AppColors::css(on ? accent : roles.border),
                               AppColors::css(on ? AppColors::withOpacity(accent, 0.10) : AppColors::withOpacity(roles.textPrimary, 0.0))));
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Only a left release that ends inside the pill counts: dragging off it before letting go
        // calls the change off. The opposite value is asked for, not set; the pill changes when
        // setValue is called with the new state.
        if (event->button() == Qt::LeftButton && isEnabled() && rect().contains(event->position().toPoint()) && m_onChange)
            m_onChange(!m_switch->value());
        QFrame::mouseReleaseEvent(event);
    }

private:
    std::function<void(bool)> m_onChange;
    QLabel* m_mark = nullptr;
    QLabel* m_label = nullptr;
    BrandSwitch* m_switch = nullptr;
    QString m_look;
};

// The file zone's ground: a dashed, rounded outline that, while files are dragged over it, turns
// to a thicker line in the accent on a light accent tint, easing over 160 ms either way. The
// invitation and the chosen file share that outline and ground; whichever comes in fades in over
// the same 160 ms, so the zone's height and what it holds are final at once.
class StudioFileZoneFrame : public QFrame {
public:
    explicit StudioFileZoneFrame(QWidget* parent)
        : QFrame(parent), m_animation(new QVariantAnimation(this)), m_reveal(new QVariantAnimation(this))
    {
        setObjectName(QStringLiteral("studio-file-zone"));
        // Highlight and reveal are mirrored in dynamic properties, so their progress can be read
        // by name from outside the class. Whoever changes one of the values has to set its
        // property as well.
        setProperty("highlight", 0.0);
        setProperty("reveal", 1.0);
        m_animation->setEasingCurve(QEasingCurve::OutCubic);
        connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) { setHighlightValue(value.toDouble()); });
        m_reveal->setEasingCurve(QEasingCurve::OutCubic);
        // The reveal runs the same way each time, so its ends are fixed here and only the duration
        // is set at the start. The highlight has no fixed ends, because it may turn round halfway.
        m_reveal->setStartValue(0.0);
        m_reveal->setEndValue(1.0);
        connect(m_reveal, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            setProperty("reveal", value.toDouble());
            // The effect is looked up on the widget with each step instead of being stored, since
            // endReveal deletes it together with the fade.
            if (m_incoming)
                if (auto* fade = qobject_cast<QGraphicsOpacityEffect*>(m_incoming->graphicsEffect()))
                    fade->setOpacity(value.toDouble());
        });
        // Emitted when the fade reaches its end, not when it is stopped early, which is why
        // setFilled calls endReveal itself after stopping it.
        connect(m_reveal, &QVariantAnimation::finished, this, [this] { endReveal(); });
    }
    // How far the highlight is drawn: 0 plain, 1 fully lit.
    double highlight() const { return m_highlight; }
    void setHighlighted(bool on)
    {
        const double target = on ? 1.0 : 0.0;
        // While the animation runs, the value it is heading for is compared, otherwise the value
        // reached. Drag moves ask for the same state over and over; without this each of them
        // would restart the easing.
        if (m_animation->state() == QAbstractAnimation::Running ? m_animation->endValue().toDouble() == target : m_highlight == target)
            return;
        m_animation->stop();
        // A duration of zero means no motion, so the value jumps to its target.
        if (easeMs() == 0) {
            setHighlightValue(target);
            return;
        }
        m_animation->setDuration(easeMs());
        // Starts from what is drawn now. If the files leave while the highlight is at 0.4, it
        // eases from 0.4 back to 0 instead of flashing up to 1 first.
        m_animation->setStartValue(m_highlight);
        m_animation->setEndValue(target);
        m_animation->start();
    }
    void setContents(QWidget* empty, QWidget* file)
    {
        // Has to be called before the first setFilled, which uses both widgets without a check.
        // The zone only switches between them; their place in the layout is the caller's affair.
        m_empty = empty;
        m_file = file;
    }
    // Shows the chosen file or the invitation; a change after the first fades the new one in.
    void setFilled(bool filled)
    {
        // m_filled has no value before the first call, which therefore gets past this test with
        // either argument and sets the visibility of both widgets.
        if (m_filled == filled)
            return;
        const bool first = !m_filled.has_value();
        m_filled = filled;
        // An unfinished fade is ended first, so the widget that was coming in loses its effect
        // before it is hidden. Otherwise it would still be half transparent when it is shown the
        // next time.
        m_reveal->stop();
        endReveal();
        QWidget* in = filled ? m_file : m_empty;
        (filled ? m_empty : m_file)->setVisible(false);
        in->setVisible(true);
        // The first filling happens while the screen is being built, where there is no change to
        // show.
        if (first || easeMs() == 0)
            return;
        // The widget takes over the effect with setGraphicsEffect and deletes it when another one,
        // or none, is set. The opacity is zero before the first frame, so the newcomer does not
        // flash at full strength.
        auto* fade = new QGraphicsOpacityEffect(in);
        fade->setOpacity(0.0);
        in->setGraphicsEffect(fade);
        m_incoming = in;
        setProperty("reveal", 0.0);
        m_reveal->setDuration(easeMs());
        m_reveal->start();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppSemanticColors roles = AppColors::roles();
        const QRgb accent = AppColors::brand();
        const double t = m_highlight;
        // Blends each of the four channels in a straight line: at t = 0 the border's colour, at 1
        // the accent, at 0.5 halfway between them.
        const auto mix = [t](QRgb from, QRgb to) {
            return QColor::fromRgbF(float(qRed(from) / 255.0 * (1 - t) + qRed(to) / 255.0 * t),
                                    float(qGreen(from) / 255.0 * (1 - t) + qGreen(to) / 255.0 * t),
                                    float(qBlue(from) / 255.0 * (1 - t) + qBlue(to) / 255.0 * t),
                                    float(qAlpha(from) / 255.0 * (1 - t) + qAlpha(to) / 255.0 * t));
        };
        // Grows from 1 to 2 pixels. The outline is drawn on the middle of its line, so the box is
        // drawn in by half the width; otherwise the outer half would be cut off at the widget's
        // edge.
        const double line = 1.0 + t;
        const QRectF box = QRectF(rect()).adjusted(line / 2, line / 2, -line / 2, -line / 2);
        QPen pen(mix(roles.border, accent), line, Qt::DashLine);
        // Dash lengths are counted in pen widths. Dividing by the width keeps them at 4 and 3
        // pixels while the line thickens: at width 2 the pattern is 2 and 1.5, which again gives 4
        // and 3.
        pen.setDashPattern({4.0 / line, 3.0 / line});
        painter.setPen(pen);
        painter.setBrush(AppColors::qcolor(AppColors::withOpacity(accent, 0.08 * t)));
        painter.drawRoundedRect(box, 12, 12);
    }

private:
    // Asked anew at each use, so a change of the app's motion setting takes effect with the next
    // change of state. Zero switches both animations off.
    static int easeMs() { return AppTransitions::durationMs(160); }
    void setHighlightValue(double value)
    {
        m_highlight = value;
        setProperty("highlight", m_highlight);
        update();
    }
    // The effect goes once the fade ends, so that nothing draws through it afterwards.
    void endReveal()
    {
        // Setting no effect deletes the old one. The pointer is null when no fade is running, so
        // the call may come at any time.
        if (m_incoming)
            m_incoming->setGraphicsEffect(nullptr);
        m_incoming = nullptr;
        setProperty("reveal", 1.0);
    }

    QVariantAnimation* m_animation;
    QVariantAnimation* m_reveal;
    double m_highlight = 0.0;
    QWidget* m_empty = nullptr;
    QWidget* m_file = nullptr;
    // Guarded, since the fading widget may be deleted before the fade ends.
    QPointer<QWidget> m_incoming;
    // Empty until setFilled is first called, which tells "nothing shown yet" from "the invitation
    // is shown".
    std::optional<bool> m_filled;
};

// The order matters: defaults for the choosers, then the workspace, then the views that read its
// state, then the connections, then one setValues, and start at the very end.
StudioScreen::StudioScreen(Options options, QWidget* parent) : QWidget(parent), m_options(std::move(options))
{
    setObjectName(QStringLiteral("studio-screen"));
    setAccessibleName(studioText(QStringLiteral("title")));
    setAcceptDrops(true);
    // The choosers can be passed in; where none is given, the system's dialogs take their place.
    // After this both functions are set, so the picking coroutines call them without a check.
    if (!m_options.chooseFiles)
        m_options.chooseFiles = [](QWidget* parent, const QString& title, const QStringList& extensions, bool multiple) {
            QStringList patterns;
            for (const QString& e : extensions)
                patterns << QStringLiteral("*.") + e;
            // Qt reads the patterns from inside the parentheses: mp4 and mkv become "(*.mp4
            // *.mkv)".
            const QString filter = QStringLiteral("(%1)").arg(patterns.join(QLatin1Char(' ')));
            if (multiple)
                return QFileDialog::getOpenFileNames(parent, title, QString(), filter);
            const QString one = QFileDialog::getOpenFileName(parent, title, QString(), filter);
            // A cancelled dialog gives an empty path. It is turned into an empty list, so that
            // both branches report a cancel in the same way.
            return one.isEmpty() ? QStringList() : QStringList{one};
        };
    if (!m_options.chooseFolder)
        m_options.chooseFolder = [](QWidget* parent, const QString& title, const QString& start) {
            return QFileDialog::getExistingDirectory(parent, title, start);
        };
    // A copy, because m_options.workspace is still needed afterwards: the queue, the presets, the
    // output folder and the output name are read from it all over this class.
    StudioWorkspace::Dependencies deps = m_options.workspace;
    deps.host = this;
    m_workspace = std::make_unique<StudioWorkspace>(std::move(deps));

    auto* row = new QBoxLayout(QBoxLayout::LeftToRight, this);
    // Kept for placeSidebar, which turns this layout from a row into a column when the screen
    // becomes narrow.
    m_frame = row;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_sidebar = buildSidebar();
    // buildSidebar fixed the width, so the minimum is the width it worked out. It is remembered
    // here because the band form resets the minimum to zero.
    m_sidebarWidth = m_sidebar->minimumWidth();
    row->addWidget(m_sidebar);
    m_sidebarDivider = studioDivider(true, this);
    row->addWidget(m_sidebarDivider);
    auto* workspace = new QWidget(this);
    auto* column = new QVBoxLayout(workspace);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* modeBar = new QWidget(workspace);
    auto* modes = new QHBoxLayout(modeBar);
    modes->setContentsMargins(24, 8, 24, 8);
    m_processTab = new StudioModeTab(QStringLiteral("tune"), modeBar);
    m_libraryTab = new StudioModeTab(QStringLiteral("video_library"), modeBar);
    for (QPushButton* tab : {m_processTab, m_libraryTab})
        modes->addWidget(tab);
    if (currentBrandLook().screens.studioModeTabsUnderlined)
        modeBar->setFixedHeight(52);
    modes->addStretch(1);
    column->addWidget(modeBar);
    column->addWidget(studioDivider(false, workspace));
    m_modes = new QStackedWidget(workspace);
    // The process page has to be added first: setValues switches by number, 0 for process and 1
    // for the library.
    m_modes->addWidget(buildProcessView());
    auto* libraryPage = new QWidget(m_modes);
    auto* libraryColumn = new QVBoxLayout(libraryPage);
    libraryColumn->setContentsMargins(0, 0, 0, 0);
    StudioLibraryView::Options library;
    library.queue = m_options.workspace.queue;
    library.selection = m_options.workspace.selection;
    library.search = m_options.librarySearch;
    library.filter = m_options.libraryFilter;
    library.groupBy = m_options.libraryGroupBy;
    library.clock = m_options.clock;
    library.confirmDelete = m_options.confirmDelete;
    // Results open in the same way from the library as from the list of recent outputs.
    library.play = [this](const ConversionJob& job) { openResult(job); };
    m_library = new StudioLibraryView(std::move(library), libraryPage);
    libraryColumn->addWidget(m_library);
    m_modes->addWidget(libraryPage);
    column->addWidget(m_modes, 1);
    row->addWidget(workspace, 1);

    // The tabs only ask for a mode. The page changes in setValues, once the workspace has taken
    // the mode over.
    connect(m_processTab, &QPushButton::clicked, this, [this] { m_workspace->setMode(StudioMode::process); });
    connect(m_libraryTab, &QPushButton::clicked, this, [this] { m_workspace->setMode(StudioMode::library); });
    connect(m_workspace.get(), &StudioWorkspace::stateChanged, this, &StudioScreen::setValues);
    connect(m_workspace.get(), &StudioWorkspace::jobCountChanged, this, &StudioScreen::setValues);
    // The queue can change often while a job runs, so it refreshes only the output section. The
    // number on the library tab comes by the workspace's jobCountChanged instead.
    if (m_options.workspace.queue)
        connect(m_options.workspace.queue.get(), &ConversionQueueNotifier::changed, this, &StudioScreen::refreshJobs);
    if (m_options.workspace.outputDir)
        connect(m_options.workspace.outputDir.get(), &StudioOutputDirNotifier::stateChanged, this, &StudioScreen::setValues);
    if (m_options.workspace.presets)
        connect(m_options.workspace.presets.get(), &StudioPresetsNotifier::stateChanged, this, &StudioScreen::setValues);
    if (m_options.recentHidden)
        connect(m_options.recentHidden.get(), &ValueHolderBase::changed, this, &StudioScreen::refreshJobs);
    // Fills the widgets from the initial state before the workspace begins its work, so that no
    // step is empty when the first signal arrives.
    setValues();
    m_workspace->start();
}

StudioScreen::~StudioScreen()
{
    // Said in the destructor's body, while this widget, its children and the workspace are all
    // still whole.
    m_workspace->setShown(false);
}

// Lets a coroutine finish without anybody waiting for it. The callback is empty since the outcome
// shows through the workspace's state and messages.
void StudioScreen::run(QCoro::Task<> task)
{
    QCoro::connect(std::move(task), this, [] {});
}

QWidget* StudioScreen::buildSidebar()
{
    auto* sidebar = new QScrollArea(this);
    sidebar->setObjectName(QStringLiteral("studio-sidebar"));
    sidebar->setFixedWidth(kSidebarWidth);
    sidebar->setWidgetResizable(true);
    sidebar->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(sidebar);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(12, 16, 12, 16);
    column->setSpacing(2);
    auto* title = studioPlainLabel(studioText(QStringLiteral("title")), content);
    title->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 600;"));
    column->addWidget(title);
    // A button group is exclusive by default, so checking one row unchecks the one before it, in
    // whatever category it stands.
    auto* group = new QButtonGroup(content);
    for (const StudioToolCategory& category : studioToolCategories()) {
        auto* heading = studioPlainLabel(l10n(QStringLiteral("converter.") + category.labelKey()).toUpper(), content);
        heading->setStyleSheet(QStringLiteral("font-size: 11px; font-weight: 600; margin-top: 10px;"));
        column->addWidget(heading);
        for (StudioToolId tool : category.tools) {
            const QString nameKey = QStringLiteral("converter.") + studioTool(tool).nameKey();
            auto* button = new StudioToolRow(tool, content);
            // Two notes for later: the translation key lets the loop below measure the name in the
            // other languages, and the tool's stored name is what setValues compares with the
            // state.
            button->setProperty("studioNameKey", nameKey);
            button->setProperty("studioTool", studioToolName(tool));
            group->addButton(button);
            m_toolButtons << button;
            column->addWidget(button);
            // The tool is bound by value for each row. The click reports the choice; the check
            // mark is confirmed by setValues.
            connect(button, &QPushButton::clicked, this, [this, tool] { m_workspace->selectTool(tool); });
        }
    }
    column->addStretch(1);
    sidebar->setWidget(content);
    // After setWidget, which would otherwise turn the content's fill on again.
    studioSeeThrough(sidebar);
    // As wide as the widest tool name in any language needs, beside a scroll bar: a switch of
    // language builds the studio again, and no language cuts a name.
    int widest = 0;
    for (QPushButton* button : std::as_const(m_toolButtons))
        widest = std::max(widest, widthInEveryLanguage(button, button->sizeHint().width(), button->text(),
                                                       button->property("studioNameKey").toString()));
    const QMargins margins = column->contentsMargins();
    // Replaces the provisional width given above. With a widest row of 230, margins of 12 on
    // either side and a scroll bar of 14 this makes 268; where the names are short, kSidebarWidth
    // holds.
    sidebar->setFixedWidth(std::max(kSidebarWidth, widest + margins.left() + margins.right() +
                                                       sidebar->style()->pixelMetric(QStyle::PM_ScrollBarExtent)));
    return sidebar;
}

QWidget* StudioScreen::buildProcessView()
{
    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    auto* outer = new QWidget(m_scroll);
    auto* centre = new QHBoxLayout(outer);
    centre->setContentsMargins(32, 16, 32, 16);
    auto* content = new QWidget(outer);
    content->setMaximumWidth(currentBrandLook().screens.studioColumnMaxWidth);
    // The content takes 100 parts of the width against one on each side until it reaches its
    // maximum; what is left then goes to the two stretches in equal parts, which centres it.
    centre->addStretch(1);
    centre->addWidget(content, 100);
    centre->addStretch(1);
    auto* column = new QVBoxLayout(content);
    column->setSpacing(8);

    m_toolHeader = new StudioPanelKit::ToolHeader(m_workspace->state().tool(), content);
    column->addWidget(m_toolHeader);
    column->addSpacing(16);

    auto* stepRow = new QHBoxLayout();
    m_stepFiles = new StudioPanelKit::StepLabel(QStringLiteral("1"), QString(), content);
    // The request is passed on only if it differs from the state and no batch is busy. Otherwise
    // nothing changes, and the next setValues puts the toggle back to the state's value.
    m_batchToggle = new StudioBatchToggle([this](bool on) {
        if (on != m_workspace->state().batchMode && !m_workspace->state().batchBusy)
            m_workspace->setBatchMode(on);
    }, content);
    stepRow->addWidget(m_stepFiles, 1);
    stepRow->addWidget(m_batchToggle, 0, Qt::AlignVCenter);
    column->addLayout(stepRow);

    m_fileZone = new StudioFileZoneFrame(content);
    auto* zone = new QVBoxLayout(m_fileZone);
    zone->setContentsMargins(16, 16, 16, 16);
    // No file: an invitation to drop one or to choose one.
    m_zoneEmpty = new QWidget(m_fileZone);
    auto* invite = new QVBoxLayout(m_zoneEmpty);
    invite->setContentsMargins(0, 8, 0, 8);
    invite->setSpacing(6);
    m_zoneIcon = new QLabel(m_zoneEmpty);
    m_zoneIcon->setAlignment(Qt::AlignCenter);
    invite->addWidget(m_zoneIcon);
    m_dropHeading = studioPlainLabel(QString(), m_zoneEmpty);
    m_dropHeading->setObjectName(QStringLiteral("studio-drop-heading"));
    m_dropHeading->setAlignment(Qt::AlignCenter);
    m_dropHeading->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 600;"));
    invite->addWidget(m_dropHeading);
    auto* hint = studioPlainLabel(studioText(QStringLiteral("fileZone.hint")), m_zoneEmpty);
    hint->setObjectName(QStringLiteral("studio-drop-hint"));
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    hint->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::css(AppColors::roles().textSecondary)));
    invite->addWidget(hint);
    auto* inviteButtons = new QHBoxLayout();
    inviteButtons->setSpacing(8);
    inviteButtons->addStretch(1);
    m_pickButton = new QPushButton(studioText(QStringLiteral("fileZone.pick")), m_zoneEmpty);
    m_pickButton->setObjectName(QStringLiteral("studio-pick-file"));
    m_homeButton = new QPushButton(studioText(QStringLiteral("fileZone.fromDownloads")), m_zoneEmpty);
    m_homeButton->setObjectName(QStringLiteral("studio-pick-home"));
    inviteButtons->addWidget(m_pickButton);
    inviteButtons->addWidget(m_homeButton);
    inviteButtons->addStretch(1);
    invite->addSpacing(6);
    invite->addLayout(inviteButtons);
    zone->addWidget(m_zoneEmpty);
    // A file: its kind, its name, its facts, and the buttons to replace or remove it.
    m_zoneFile = new QWidget(m_fileZone);
    auto* fileRow = new QHBoxLayout(m_zoneFile);
    fileRow->setContentsMargins(0, 0, 0, 0);
    fileRow->setSpacing(12);
    m_kindIcon = new QLabel(m_zoneFile);
    m_kindIcon->setFixedSize(40, 40);
    m_kindIcon->setAlignment(Qt::AlignCenter);
    fileRow->addWidget(m_kindIcon);
    auto* facts = new QVBoxLayout();
    facts->setSpacing(2);
    m_fileName = new ElidedLabel(QString(), 1, m_zoneFile);
    m_fileName->setObjectName(QStringLiteral("studio-file-name"));
    m_fileName->setStyleSheet(QStringLiteral("font-weight: 600;"));
    facts->addWidget(m_fileName);
    auto* detailRow = new QHBoxLayout();
    detailRow->setSpacing(6);
    m_readingSpinner = new TurningRing(2, 2, m_zoneFile);
    m_readingSpinner->setObjectName(QStringLiteral("studio-file-reading"));
    m_readingSpinner->setFixedSize(14, 14);
    detailRow->addWidget(m_readingSpinner);
    m_fileDetails = new ElidedLabel(QString(), 1, m_zoneFile);
    m_fileDetails->setObjectName(QStringLiteral("studio-file-details"));
    m_fileDetails->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::css(AppColors::roles().textSecondary)));
    detailRow->addWidget(m_fileDetails, 1);
    facts->addLayout(detailRow);
    fileRow->addLayout(facts, 1);
    m_replaceButton = new QPushButton(studioText(QStringLiteral("fileZone.replace")), m_zoneFile);
    m_replaceButton->setObjectName(QStringLiteral("studio-replace-file"));
    fileRow->addWidget(m_replaceButton);
    m_clearButton = new QToolButton(m_zoneFile);
    m_clearButton->setObjectName(QStringLiteral("studio-remove-file"));
    m_clearButton->setAutoRaise(true);
    m_clearButton->setToolTip(studioText(QStringLiteral("fileZone.clear")));
    m_clearButton->setAccessibleName(m_clearButton->toolTip());
    fileRow->addWidget(m_clearButton);
    zone->addWidget(m_zoneFile);
    // Before the first setValues, which leads to setFilled and needs both widgets.
    m_fileZone->setContents(m_zoneEmpty, m_zoneFile);
    column->addWidget(m_fileZone);
    connect(m_pickButton, &QPushButton::clicked, this, [this] { run(m_workspace->pickFile()); });
    // Replacing always goes through the file dialog.
    connect(m_replaceButton, &QPushButton::clicked, this, [this] { run(m_workspace->pickFile()); });
    connect(m_homeButton, &QPushButton::clicked, this, [this] { run(m_workspace->pickFromHome()); });
    connect(m_clearButton, &QToolButton::clicked, this, [this] { m_workspace->clearFile(); });

    // Batch mode: the numbered files in a card, each with its own remove button, and the add buttons.
    m_batchList = new QFrame(content);
    m_batchList->setObjectName(QStringLiteral("studio-batch-list"));
    auto* batchColumn = studioPanelCard(m_batchList);
    m_batchEmpty = studioPlainLabel(studioText(QStringLiteral("batch.empty")), m_batchList);
    m_batchEmpty->setObjectName(QStringLiteral("studio-batch-empty"));
    m_batchEmpty->setAlignment(Qt::AlignCenter);
    m_batchEmpty->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::css(AppColors::roles().textSecondary)));
    batchColumn->addWidget(m_batchEmpty);
    // Left empty here; showBatchList fills it and empties it again as the list of files changes.
    m_batchRows = new QVBoxLayout();
    m_batchRows->setSpacing(2);
    batchColumn->addLayout(m_batchRows);
    auto* batchControls = new QHBoxLayout();
    batchControls->setSpacing(8);
    batchControls->addStretch(1);
    m_batchAdd = new QPushButton(m_batchList);
    m_batchAdd->setObjectName(QStringLiteral("studio-batch-add"));
    m_batchHome = new QPushButton(studioText(QStringLiteral("fileZone.fromDownloads")), m_batchList);
    m_batchHome->setObjectName(QStringLiteral("studio-batch-home"));
    m_batchHome->setFlat(true);
    m_batchCount = studioPlainLabel(QString(), m_batchList);
    m_batchCount->setObjectName(QStringLiteral("studio-batch-count"));
    batchControls->addWidget(m_batchAdd);
    batchControls->addWidget(m_batchHome);
    batchControls->addWidget(m_batchCount);
    batchControls->addStretch(1);
    batchColumn->addLayout(batchControls);
    connect(m_batchAdd, &QPushButton::clicked, this, [this] { run(m_workspace->batchAddFiles()); });
    connect(m_batchHome, &QPushButton::clicked, this, [this] { run(m_workspace->batchAddFromHome()); });
    column->addWidget(m_batchList);

    column->addSpacing(16);
    m_stepConfig = new StudioPanelKit::StepLabel(QStringLiteral("2"), QString(), content);
    column->addWidget(m_stepConfig);
    const QColor muted = AppColors::qcolor(AppColors::roles().textSecondary);
    m_presetBar = new QWidget(content);
    m_presetBar->setObjectName(QStringLiteral("studio-preset-bar"));
    auto* presetRow = new QHBoxLayout(m_presetBar);
    presetRow->setContentsMargins(0, 0, 0, 0);
    auto* presetMark = new QLabel(m_presetBar);
    presetMark->setObjectName(QStringLiteral("studio-preset-mark"));
    presetMark->setPixmap(AppIcon::icon(QStringLiteral("bookmark_border"), muted, 18).pixmap(18, 18));
    presetRow->addWidget(presetMark);
    // This text and the chip row below share the place between the mark and the save button, each
    // with the same stretch. showPresetBar shows one of them at a time.
    m_presetNone = studioPlainLabel(studioText(QStringLiteral("preset.none")), m_presetBar);
    m_presetNone->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    // Without chips the words take the row up to the save button.
    presetRow->addWidget(m_presetNone, 1);
    // However many presets a tool keeps, the bar stays one row as wide as the panel: the chips
    // scroll sideways under the wheel.
    m_presetScroll = new SidewaysChipRow(m_presetBar);
    m_presetScroll->setObjectName(QStringLiteral("studio-preset-chips"));
    auto* chipRow = new QWidget(m_presetScroll);
    m_presetChips = new QHBoxLayout(chipRow);
    m_presetChips->setContentsMargins(0, 0, 0, 0);
    m_presetChips->setSpacing(6);
    // Has to stay the last item: showPresetBar inserts each chip before it and stops clearing when
    // it alone is left.
    m_presetChips->addStretch(1);
    m_presetScroll->setWidget(chipRow);
    studioSeeThrough(m_presetScroll);
    presetRow->addWidget(m_presetScroll, 1);
    auto* savePreset = new QPushButton(l10n(QStringLiteral("common.save")), m_presetBar);
    savePreset->setObjectName(QStringLiteral("studio-preset-save"));
    // The plus in the colour of the word beside it.
    savePreset->setIcon(AppIcon::icon(QStringLiteral("add"), savePreset->palette().color(QPalette::ButtonText), 18));
    savePreset->setIconSize(QSize(18, 18));
    savePreset->setFlat(true);
    presetRow->addWidget(savePreset);
    connect(savePreset, &QPushButton::clicked, this, [this] { run(m_workspace->savePresetDialog()); });
    column->addWidget(m_presetBar);
    // The place of the step that belongs to the tool. rebuildToolStep puts a single content widget
    // in here and replaces it as a whole.
    m_toolStep = new QVBoxLayout();
    column->addLayout(m_toolStep);
    // There is one output row for all tools. It is built hidden, and placeOutputRow moves it into
    // the panel on show, so the folder and the name exist only once.
    m_outputRow = new QWidget(content);
    m_outputRow->setObjectName(QStringLiteral("studio-output-row"));
    auto* outputLines = new QVBoxLayout(m_outputRow);
    outputLines->setContentsMargins(0, 0, 0, 0);
    outputLines->setSpacing(8);
    auto* folderLine = new QHBoxLayout();
    folderLine->setSpacing(10);
    auto* folderMark = new QLabel(m_outputRow);
    folderMark->setPixmap(AppIcon::icon(QStringLiteral("folder_outlined"), muted, 18).pixmap(18, 18));
    folderLine->addWidget(folderMark);
    auto* folderText = new QVBoxLayout();
    folderText->setSpacing(0);
    auto* saveTo = studioPlainLabel(studioText(QStringLiteral("output.saveTo")), m_outputRow);
    saveTo->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::css(AppColors::roles().textSecondary)));
    folderText->addWidget(saveTo);
    m_outputFolder = new ElidedLabel(QString(), 1, m_outputRow);
    m_outputFolder->setObjectName(QStringLiteral("studio-output-folder"));
    m_outputFolder->setStyleSheet(QStringLiteral("font-weight: 600;"));
    folderText->addWidget(m_outputFolder);
    folderLine->addLayout(folderText, 1);
    auto* change = new QPushButton(AppIcon::icon(QStringLiteral("folder_open"), AppColors::qcolor(AppColors::brand()), 16),
                                   studioText(QStringLiteral("output.change")), m_outputRow);
    change->setObjectName(QStringLiteral("studio-output-change"));
    change->setCursor(Qt::PointingHandCursor);
    change->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid %1; border-radius: 8px; padding: 5px 12px; }")
                              .arg(AppColors::css(AppColors::roles().border)));
    folderLine->addWidget(change);
    outputLines->addLayout(folderLine);
    connect(change, &QPushButton::clicked, this, [this] { run(m_workspace->changeOutputDir()); });
    // The name of the next single file's output; cleaned when the job is queued.
    auto* nameLine = new QHBoxLayout();
    nameLine->setSpacing(10);
    auto* renameMark = new QLabel(m_outputRow);
    renameMark->setPixmap(AppIcon::icon(QStringLiteral("drive_file_rename_outline"), muted, 18).pixmap(18, 18));
    nameLine->addWidget(renameMark);
    m_outputName = new QLineEdit(m_outputRow);
    m_outputName->setObjectName(QStringLiteral("studio-output-name"));
    m_outputName->setPlaceholderText(studioText(QStringLiteral("output.nameHint")));
    m_outputName->setAccessibleName(m_outputName->placeholderText());
    if (m_options.workspace.outputName)
        m_outputName->setText(m_options.workspace.outputName->value());
    nameLine->addWidget(m_outputName, 1);
    outputLines->addLayout(nameLine);
    m_outputRow->hide();
    // textEdited reports only what the user types. When setValues clears the field, nothing is
    // written back into the holder from here.
    connect(m_outputName, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (m_options.workspace.outputName)
            m_options.workspace.outputName->set(text);
    });

    column->addSpacing(16);
    m_recentTitle = new StudioPanelKit::StepLabel(QStringLiteral("3"), studioText(QStringLiteral("step.recent")), content);
    column->addWidget(m_recentTitle);
    StudioOutputSection::Actions actions;
    actions.open = [this](const ConversionJob& job) { openResult(job); };
    actions.reveal = [this](const QString& id) { m_options.workspace.queue->revealOutputFile(id); };
    actions.cancel = [this](const QString& id) { run(m_options.workspace.queue->cancelJob(id)); };
    actions.retry = [this](const QString& id) { run(m_options.workspace.queue->retryJob(id)); };
    actions.log = [this](const ConversionJob& job) { showLog(job); };
    actions.seeAll = [this] { m_workspace->setMode(StudioMode::library); };
    actions.dismiss = [this](const QString& id) {
        // Dismissing only adds the job's id to the set of hidden ones; the job and its file stay.
        // The holder's change signal leads to refreshJobs, which shows the list without it.
        if (!m_options.recentHidden)
            return;
        QSet<QString> hidden = m_options.recentHidden->value();
        hidden.insert(id);
        m_options.recentHidden->set(hidden);
    };
    // The section is given functions instead of lists, so it reads the current jobs and hidden ids
    // whenever it shows itself anew. Without a queue the list is simply empty, and without a
    // holder nothing is hidden.
    m_output = new StudioOutputSection([queue = m_options.workspace.queue] { return queue ? queue->jobs() : QList<ConversionJob>(); },
                                       std::move(actions), content, [hidden = m_options.recentHidden] {
                                           return hidden ? hidden->value() : QSet<QString>();
                                       });
    column->addWidget(m_output);
    column->addSpacing(32);
    column->addStretch(1);
    m_scroll->setWidget(outer);
    studioSeeThrough(m_scroll);
    return m_scroll;
}

// Pushes the whole state into the widgets. It runs for every change of state, folder, presets or
// job count, so each step has to bear repetition: nothing here may depend on what changed, and
// costly parts compare a key first.
void StudioScreen::setValues()
{
    const StudioState& s = m_workspace->state();
    const StudioTool& tool = studioToolNamed(s.toolId);
    // The state names one tool, and its row is checked; this also restores the mark when the tool
    // was changed by something other than a click.
    for (QPushButton* button : m_toolButtons)
        button->setChecked(button->property("studioTool").toString() == s.toolId);
    m_processTab->setValues(studioText(QStringLiteral("mode.process")), 0, s.mode == StudioMode::process);
    // No jobs, no number.
    m_libraryTab->setValues(studioText(QStringLiteral("mode.library")), m_workspace->jobCount(), s.mode == StudioMode::library);
    m_modes->setCurrentIndex(s.mode == StudioMode::process ? 0 : 1);

    m_toolHeader->setTool(tool.id);
    // Batch mode can stay switched on while a tool without batch support is open. The list is
    // shown only when both hold, and returns with the next tool that supports it.
    const bool batch = s.batchMode && s.toolSupportsBatch();
    // The merge tool takes its own list of files: its panel is step 1, and no file is chosen above it.
    const bool merge = s.tool() == StudioToolId::merge;
    m_stepFiles->setValues(QStringLiteral("1"), studioText(batch ? QStringLiteral("step.files") : QStringLiteral("step.sourceFile")));
    m_stepFiles->setVisible(!merge);
    m_batchToggle->setVisible(!merge && s.toolSupportsBatch());
    // Shows the stored mode, not the combined value above, so the toggle keeps its position while
    // it is hidden.
    m_batchToggle->setValue(s.batchMode);
    m_batchToggle->setEnabled(!s.batchBusy);
    // The batch list stands in the file zone's place while batch mode is on for a tool that takes one.
    m_batchList->setVisible(batch);
    showBatchList();
    m_fileZone->setVisible(!merge && !batch);
    showFileZone();

    // The steps are numbered by what is visible: files 1, settings 2, recent 3 for most tools.
    // With merge the file step is gone, so its panel becomes 1 and the recent outputs 2.
    if (merge)
        m_stepConfig->setValues(QStringLiteral("1"), studioText(QStringLiteral("merge.stepFiles")));
    else
        m_stepConfig->setValues(QStringLiteral("2"), s.filePath ? StudioPanelKit::toolConfigTitle(tool.id) : studioText(QStringLiteral("configure")));
    m_recentTitle->setValues(merge ? QStringLiteral("2") : QStringLiteral("3"), studioText(QStringLiteral("step.recent")));
    const std::optional<QString> folder = m_workspace->outputDir();
    const bool known = folder && !folder->isEmpty();
    // Only the folder's last part is shown. "/home/me/Videos/" is cleaned of its slash first and
    // gives "Videos"; the root "/" has no last part, and then the full path is shown. The tooltip
    // carries the full path in both cases.
    const QString last = known ? QFileInfo(QDir::cleanPath(*folder)).fileName() : QString();
    m_outputFolder->setFullText(known ? leftToRightRun(last.isEmpty() ? *folder : last) : studioText(QStringLiteral("output.nextToSource")));
    m_outputFolder->setToolTip(known ? *folder : QString());
    // Reading a new file empties the custom name: the field follows.
    if (m_options.workspace.outputName && m_options.workspace.outputName->value().isEmpty() && !m_outputName->text().isEmpty())
        m_outputName->clear();
    showPresetBar();
    rebuildToolStep();
}

void StudioScreen::showFileZone()
{
    const StudioState& s = m_workspace->state();
    const AppSemanticColors roles = AppColors::roles();
    const QRgb accent = AppColors::brand();
    const bool chosen = s.filePath.has_value();
    // Called for both cases, before the early return further down, so that removing the file
    // brings the invitation back.
    m_fileZone->setFilled(chosen);
    // Dragged over, the zone takes the accent: a fuller, thicker border on a light tint.
    m_fileZone->setHighlighted(s.dragOver);
    // The two theme colours and the drag state decide all icons and style sheets below. They are
    // set again only when this string differs, since this method runs with every state change.
    const QString look = QStringLiteral("%1/%2/%3").arg(accent).arg(roles.textSecondary).arg(s.dragOver);
    if (look != m_zoneLook) {
        m_zoneLook = look;
        m_zoneIcon->setPixmap(studioZonePixmap(QStringLiteral("upload_file"), s.dragOver ? accent : roles.textSecondary, 36));
        m_pickButton->setIcon(AppIcon::icon(QStringLiteral("folder_open"), QColor(Qt::white), 18));
        m_pickButton->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 8px; padding: 8px 14px; font-weight: 600; }"
                                                   "QPushButton:disabled { background: %2; }")
                                        .arg(AppColors::css(accent), AppColors::css(AppColors::withOpacity(roles.textPrimary, 0.2))));
        const QString outlined = QStringLiteral("QPushButton { border: 1px solid %1; border-radius: 8px; padding: 7px 14px; background: transparent; }")
                                     .arg(AppColors::css(roles.border));
        m_homeButton->setIcon(AppIcon::icon(QStringLiteral("download_done"), AppColors::qcolor(accent), 18));
        m_homeButton->setStyleSheet(outlined);
        m_replaceButton->setIcon(AppIcon::icon(QStringLiteral("swap_horiz"), AppColors::qcolor(accent), 18));
        m_replaceButton->setStyleSheet(outlined);
        m_clearButton->setIcon(AppIcon::icon(QStringLiteral("close_rounded"), AppColors::qcolor(roles.textSecondary), 18));
        // Forgetting the kind makes the block at the end draw the kind icon again, so it follows a
        // new accent although the file is the same.
        m_kindLook.clear();
    }
    m_dropHeading->setText(studioText(s.dragOver ? QStringLiteral("fileZone.dropActive") : QStringLiteral("fileZone.drop")));
    m_pickButton->setEnabled(!s.batchBusy);
    m_homeButton->setEnabled(!s.batchBusy);
    // The rest describes the chosen file, and filePath may only be read when there is one.
    if (!chosen)
        return;
    const QString kind = studioKindIconName(*s.filePath);
    if (kind != m_kindLook) {
        m_kindLook = kind;
        m_kindIcon->setPixmap(studioZonePixmap(kind, accent, 24));
        m_kindIcon->setStyleSheet(QStringLiteral("background: %1; border-radius: 10px;").arg(AppColors::css(AppColors::withOpacity(accent, 0.12))));
    }
    m_fileName->setFullText(QFileInfo(*s.filePath).fileName());
    m_readingSpinner->setVisible(s.reading);
    // While a file is being read its facts are withheld, because the state's info may still belong
    // to the file before it. The line then shows what path and size alone can tell.
    m_fileDetails->setFullText(studioLeftToRight(studioFileDetailLine(*s.filePath, s.fileSize, s.reading ? std::nullopt : s.info)));
}

void StudioScreen::showBatchList()
{
    const StudioState& s = m_workspace->state();
    const bool any = !s.batchFiles.isEmpty();
    m_batchEmpty->setVisible(!any);
    m_batchAdd->setText(studioText(any ? QStringLiteral("batch.addMore") : QStringLiteral("batch.addFiles")));
    m_batchAdd->setEnabled(!s.batchBusy);
    m_batchHome->setEnabled(!s.batchBusy);
    m_batchCount->setVisible(any);
    m_batchCount->setText(any ? l10nPlural(QStringLiteral("converter.studio.batch.fileCount"), s.batchFiles.size(), {{QStringLiteral("count"), QString::number(s.batchFiles.size())}})
                              : QString());
    const AppSemanticColors roles = AppColors::roles();
    const QRgb accent = AppColors::brand();
    const QString look = QStringLiteral("%1/%2").arg(accent).arg(roles.border);
    if (look != m_batchLook) {
        m_batchLook = look;
        m_batchAdd->setIcon(AppIcon::icon(QStringLiteral("add"), AppColors::qcolor(accent), 18));
        m_batchAdd->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid %1; border-radius: 8px; padding: 7px 14px; background: transparent; }")
                                      .arg(AppColors::css(roles.border)));
        m_batchHome->setIcon(AppIcon::icon(QStringLiteral("download_done"), AppColors::qcolor(accent), 18));
        // The remove icons carry a theme colour, so a new look has to rebuild the rows as well;
        // the cleared key no longer matches a list with files in it.
        m_batchKey.clear();
    }
    const QString key = s.batchFiles.join(QLatin1Char('\n'));
    // The number of rows is compared too, because an empty list has the same empty key as a
    // cleared m_batchKey. If the last file goes while the look changes, the keys agree but the old
    // rows still have to go.
    if (key == m_batchKey && m_batchRows->count() == s.batchFiles.size())
        return;
    m_batchKey = key;
    // A remove button may be the sender of the change that rebuilds the rows: they go later.
    while (QLayoutItem* item = m_batchRows->takeAt(0)) {
        if (QWidget* row = item->widget()) {
            // Hidden at once, so it is not seen during the moment until the event loop deletes it.
            row->hide();
            row->deleteLater();
        }
        // Only the layout's item is deleted here; it does not own the row widget, which
        // deleteLater takes care of.
        delete item;
    }
    for (int i = 0; i < s.batchFiles.size(); ++i) {
        auto* row = new QWidget(m_batchList);
        row->setObjectName(QStringLiteral("studio-batch-row"));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(4, 2, 0, 2);
        line->setSpacing(10);
        // Counted from 1 for the reader; the remove button below passes the position counted from
        // 0.
        auto* number = studioPlainLabel(QString::number(i + 1), row);
        number->setObjectName(QStringLiteral("studio-batch-number"));
        number->setMinimumWidth(20);
        number->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(AppColors::css(roles.textSecondary)));
        line->addWidget(number);
        auto* name = new ElidedLabel(QFileInfo(s.batchFiles[i]).fileName(), 1, row);
        name->setObjectName(QStringLiteral("studio-batch-name"));
        line->addWidget(name, 1);
        auto* remove = new QToolButton(row);
        remove->setObjectName(QStringLiteral("studio-batch-remove"));
        remove->setAutoRaise(true);
        remove->setIcon(AppIcon::icon(QStringLiteral("close_rounded"), AppColors::qcolor(roles.textSecondary), 16));
        remove->setToolTip(l10n(QStringLiteral("common.delete")));
        // The file's name is added because all these buttons otherwise read the same to a screen
        // reader.
        remove->setAccessibleName(remove->toolTip() + QLatin1Char(' ') + name->fullText());
        line->addWidget(remove);
        // The position is fixed when the row is made. That holds because a change in the list
        // changes the key, and with it all rows and their positions are made anew.
        connect(remove, &QToolButton::clicked, this, [this, i] { run(m_workspace->batchRemove(i)); });
        m_batchRows->addWidget(row);
    }
}

void StudioScreen::showPresetBar()
{
    const StudioState& s = m_workspace->state();
    // Presets can be used only on a file that has been read, with a tool that keeps them and with
    // a store to read from. The early return below also keeps the store from being used when it is
    // missing.
    const bool shown = s.filePath.has_value() && !s.reading && s.toolHasPresets() && m_options.workspace.presets;
    m_presetBar->setVisible(shown);
    if (!shown)
        return;
    const QList<StudioPreset> presets = m_options.workspace.presets->presetsOf(s.toolId);
    QString key = s.toolId;
    for (const StudioPreset& preset : presets)
        key += QLatin1Char('\n') + preset.name;
    if (key == m_presetKey)
        return;
    m_presetKey = key;
    // Later: a long press removes its chip from inside the chip's own timer.
    // The row's last item is the stretch that keeps the chips at its start.
    while (m_presetChips->count() > 1) {
        QLayoutItem* item = m_presetChips->takeAt(0);
        if (QWidget* chip = item->widget()) {
            // A hidden chip leaves the row's size at once, although it is deleted only later.
            chip->hide();
            chip->deleteLater();
        }
        delete item;
    }
    m_presetNone->setVisible(presets.isEmpty());
    m_presetScroll->setVisible(!presets.isEmpty());
    const QString tool = s.toolId;
    for (const StudioPreset& preset : presets) {
        auto* chip = new QPushButton(asButtonText(preset.name), m_presetBar);
        chip->setObjectName(QStringLiteral("studio-preset-chip"));
        chip->setToolTip(studioText(QStringLiteral("preset.chipTooltip")));
        chip->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid palette(mid); border-radius: 12px; padding: 4px 12px; }"));
        // A press held past the long-press time removes the preset; a shorter one applies it.
        auto* hold = new QTimer(chip);
        // The timer is a child of its chip and goes with it. It fires at most once per press,
        // after the platform's own press-and-hold time.
        hold->setSingleShot(true);
        hold->setInterval(QApplication::styleHints()->mousePressAndHoldInterval());
        auto held = std::make_shared<bool>(false);
        // The three handlers share one flag. A press clears it and starts the timer. Released
        // early, the click stops the timer and applies the preset. Held on, the timer sets the
        // flag and removes the preset, and a click that still follows finds the flag set and does
        // nothing.
        connect(chip, &QPushButton::pressed, hold, [hold, held] {
            *held = false;
            hold->start();
        });
        // Tool, name and data are copied into the handlers, because the list they come from ends
        // with this call while the chips live on.
        connect(hold, &QTimer::timeout, this, [this, tool, name = preset.name, held] {
            *held = true;
            m_options.workspace.presets->remove(tool, name);
        });
        connect(chip, &QPushButton::clicked, this, [this, hold, held, data = preset.data] {
            hold->stop();
            if (!*held)
                m_workspace->applyPreset(data);
        });
        // Before the stretch, so the chips keep the order of the presets.
        m_presetChips->insertWidget(m_presetChips->count() - 1, chip);
        // A new widget counts as hidden, and layouts leave hidden widgets out of their size. It
        // has to be shown before the row is measured below.
        chip->show();
    }
    // The row's height follows its chips.
    m_presetScroll->updateGeometry();
}

// Keeps, refreshes or replaces the step of the current tool. If the key is unchanged, the preview
// and the panel get the new state in place; otherwise the old content goes and the first matching
// case builds the new one: merge, no file, reading, a tool unfit for the source, a panel of its
// own, the basic panel, the placeholder.
void StudioScreen::rebuildToolStep()
{
    const StudioState& s = m_workspace->state();
    const StudioSource source = s.source();
    const bool convert = s.tool() == StudioToolId::convert;
    // Only the convert panel lays out one chip per target format; for the other tools the list
    // stays empty and adds nothing to the key.
    const QList<OutputFormat> targets = convert ? studioConvertTargets(source) : QList<OutputFormat>();
    // The step is made again only when what it shows changes, so typing and focus survive.
    QString key = s.toolId + QLatin1Char('|') + QString::number(int(s.filePath.has_value())) + QLatin1Char('|')
                  + QString::number(int(s.reading)) + QLatin1Char('|') + QString::number(s.fileGen);
    // The formats are part of the key because the basic panel makes its chips once, when it is
    // built. Another set of formats needs another panel.
    for (OutputFormat f : targets)
        key += outputFormatName(f);
    if (key == m_toolStepKey && m_toolStepContent) {
        showStudioToolPreview(m_preview, s.tool(), s);
        if (m_toolPanel)
            m_toolPanel->showState(s);
        return;
    }
    m_toolStepKey = key;
    // Both point into the content that is about to be deleted, so they are cleared first. The
    // cases that return early leave them null, which the refresh above allows for.
    m_toolPanel = nullptr;
    m_preview = nullptr;
    // The output row outlives the panels it stands in, and with it the name being typed.
    m_outputRow->hide();
    // The row is still a child of the old panel and would be deleted with it. It waits hidden on
    // the screen until placeOutputRow finds it a new place, and stays there for steps without a
    // process button.
    m_outputRow->setParent(this);
    // The old step leaves the layout at once; it may be the sender of the change that rebuilds it.
    if (m_toolStepContent) {
        m_toolStepContent->hide();
        m_toolStepContent->deleteLater();
    }
    m_toolStepContent = new QWidget(this);
    auto* column = new QVBoxLayout(m_toolStepContent);
    column->setContentsMargins(0, 0, 0, 0);
    m_toolStep->addWidget(m_toolStepContent);
    // The merge tool takes its own list of files, none chosen above.
    if (s.tool() == StudioToolId::merge) {
        // Handled before the test for a file, since this tool has none in filePath and would
        // otherwise show the waiting box. m_toolPanel stays null, so showState is not called for
        // this panel.
        QWidget* merge = createStudioToolPanel(s.tool(), *m_workspace, [this](QCoro::Task<> task) { run(std::move(task)); }, m_toolStepContent);
        column->addWidget(merge);
        placeOutputRow(merge);
        return;
    }
    if (!s.filePath) {
        // Nothing to set yet: a faint box with the tuning mark, its title and why it waits.
        const AppSemanticColors roles = AppColors::roles();
        auto* await = new QFrame(m_toolStepContent);
        await->setObjectName(QStringLiteral("studio-await-upload"));
        await->setStyleSheet(QStringLiteral("#studio-await-upload { background: %1; border: 1px solid %2; border-radius: 12px; }")
                                 .arg(AppColors::css(AppColors::withOpacity(roles.textPrimary, 0.03)), AppColors::css(roles.border)));
        auto* inner = new QVBoxLayout(await);
        inner->setContentsMargins(20, 24, 20, 24);
        inner->setSpacing(6);
        auto* mark = new QLabel(await);
        mark->setPixmap(studioZonePixmap(QStringLiteral("tune"), roles.textSecondary, 28));
        mark->setAlignment(Qt::AlignCenter);
        inner->addWidget(mark);
        auto* title = studioPlainLabel(studioText(QStringLiteral("awaitUpload.title")), await);
        title->setAlignment(Qt::AlignCenter);
        title->setStyleSheet(QStringLiteral("font-weight: 600;"));
        inner->addWidget(title);
        auto* subtitle = studioPlainLabel(studioText(QStringLiteral("awaitUpload.subtitle")), await);
        subtitle->setAlignment(Qt::AlignCenter);
        subtitle->setWordWrap(true);
        subtitle->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::css(roles.textSecondary)));
        inner->addWidget(subtitle);
        column->addWidget(await);
        return;
    }
    // Panels are built from the source's facts, which are not known yet. When reading ends the key
    // changes and this card is replaced.
    if (s.reading) {
        // A panel card with a small spinner in the accent beside the text, centred on one line.
        auto* reading = new QFrame(m_toolStepContent);
        reading->setObjectName(QStringLiteral("studio-reading-file"));
        auto* card = studioPanelCard(reading);
        auto* line = new QHBoxLayout();
        line->setSpacing(10);
        line->addStretch(1);
        auto* spinner = new TurningRing(2, 2, reading);
        spinner->setFixedSize(18, 18);
        line->addWidget(spinner);
        line->addWidget(studioPlainLabel(studioText(QStringLiteral("readingFile")), reading));
        line->addStretch(1);
        card->addLayout(line);
        column->addWidget(reading);
        return;
    }
    const StudioToolId tool = s.tool();
    const QString toolName = l10n(QStringLiteral("converter.") + studioTool(tool).nameKey());
    // These tools need a picture to work on, so a source with sound only gets an explanation in
    // place of their panel. The opposite case, a tool that makes a video out of sound, is turned
    // away further down.
    const bool videoOnlyTool = tool == StudioToolId::transform || tool == StudioToolId::resize || tool == StudioToolId::music
                               || tool == StudioToolId::overlay || tool == StudioToolId::blur || tool == StudioToolId::frames
                               || tool == StudioToolId::subtitles;
    // A view standing in for a tool's panel sits on the same card as the panels.
    auto onPanelCard = [this, column](QWidget* view) {
        auto* card = new QFrame(m_toolStepContent);
        card->setObjectName(QStringLiteral("studio-stand-in-card"));
        studioPanelCard(card)->addWidget(view);
        column->addWidget(card);
    };
    // Both refusals come before the preview is made, so none is built for a source that the tool
    // cannot take.
    if (videoOnlyTool && source.audioOnly()) {
        onPanelCard(new StudioPanelKit::ToolNotForAudio(toolName));
        return;
    }
    if (tool == StudioToolId::tovideo && !source.audioOnly()) {
        onPanelCard(new StudioPanelKit::ToolNotForVideo(toolName));
        return;
    }
    // Only the preview is made anew with the file: the tools that pick times or place things on
    // the picture watch it above their panel.
    m_preview = createStudioToolPreview(tool, *m_workspace, m_options.playback.value_or(StudioPlayback::standard()), m_toolStepContent);
    if (m_preview)
        column->addWidget(m_preview);
    // A tool with a panel of its own; the rest keep the step's basic panel or its stand-in.
    if (QWidget* own = createStudioToolPanel(tool, *m_workspace, [this](QCoro::Task<> task) { run(std::move(task)); }, m_toolStepContent)) {
        column->addWidget(own);
        placeOutputRow(own);
        return;
    }
    // Reached by tools without a panel of their own. Null means there is nothing to start with the
    // present source and settings, and the placeholder takes the step.
    StudioToolPanel* panel = makeToolPanel(tool, m_toolStepContent);
    if (!panel) {
        onPanelCard(new StudioPanelKit::ConfigurePlaceholder(tool));
        return;
    }
    // Only this kind of panel is remembered and refreshed through showState. It gets the state
    // once now, because its chips and its button are built without a selection.
    m_toolPanel = panel;
    panel->showState(s);
    column->addWidget(panel);
    placeOutputRow(panel);
}

void StudioScreen::placeOutputRow(QWidget* panel)
{
    // Right above the panel's first process button, in its column: a panel that shows that button
    // only in one of its views (the subtitle list, not its line editor) shows the row with it.
    for (StudioPanelKit::ProcessButton* button : panel->findChildren<StudioPanelKit::ProcessButton*>()) {
        // The row can only be inserted where the button is a direct item of its parent's box
        // layout. For a button in a nested layout or a grid the index is -1 and the next button is
        // tried; if none fits, the row stays hidden.
        QWidget* holder = button->parentWidget();
        auto* holderColumn = holder ? qobject_cast<QBoxLayout*>(holder->layout()) : nullptr;
        const int at = holderColumn ? holderColumn->indexOf(button) : -1;
        if (at < 0)
            continue;
        // A change of parent hides a widget, so the row is shown again after it has been inserted.
        m_outputRow->setParent(holder);
        holderColumn->insertWidget(at, m_outputRow);
        m_outputRow->show();
        return;
    }
}

namespace {

// The step of a tool whose own panel is not in yet: convert's format chips and the start button.
class StudioBasicToolPanel : public StudioToolPanel {
public:
    StudioBasicToolPanel(StudioWorkspace& workspace, QWidget* parent) : StudioToolPanel(parent), m_workspace(workspace)
    {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        const StudioState& s = workspace.state();
        if (s.tool() == StudioToolId::convert) {
            column->addWidget(new StudioPanelKit::FieldLabel(studioText(QStringLiteral("convert.format")), this));
            auto* chips = new QGridLayout();
            chips->setSpacing(4);
            int placed = 0;
            // Read once, when the panel is made. rebuildToolStep makes a new panel when the
            // formats change, so they need no refresh here.
            for (OutputFormat format : studioConvertTargets(s.source())) {
                // A tap only writes the format into the settings. Which chip is marked follows
                // from showState, so tapping cannot leave two chips marked.
                auto* chip = new StudioPanelKit::FormatChip(outputFormatName(format).toUpper(), false, [this, format] {
                    m_workspace.updateSettings([format](StudioSettings& settings, const StudioSource&) { settings.convertFormat = format; });
                }, this);
                // The format's name is kept on the chip for showState to compare; the visible text
                // is in capitals and would not match.
                chip->setProperty("format", outputFormatName(format));
                chip->setMinimumWidth(64);
                // Seven chips to a row: the eighth, with placed = 7, goes to row 1, column 0.
                chips->addWidget(chip, placed / 7, placed % 7);
                m_chips << chip;
                ++placed;
            }
            // The empty column after the seventh takes all the spare width, so the chips stay
            // together at the start.
            chips->setColumnStretch(7, 1);
            column->addLayout(chips);
        }
        m_start = new StudioPanelKit::ProcessButton(true, studioText(QStringLiteral("process")), [this] {
            QCoro::connect(m_workspace.process(), this, [] {});
        }, false, this);
        column->addWidget(m_start);
    }

    void showState(const StudioState& s) override
    {
        // Marks the format that results from source and settings together, which covers settings
        // that hold no choice fitting this source.
        const OutputFormat chosen = studioEffectiveConvertFormat(s.source(), s.settings);
        for (StudioPanelKit::FormatChip* chip : m_chips)
            chip->setSelected(chip->property("format").toString() == outputFormatName(chosen));
        // Processing can start only once a file is there and read; while it is being read, the
        // button is told so as well.
        m_start->setValues(s.filePath.has_value() && !s.reading, studioText(QStringLiteral("process")), s.reading);
    }

private:
    StudioWorkspace& m_workspace;
    QList<StudioPanelKit::FormatChip*> m_chips;
    StudioPanelKit::ProcessButton* m_start = nullptr;
};

} // namespace

// The one place where a tool finds its panel; none gives the stand-in of a tool without one.
StudioToolPanel* StudioScreen::makeToolPanel(StudioToolId tool, QWidget* parent)
{
    const StudioState& s = m_workspace->state();
    switch (tool) {
    default:
        // Compress gets the basic panel in any case. The other tools get it only if a recipe can
        // be made from the source and the settings; otherwise null tells rebuildToolStep to show
        // the placeholder.
        if (tool != StudioToolId::compress && !studioRecipe(tool, s.source(), s.settings))
            return nullptr;
        return new StudioBasicToolPanel(*m_workspace, parent);
    }
}

void StudioScreen::refreshJobs()
{
    // The section fetches jobs and hidden ids through the functions it was given, so nothing is
    // passed here.
    m_output->showAnew();
}

void StudioScreen::showLog(const ConversionJob& job)
{
    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("studio-log-dialog"));
    // The dialog deletes itself on closing. Code that runs later, such as the notice after
    // copying, may hold it only through a guarded pointer.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(studioText(QStringLiteral("log.title")));
    const AppThemeData theme = AppTheme::installed();
    auto* column = new QVBoxLayout(dialog);
    auto* heading = new QHBoxLayout();
    auto* icon = new QLabel(QStringLiteral(">_"), dialog);
    icon->setStyleSheet(QStringLiteral("color: %1; font-weight: 700; font-family: monospace;").arg(QColor::fromRgba(theme.roles.accent).name()));
    heading->addWidget(icon, 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout();
    auto* title = studioPlainLabel(studioText(QStringLiteral("log.title")), dialog);
    title->setStyleSheet(QStringLiteral("font-weight: 600;"));
    titles->addWidget(title);
    auto* name = new ElidedLabel(job.inputFilename, 1, dialog);
    name->setObjectName(QStringLiteral("studio-log-file"));
    name->setTextFormat(Qt::PlainText);
    titles->addWidget(name);
    heading->addLayout(titles, 1);
    auto* cross = new QToolButton(dialog);
    cross->setObjectName(QStringLiteral("studio-log-cross"));
    cross->setAutoRaise(true);
    cross->setText(QStringLiteral("\u2715"));
    cross->setToolTip(l10n(QStringLiteral("common.close")));
    cross->setAccessibleName(cross->toolTip());
    heading->addWidget(cross, 0, Qt::AlignTop);
    column->addLayout(heading);
    column->addWidget(studioDivider(false, dialog));
    // Read once on opening: lines written while the dialog is open do not appear in it.
    const std::optional<QString> log = m_options.jobLog ? m_options.jobLog(job.id) : std::nullopt;
    // A log of only blank lines says as little as none.
    const bool empty = !log || log->trimmed().isEmpty();
    if (empty) {
        auto* none = studioPlainLabel(studioText(QStringLiteral("log.empty")), dialog);
        none->setObjectName(QStringLiteral("studio-log-empty"));
        none->setAlignment(Qt::AlignCenter);
        none->setStyleSheet(QStringLiteral("color: %1; padding: 24px;").arg(QColor::fromRgba(theme.roles.textMuted).name()));
        column->addWidget(none, 1);
    } else {
        // A rich text box only for its line heights, which a plain one does not lay out; the log
        // itself goes in as plain text.
        auto* text = new QTextEdit(dialog);
        text->setObjectName(QStringLiteral("studio-log-text"));
        text->setAcceptRichText(false);
        text->setReadOnly(true);
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        mono.setPixelSize(14);
        text->setFont(mono);
        text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        text->setPlainText(*log);
        // Lines 1.45 times the size apart, which a dense log needs to be read line by line.
        QTextCursor whole(text->document());
        whole.select(QTextCursor::Document);
        QTextBlockFormat spaced;
        // 14 * 1.45 is 20.3, rounded up to 21 pixels per line. The height computed further down
        // uses the same expression and has to change together with this one.
        spaced.setLineHeight(std::ceil(14 * 1.45), QTextBlockFormat::FixedHeight);
        // Merging changes only the line height and leaves the blocks' other formatting as it was.
        whole.mergeBlockFormat(spaced);
        column->addWidget(text, 1);
    }
    auto* buttons = new QDialogButtonBox(dialog);
    if (!empty) {
        QPushButton* copy = buttons->addButton(studioText(QStringLiteral("log.copy")), QDialogButtonBox::ActionRole);
        copy->setObjectName(QStringLiteral("studio-log-copy"));
        copy->setIcon(AppIcon::icon(QStringLiteral("content_copy"), copy->palette().buttonText().color(), 18));
        // The handler needs its own copy, since the log read above is gone once this method
        // returns, long before the button is pressed.
        const QString copied = *log;
        connect(copy, &QPushButton::clicked, this, [this, copied, dialog] {
            run(studioCopyLog(copied, QPointer<StudioScreen>(this), QPointer<QDialog>(dialog)));
        });
    }
    buttons->addButton(l10n(QStringLiteral("common.close")), QDialogButtonBox::RejectRole);
    column->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    connect(cross, &QToolButton::clicked, dialog, &QDialog::reject);
    // At most 720 wide and 82 % of the window's height, 24 from its edges.
    const QWidget* frame = window();
    // In a window of 1000 by 800 the bounds are 656 high and 720 wide; in one 600 wide the width
    // is 600 - 48 = 552. Without a window the fixed values stand in.
    const int height = frame ? int(frame->height() * 0.82) : 600;
    const int width = frame ? std::min(720, frame->width() - 48) : 720;
    // The lower bounds of 320 and 240 win over the window's size, so in a very small window the
    // dialog stays usable and may be larger than the 82 % allow.
    dialog->setMaximumSize(std::max(320, width), std::max(240, height));
    // This hint contains the text box's default height, whatever the log's length. The block below
    // takes that part out and puts the height of the lines in.
    int wanted = dialog->sizeHint().height();
    if (auto* text = dialog->findChild<QTextEdit*>(QStringLiteral("studio-log-text"))) {
        // A short log takes only its lines' height; a long one fills the bound and scrolls.
        const int lines = text->document()->blockCount();
        // Ten lines need 10 * 21 = 210 pixels; with a document margin of 4 and a frame of 1 on
        // either side that makes 220. Lines that wrap count once, so such a log may scroll a
        // little earlier.
        const int textHeight = lines * int(std::ceil(14 * 1.45)) + 2 * int(text->document()->documentMargin()) + 2 * text->frameWidth();
        wanted = wanted - text->sizeHint().height() + textHeight;
    }
    // The upper bound is raised to at least 240 as well, because clamp requires that it is not
    // below the lower one.
    dialog->resize(std::max(320, width), std::clamp(wanted, 240, std::max(240, height)));
    // Returns at once, with the dialog modal to its window; no event loop is nested here.
    dialog->open();
}

namespace {

// The shared pointer is taken by value, so the player screens stay alive for as long as the page
// is open, even if the studio goes first. The result of the page is not used.
QCoro::Task<> showConversionResult(std::shared_ptr<PlayerScreens> screens, PlayerScreenLaunch launch, bool video)
{
    QCoro::Task<std::optional<PlayerHandoffResult>> showing =
        video ? screens->openVideoPlayerScreen(std::move(launch)) : screens->openAudioPlayerScreen(std::move(launch));
    co_await showing;
}

} // namespace

void StudioScreen::openResult(const ConversionJob& job)
{
    // A finished job outlives its file: the user may have moved or deleted it since, so the disk
    // is asked at each opening.
    if (!QFileInfo::exists(job.outputPath)) {
        showMessage(StudioMessageKind::error, l10n(QStringLiteral("converter.convertedFileNotFound")));
        return;
    }
    // The viewers take what the file kinds of the whole program take: what the studio writes
    // (FLV, WMA among them) opens as any download of that kind does.
    const QString name = QFileInfo(job.outputPath).fileName();
    const bool image = FileUtils::isImageFile(name);
    // A missing player is tested here for images too, so the code below can use it without a
    // further check.
    if (!m_options.player || (!image && !FileUtils::isVideoFile(name) && !FileUtils::isAudioFile(name))) {
        showMessage(StudioMessageKind::warning, l10n(QStringLiteral("converter.fileNotPlayable")));
        return;
    }
    const DownloadEntity entity = ConversionPlaybackAdapter::toDownloadEntity(job);
    if (image) {
        // The viewer takes the picture to start with and the list to leaf through; here the list
        // is that one picture.
        m_options.player->openImageViewerScreen(entity, {entity});
        return;
    }
    // A full page over the studio, playing at once, even while a mini player or a picture in
    // picture plays something else: the result is what the user asked to see.
    PlayerScreenLaunch launch;
    launch.download = entity;
    launch.autoPlay = true;
    // Every file that gets this far is video or sound, so the test for video alone picks the right
    // page.
    run(showConversionResult(m_options.player, std::move(launch), FileUtils::isVideoFile(name)));
}

QCoro::Task<std::optional<QString>> StudioScreen::pickFile(QString title, QStringList extensions)
{
    // Title and endings are taken by value, since a coroutine's frame may outlive the caller's
    // variables. A cancelled choice comes back as an empty list and is answered with no value.
    const QStringList chosen = m_options.chooseFiles(this, title, extensions, false);
    co_return chosen.isEmpty() ? std::nullopt : std::optional<QString>(chosen.first());
}

QCoro::Task<QStringList> StudioScreen::pickFiles(QString title, QStringList extensions)
{
    QStringList chosen = m_options.chooseFiles(this, title, extensions, true);
    co_return chosen;
}

QCoro::Task<std::optional<QString>> StudioScreen::pickFolder(QString title, QString start)
{
    // An empty path means the dialog was cancelled; it becomes no value, so the caller cannot take
    // it for a folder.
    const QString chosen = m_options.chooseFolder(this, title, start);
    co_return chosen.isEmpty() ? std::nullopt : std::optional<QString>(chosen);
}

QCoro::Task<QStringList> StudioScreen::pickFromDownloads(QList<StudioHomeFile> files, bool multiple)
{
    auto* dialog = new StudioHomePickerDialog(files, multiple, this);
    // Read when the dialog closes, before anything can delete it.
    auto chosen = std::make_shared<QStringList>();
    // finished comes before accepted, and the awaiting connection is made after this one.
    connect(dialog, &QDialog::finished, dialog, [dialog, chosen](int result) {
        if (result == QDialog::Accepted)
            *chosen = dialog->chosen();
    });
    // The dialog is a child of the screen and can be destroyed while it is open, so the raw
    // pointer is not used after the wait.
    QPointer<StudioHomePickerDialog> guard(dialog);
    dialog->open();
    co_await qCoro(dialog, &QDialog::finished);
    // Deleted only after the wait: the resumption is delivered through the dialog.
    if (guard)
        guard->deleteLater();
    // Cancelling leaves the shared list untouched, so the answer is an empty list.
    QStringList answer = *chosen;
    co_return answer;
}

QCoro::Task<std::optional<QString>> StudioScreen::askPresetName()
{
    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("studio-preset-name-dialog"));
    dialog->setWindowTitle(studioText(QStringLiteral("preset.saveTitle")));
    auto* column = new QVBoxLayout(dialog);
    auto* title = studioPlainLabel(studioText(QStringLiteral("preset.saveTitle")), dialog);
    title->setStyleSheet(QStringLiteral("font-weight: 600;"));
    column->addWidget(title);
    auto* field = new QLineEdit(dialog);
    field->setPlaceholderText(studioText(QStringLiteral("preset.nameHint")));
    field->setAccessibleName(field->placeholderText());
    column->addWidget(field);
    auto* buttons = new QDialogButtonBox(dialog);
    QPushButton* cancel = buttons->addButton(l10n(QStringLiteral("common.cancel")), QDialogButtonBox::RejectRole);
    QPushButton* save = buttons->addButton(l10n(QStringLiteral("common.save")), QDialogButtonBox::AcceptRole);
    // Enter saves: the cancel button never becomes the default.
    cancel->setAutoDefault(false);
    save->setDefault(true);
    column->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    // Stays without a value when the dialog is cancelled. Saving with only blanks in the field
    // gives an empty name instead, so the caller can tell the two apart.
    auto answer = std::make_shared<std::optional<QString>>();
    connect(dialog, &QDialog::finished, dialog, [field, answer](int result) {
        if (result == QDialog::Accepted)
            *answer = field->text().trimmed();
    });
    QPointer<QDialog> guard(dialog);
    dialog->open();
    // After opening, so that the user can type the name and press Enter without touching the
    // pointer.
    field->setFocus();
    co_await qCoro(dialog, &QDialog::finished);
    if (guard)
        guard->deleteLater();
    std::optional<QString> name = *answer;
    co_return name;
}

void StudioScreen::showMessage(StudioMessageKind kind, const QString& text)
{
    switch (kind) {
    case StudioMessageKind::info: AppSnackBar::info(this, text); break;
    case StudioMessageKind::warning: AppSnackBar::warning(this, text); break;
    case StudioMessageKind::error: AppSnackBar::error(this, text); break;
    }
}

void StudioScreen::scrollToEnd()
{
    // The page's length at this moment is the target. No start value is given, so the motion
    // begins wherever the bar stands, and the animation deletes itself when it is over.
    QScrollBar* bar = m_scroll->verticalScrollBar();
    auto* animation = new QPropertyAnimation(bar, "value", this);
    animation->setDuration(350);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    animation->setEndValue(bar->maximum());
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void StudioScreen::paintEvent(QPaintEvent*)
{
    // The whole studio stands on the theme's first surface; its parts paint only what is theirs.
    QPainter painter(this);
    // Shows through the sidebar, the process page and the chip row because studioSeeThrough
    // switched off their own fills.
    painter.fillRect(rect(), AppColors::qcolor(AppColors::roles().surface1));
}

void StudioScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The width is known only here, so the choice between sidebar and band is made with each
    // change of size.
    placeSidebar();
}

void StudioScreen::placeSidebar()
{
    // Narrower than the sidebar and a workspace fit side by side, the tools stand in a band above.
    const bool beside = width() >= kStudioSideBySideWidth;
    const QBoxLayout::Direction direction = beside ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    // Resizing calls this many times, so nothing is touched while the form already fits. The
    // sidebar's minimum width is part of the test: it is m_sidebarWidth beside the workspace and 0
    // in the band. At 860 pixels the sidebar stands beside, at 859 above.
    if (m_frame->direction() == direction && m_sidebar->minimumWidth() == (beside ? m_sidebarWidth : 0))
        return;
    m_frame->setDirection(direction);
    if (beside) {
        // The band's fixed height set minimum and maximum alike. Both have to be released before
        // the sidebar can again be as tall as the window.
        m_sidebar->setMinimumHeight(0);
        m_sidebar->setMaximumHeight(QWIDGETSIZE_MAX);
        m_sidebar->setFixedWidth(m_sidebarWidth);
        m_sidebarDivider->setFixedSize(1, QWIDGETSIZE_MAX);
        m_sidebarDivider->setMinimumHeight(0);
    } else {
        // The fixed width is released in the same way, so that the band can span the whole window;
        // the zero set here is also what the early return looks for.
        m_sidebar->setMinimumWidth(0);
        m_sidebar->setMaximumWidth(QWIDGETSIZE_MAX);
        m_sidebar->setFixedHeight(kStudioBandHeight);
        m_sidebarDivider->setFixedSize(QWIDGETSIZE_MAX, 1);
        // With no minimum along its length, the divider does not keep the window from becoming
        // narrower.
        m_sidebarDivider->setMinimumWidth(0);
    }
}

bool StudioScreen::takesDroppedFiles() const
{
    // Only the file zone and the batch list take files from a drop on the studio; the merge panel
    // takes its own, and nothing hidden may be chosen behind the library.
    const StudioState& s = m_workspace->state();
    return s.mode == StudioMode::process && s.tool() != StudioToolId::merge;
}

bool StudioScreen::overFileZone(const QPoint& at) const
{
    // The zone lies inside a scrolling page, so its corner is mapped to the screen's coordinates
    // first. While the batch list stands in its place the zone is hidden and does not light up,
    // although the drop is still taken.
    return m_fileZone->isVisible() && QRect(m_fileZone->mapTo(this, QPoint(0, 0)), m_fileZone->size()).contains(at);
}

void StudioScreen::dragEnterEvent(QDragEnterEvent* event)
{
    // Left unaccepted, the drag is refused: things that are not files or links, and any drag while
    // the library or the merge tool is open.
    if (event->mimeData()->hasUrls() && takesDroppedFiles()) {
        event->acceptProposedAction();
        // A drop anywhere on the studio is taken, but the zone lights up only under the files.
        m_workspace->setDragOver(overFileZone(event->position().toPoint()));
    }
}

void StudioScreen::dragMoveEvent(QDragMoveEvent* event)
{
    if (!event->mimeData()->hasUrls() || !takesDroppedFiles())
        return;
    event->acceptProposedAction();
    // Entering and leaving the zone within the studio gives no events of its own, so each move
    // tests the position anew. The zone frame ignores repeated equal values.
    m_workspace->setDragOver(overFileZone(event->position().toPoint()));
}

void StudioScreen::dragLeaveEvent(QDragLeaveEvent* event)
{
    Q_UNUSED(event);
    m_workspace->setDragOver(false);
}

void StudioScreen::dropEvent(QDropEvent* event)
{
    // A drop is not followed by a leave event, so the highlight is taken back here, and before the
    // return below, so that it also goes when the drop is refused.
    m_workspace->setDragOver(false);
    if (!takesDroppedFiles())
        return;
    QStringList paths;
    // Links to pages can be dragged like files; only those that point to a file on this machine
    // are kept.
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            paths << url.toLocalFile();
    const StudioState& s = m_workspace->state();
    // The same two conditions that show the batch list in setValues decide where the files go, so
    // a drop lands in the step that is on the screen.
    run(s.batchMode && s.toolSupportsBatch() ? m_workspace->batchAddPaths(paths) : m_workspace->drop(paths));
    event->acceptProposedAction();
}

} // namespace tarvo
