#include "features/home/presentation/header/batch_url_import_dialog.h"

#include "core/l10n/localization.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "core/utils/concurrent_run.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/elided_label.h"

#include <QCoroSignal>
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QEasingCurve>
#include <QFrame>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>
#include <QTextBlock>
#include <QToolTip>
#include <QVariantAnimation>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QScrollBar>
#include <QTextDocument>
#include <QTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

namespace tarvo {


namespace {

constexpr int kBatchGutterWidth = 42;
constexpr int kBatchGutterRightPadding = 9;
constexpr int kBatchEditorPadding = 12;
constexpr int kBatchHandleHeight = 16;
constexpr int kBatchConcurrencyInset = 16;
constexpr double kBatchEditorLineHeight = 1.45;

QRgb batchRiskMix(QRgb from, QRgb to, double t)
{
    t = std::clamp(t, 0.0, 1.0);
    const auto mix = [t](int a, int b) { return int(std::lround(a + (b - a) * t)); };
    return qRgba(mix(qRed(from), qRed(to)), mix(qGreen(from), qGreen(to)), mix(qBlue(from), qBlue(to)),
                 mix(qAlpha(from), qAlpha(to)));
}

// How risky a number of downloads at once is, from safe to high risk, along the slider.
struct BatchRiskColours {
    QRgb safe, balanced, risk, highRisk;
    static BatchRiskColours fromTheme()
    {
        const AppSemanticColors roles = AppTheme::installed().roles;
        return {roles.success, batchRiskMix(roles.success, roles.warning, 0.45), roles.warning, roles.danger};
    }
    QRgb at(double t) const
    {
        if (t <= 0.25)
            return batchRiskMix(safe, balanced, t / 0.25);
        if (t <= 0.625)
            return batchRiskMix(balanced, risk, (t - 0.25) / 0.375);
        return batchRiskMix(risk, highRisk, (t - 0.625) / 0.375);
    }
};

// The link field: the gutter reads where each of its lines was laid out. A rich text box only
// for its line heights, which a plain one does not lay out; what is typed, pasted or dropped goes
// in as plain text, and every line it makes takes the field's line height.
class BatchUrlField : public QTextEdit {
public:
    explicit BatchUrlField(QWidget* parent = nullptr) : QTextEdit(parent)
    {
        setAcceptRichText(false);
        setAutoFormatting(QTextEdit::AutoNone);
        connect(document(), &QTextDocument::contentsChange, this,
                [this](int from, int, int added) { spaceLines(from, added); });
    }
    // Where the block lies in the viewport's coordinates.
    QRectF placeOf(const QTextBlock& block) const
    {
        return document()->documentLayout()->blockBoundingRect(block).translated(-horizontalScrollBar()->value(),
                                                                               -verticalScrollBar()->value());
    }
    // The distance between two lines' tops: 1.45 times the font's size.
    int linePitch() const { return int(std::ceil(QFontInfo(font()).pixelSize() * kBatchEditorLineHeight)); }
    std::function<void()> scrolled;

protected:
    void scrollContentsBy(int dx, int dy) override
    {
        QTextEdit::scrollContentsBy(dx, dy);
        if (scrolled)
            scrolled();
    }
    // Pasted or dropped text goes in as typed text does, its new lines taking the line's spacing
    // at once, and any formatting offered beside it is left behind.
    void insertFromMimeData(const QMimeData* source) override
    {
        if (!source || !source->hasText())
            return;
        QTextCursor cursor = textCursor();
        cursor.insertText(source->text());
        setTextCursor(cursor);
        ensureCursorVisible();
    }
    void changeEvent(QEvent* event) override
    {
        QTextEdit::changeEvent(event);
        if (event->type() == QEvent::FontChange)
            spaceLines(0, document()->characterCount());
    }

private:
    // Gives the blocks an edit touched the line height. A pasted block of lines arrives without
    // it; the change joins the edit that made them, so undo takes both back together.
    void spaceLines(int from, int added)
    {
        const int pitch = linePitch();
        const auto spaced = [pitch](const QTextBlock& block) {
            const QTextBlockFormat format = block.blockFormat();
            return format.lineHeightType() == QTextBlockFormat::FixedHeight && format.lineHeight() == pitch;
        };
        // The first and the last of the touched blocks without it, changed in one go.
        QTextBlock first = document()->findBlock(from);
        QTextBlock last = document()->findBlock(from + added);
        if (!last.isValid())
            last = document()->lastBlock();
        while (first.isValid() && spaced(first) && first != last)
            first = first.next();
        while (last.isValid() && spaced(last) && last != first)
            last = last.previous();
        if (!first.isValid() || !last.isValid() || (first == last && spaced(first)))
            return;
        QTextDocument* text = document();
        // With nothing to undo (the opening text, a new font) the spacing is no step of its own.
        const bool unrecorded = text->isUndoRedoEnabled() && !text->isUndoAvailable() && !text->isRedoAvailable();
        if (unrecorded)
            text->setUndoRedoEnabled(false);
        QTextCursor cursor(text);
        cursor.joinPreviousEditBlock();
        cursor.setPosition(first.position());
        cursor.setPosition(last.position(), QTextCursor::KeepAnchor);
        QTextBlockFormat format;
        format.setLineHeight(pitch, QTextBlockFormat::FixedHeight);
        cursor.mergeBlockFormat(format);
        cursor.endEditBlock();
        if (unrecorded)
            text->setUndoRedoEnabled(true);
    }
};

// The line numbers beside the field: each at the top of its line's row, the row as tall as the
// line's wrapped text, moving with the field's scrolling. Screen readers skip it.
class BatchUrlLineGutter : public QWidget {
public:
    BatchUrlLineGutter(BatchUrlField* field, QWidget* parent) : QWidget(parent), m_field(field)
    {
        setFixedWidth(kBatchGutterWidth);
        setAccessibleName(QString());
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    QList<QRect> rows() const
    {
        QList<QRect> rows;
        const int pitch = m_field->linePitch();
        for (QTextBlock block = m_field->document()->firstBlock(); block.isValid(); block = block.next())
            rows << rowOf(block, pitch);
        return rows;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const AppThemeData theme = AppTheme::installed();
        QFont font = AppTypography::textTheme().bodySmall.font(m_field->font());
        painter.setFont(font);
        painter.setPen(QColor::fromRgba(theme.roles.textMuted));
        const int lineHeight = QFontMetrics(m_field->font()).lineSpacing();
        const int pitch = m_field->linePitch();
        // From the first line in view to the last: a long list is not walked whole on each paint.
        for (QTextBlock block = m_field->cursorForPosition(QPoint(0, 0)).block(); block.isValid(); block = block.next()) {
            const QRect row = rowOf(block, pitch);
            if (row.top() > height())
                break;
            if (row.bottom() < 0)
                continue;
            const QRect place(0, row.top(), kBatchGutterWidth - kBatchGutterRightPadding, lineHeight);
            // Figures of one width, so the numbers stand in a column whatever their digits.
            drawTabularFigures(painter, place, Qt::AlignRight | Qt::AlignVCenter, QString::number(block.blockNumber() + 1),
                               font, Qt::LeftToRight);
        }
    }

private:
    QRect rowOf(const QTextBlock& block, int pitch) const
    {
        const int top = m_field->viewport()->mapTo(window(), QPoint(0, 0)).y() - mapTo(window(), QPoint(0, 0)).y();
        const QRectF place = m_field->placeOf(block);
        // Each of the block's lines takes one step of the line height; the box the layout
        // reports ends at the last line's ink.
        const int lines = block.layout() ? std::max(1, block.layout()->lineCount()) : 1;
        return QRect(0, top + int(std::lround(place.top())), kBatchGutterWidth, lines * pitch);
    }

private:
    BatchUrlField* m_field;
};

// The bar under the field that a vertical drag resizes the editor with.
class BatchUrlResizeHandle : public QWidget {
public:
    explicit BatchUrlResizeHandle(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("batch-url-resize-handle"));
        setFixedHeight(kBatchHandleHeight);
        setCursor(Qt::SizeVerCursor);
    }
    std::function<void(int dy)> dragged;

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        m_last = event->globalPosition().y();
        event->accept();
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (!(event->buttons() & Qt::LeftButton) || !m_last)
            return;
        const double y = event->globalPosition().y();
        const int dy = int(std::lround(y - *m_last));
        if (dy == 0)
            return;
        *m_last += dy;
        if (dragged)
            dragged(dy);
    }
    void mouseReleaseEvent(QMouseEvent*) override { m_last.reset(); }
    void paintEvent(QPaintEvent*) override
    {
        // The drag mark at the end of the bar: two short strokes.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor::fromRgba(AppTheme::installed().roles.textMuted), 1.5, Qt::SolidLine, Qt::RoundCap));
        const double right = layoutDirection() == Qt::RightToLeft ? 20 : width() - 8;
        const double mid = height() / 2.0;
        painter.drawLine(QPointF(right - 12, mid - 2), QPointF(right, mid - 2));
        painter.drawLine(QPointF(right - 12, mid + 2), QPointF(right, mid + 2));
    }

private:
    std::optional<double> m_last;
};

// The editor's box: its border, wider while the field has the focus.
class BatchUrlEditorBox : public QFrame {
public:
    BatchUrlEditorBox(QWidget* field, QWidget* parent) : QFrame(parent), m_field(field) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppThemeData theme = AppTheme::installed();
        const bool focused = m_field->hasFocus();
        const double border = focused ? 1.5 : 1.0;
        painter.setPen(QPen(QColor::fromRgba(focused ? theme.roles.focus : theme.roles.border), border));
        painter.setBrush(QColor::fromRgba(theme.roles.surface1));
        const QRectF edge = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
        painter.drawRoundedRect(edge, 10, 10);
    }

private:
    QWidget* m_field;
};

// The slider of downloads at a time, 1 to 9: a track coloured from safe to high risk with a dot
// for each value, and a thumb in the colour of where it stands.
class BatchRiskSlider : public QSlider {
public:
    explicit BatchRiskSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent)
    {
        setRange(1, 9);
        setSingleStep(1);
        setPageStep(1);
        setFixedHeight(36);
        // A number line, as the milestones under it are: 1 at the left in every language.
        setLayoutDirection(Qt::LeftToRight);
    }

    double xOf(double t) const
    {
        const double along = kBatchConcurrencyInset + t * (width() - 2 * kBatchConcurrencyInset);
        return layoutDirection() == Qt::RightToLeft ? width() - along : along;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const BatchRiskColours colours = BatchRiskColours::fromTheme();
        const double mid = height() / 2.0;
        const double start = xOf(0), end = xOf(1);
        QLinearGradient gradient(QPointF(start, mid), QPointF(end, mid));
        gradient.setColorAt(0, QColor::fromRgba(colours.safe));
        gradient.setColorAt(0.25, QColor::fromRgba(colours.balanced));
        gradient.setColorAt(0.625, QColor::fromRgba(colours.risk));
        gradient.setColorAt(1, QColor::fromRgba(colours.highRisk));
        const double track = 3;
        painter.setPen(Qt::NoPen);
        painter.setBrush(gradient);
        painter.drawRoundedRect(QRectF(std::min(start, end), mid - track / 2, std::abs(end - start), track), track / 2, track / 2);
        for (int i = 0; i <= 8; ++i) {
            painter.setBrush(QColor::fromRgba(colours.at(i / 8.0)));
            painter.drawEllipse(QPointF(xOf(i / 8.0), mid), 3.2, 3.2);
        }
        const double t = (value() - 1) / 8.0;
        const QColor thumb = QColor::fromRgba(colours.at(t));
        if (isSliderDown() || hasFocus()) {
            QColor overlay = thumb;
            overlay.setAlphaF(0.16);
            painter.setBrush(overlay);
            painter.drawEllipse(QPointF(xOf(t), mid), 16, 16);
        }
        painter.setBrush(thumb);
        painter.drawEllipse(QPointF(xOf(t), mid), 8, 8);
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return QSlider::mousePressEvent(event);
        setSliderDown(true);
        follow(event->position().x());
        event->accept();
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (isSliderDown())
            follow(event->position().x());
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (isSliderDown())
            follow(event->position().x());
        setSliderDown(false);
        QToolTip::hideText();
        update();
    }

private:
    // The whole value nearest the pointer, with the value shown above the thumb while dragging.
    void follow(double x)
    {
        const double span = std::max(1, width() - 2 * kBatchConcurrencyInset);
        double along = layoutDirection() == Qt::RightToLeft ? width() - x : x;
        const int chosen = std::clamp(int(std::lround(1 + 8 * (along - kBatchConcurrencyInset) / span)), 1, 9);
        setValue(chosen);
        const QPoint above(int(xOf((chosen - 1) / 8.0)), 0);
        QToolTip::showText(mapToGlobal(above), QString::number(chosen), this);
        update();
    }
};

// The four labelled values under the slider, each over its place on the track; the numbers stay
// left to right whatever the language's direction.
class BatchConcurrencyMilestones : public QWidget {
public:
    explicit BatchConcurrencyMilestones(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("batch-concurrency-milestones"));
        setFixedHeight(38);
        setLayoutDirection(Qt::LeftToRight);
        const BatchRiskColours colours = BatchRiskColours::fromTheme();
        const Milestone milestones[] = {{1, "homeBatchConcurrency.safe", colours.safe, 0.0, -0.3},
                                        {3, "homeBatchConcurrency.balanced", colours.balanced, 0.25, -0.5},
                                        {6, "homeBatchConcurrency.risk", colours.risk, 0.625, -0.5},
                                        {9, "homeBatchConcurrency.highRisk", colours.highRisk, 1.0, -0.7}};
        for (const Milestone& m : milestones) {
            Placed placed{m, new TabularLabel(QString::number(m.value), this), new QLabel(l10n(QString::fromLatin1(m.key)), this)};
            placed.number->setObjectName(QStringLiteral("batch-concurrency-milestone-value-") + QString::number(m.value));
            placed.caption->setObjectName(QStringLiteral("batch-concurrency-milestone-label-") + QString::number(m.value));
            const QString colour = AppColors::css(m.colour);
            QFont bold = placed.number->font();
            bold.setBold(true);
            placed.number->setFont(bold);
            for (QLabel* label : {placed.number, placed.caption}) {
                label->setTextFormat(Qt::PlainText);
                label->setStyleSheet(QStringLiteral("color: %1;").arg(colour));
                label->adjustSize();
            }
            m_placed.append(placed);
        }
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        for (const Placed& p : std::as_const(m_placed)) {
            const double x = kBatchConcurrencyInset + p.milestone.progress * (width() - 2 * kBatchConcurrencyInset);
            p.number->adjustSize();
            p.caption->adjustSize();
            p.number->move(int(std::lround(x - p.number->width() / 2.0)), 0);
            // Kept inside the area: the last caption would otherwise run past the dialog's edge.
            const int left = int(std::lround(x + p.milestone.captionShift * p.caption->width()));
            p.caption->move(std::clamp(left, 0, std::max(0, width() - p.caption->width())), 19);
        }
    }

private:
    struct Milestone {
        int value;
        const char* key;
        QRgb colour;
        double progress;
        double captionShift;
    };
    struct Placed {
        Milestone milestone;
        QLabel* number;
        QLabel* caption;
    };
    QList<Placed> m_placed;
};

} // namespace

BatchUrlImportDialog::BatchUrlImportDialog(const QString& initialText, std::function<void(const QString&)> onDraft,
                                           BatchConcurrencySetting concurrency, QWidget* parent)
    : QDialog(parent), m_onDraft(std::move(onDraft)), m_concurrency(std::move(concurrency))
{
    setObjectName(QStringLiteral("batch-url-import-dialog"));
    setWindowTitle(l10n(QStringLiteral("homeBatchDownload.title")));
    setModal(true);
    const AppThemeData theme = AppTheme::installed();
    auto* column = new QVBoxLayout(this);
    column->setSpacing(8);

    auto* field = new BatchUrlField(nullptr);
    m_editor = field;
    m_editorBox = new BatchUrlEditorBox(field, this);
    m_editorBox->setObjectName(QStringLiteral("batch-url-editor"));
    m_editorBox->setFixedHeight(kEditorStartHeight);
    auto* boxColumn = new QVBoxLayout(m_editorBox);
    boxColumn->setContentsMargins(2, 2, 2, 0);
    boxColumn->setSpacing(0);
    auto* textRow = new QHBoxLayout();
    textRow->setContentsMargins(0, 0, 0, 0);
    textRow->setSpacing(0);
    auto* gutter = new BatchUrlLineGutter(field, m_editorBox);
    m_gutter = gutter;
    textRow->addWidget(gutter);
    field->setParent(m_editorBox);
    m_editor->setObjectName(QStringLiteral("batch-url-import-field"));
    m_editor->setAccessibleName(l10n(QStringLiteral("homeBatchDownload.title")));
    m_editor->setPlaceholderText(l10n(QStringLiteral("homeBatchDownload.emptyHint")));
    m_editor->setLineWrapMode(QTextEdit::WidgetWidth);
    m_editor->setFrameShape(QFrame::NoFrame);
    m_editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_editor->document()->setDocumentMargin(kBatchEditorPadding);
    m_editor->viewport()->setAutoFillBackground(false);
    m_editor->setStyleSheet(QStringLiteral("QTextEdit { background: transparent; border: none; padding: 0; }"));
    m_editor->setPlainText(initialText);
    m_editor->moveCursor(QTextCursor::End);
    m_editor->installEventFilter(this);
    textRow->addWidget(m_editor, 1);
    boxColumn->addLayout(textRow, 1);
    auto* handle = new BatchUrlResizeHandle(m_editorBox);
    handle->dragged = [this](int dy) { resizeEditorBy(dy); };
    boxColumn->addWidget(handle);
    column->addWidget(m_editorBox);
    m_lastText = m_editor->toPlainText();
    field->scrolled = [gutter] { gutter->update(); };
    m_heightAnimation = new QVariantAnimation(this);
    m_heightAnimation->setDuration(80);
    m_heightAnimation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_heightAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& height) { m_editorBox->setFixedHeight(height.toInt()); });
    // The numbers and the border follow every change of the text, the layout and the focus.
    connect(m_editor->document()->documentLayout(), &QAbstractTextDocumentLayout::update, gutter, [gutter] { gutter->update(); });
    connect(qApp, &QApplication::focusChanged, m_editorBox, [this] { m_editorBox->update(); });

    // A fixed slot, so the layout does not jump as the status appears.
    auto* slot = new QWidget(this);
    slot->setObjectName(QStringLiteral("batch-url-import-status-slot"));
    slot->setFixedHeight(40);
    auto* slotColumn = new QVBoxLayout(slot);
    slotColumn->setContentsMargins(0, 0, 0, 0);
    m_status = new QWidget(slot);
    m_status->setObjectName(QStringLiteral("batch-url-import-status"));
    auto* statusRow = new QHBoxLayout(m_status);
    statusRow->setContentsMargins(0, 0, 0, 0);
    statusRow->setSpacing(8);
    m_statusIcon = new QLabel(m_status);
    m_statusIcon->setFixedSize(16, 16);
    statusRow->addWidget(m_statusIcon, 0, Qt::AlignTop);
    auto* statusLines = new QVBoxLayout();
    statusLines->setContentsMargins(0, 0, 0, 0);
    statusLines->setSpacing(0);
    m_statusText = new QLabel(m_status);
    m_statusText->setObjectName(QStringLiteral("batch-url-import-status-counts"));
    m_statusText->setTextFormat(Qt::PlainText);
    QFont semiBold = m_statusText->font();
    semiBold.setWeight(QFont::DemiBold);
    m_statusText->setFont(semiBold);
    statusLines->addWidget(m_statusText);
    m_statusDetail = new QLabel(m_status);
    m_statusDetail->setObjectName(QStringLiteral("batch-url-import-status-duplicates"));
    m_statusDetail->setTextFormat(Qt::PlainText);
    m_statusDetail->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::css(theme.roles.textSecondary)));
    statusLines->addWidget(m_statusDetail);
    statusRow->addLayout(statusLines, 1);
    slotColumn->addWidget(m_status);
    slotColumn->addStretch(1);
    column->addWidget(slot);

    auto* section = new QWidget(this);
    section->setObjectName(QStringLiteral("batch-concurrency-section"));
    auto* sectionColumn = new QVBoxLayout(section);
    sectionColumn->setContentsMargins(0, 0, 0, 0);
    sectionColumn->setSpacing(4);
    auto* titleRow = new QHBoxLayout();
    auto* title = new QLabel(l10n(QStringLiteral("settings.concurrentDownloads")), section);
    title->setTextFormat(Qt::PlainText);
    titleRow->addWidget(title, 1);
    // Figures of one width, so the badge keeps its size as the value changes.
    m_valueBadge = new TabularLabel(QString(), section);
    m_valueBadge->setObjectName(QStringLiteral("batch-concurrency-value"));
    m_valueBadge->setMinimumSize(30, 26);
    m_valueBadge->setAlignment(Qt::AlignCenter);
    m_valueBadge->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 8px; padding: 0 8px; font-weight: 600; }")
                                    .arg(AppColors::css(theme.roles.surface2)));
    titleRow->addWidget(m_valueBadge);
    sectionColumn->addLayout(titleRow);
    m_slider = new BatchRiskSlider(section);
    m_slider->setObjectName(QStringLiteral("batch-concurrency-slider"));
    sectionColumn->addWidget(m_slider);
    sectionColumn->addWidget(new BatchConcurrencyMilestones(section));
    auto* warningRow = new QHBoxLayout();
    warningRow->setSpacing(8);
    auto* warningIcon = new QLabel(section);
    warningIcon->setObjectName(QStringLiteral("batch-concurrency-warning-icon"));
    warningIcon->setPixmap(AppIcon::icon(QStringLiteral("warning_rounded"), QColor::fromRgba(theme.roles.warning), 17).pixmap(17, 17));
    warningIcon->setFixedSize(17, 17);
    warningRow->addWidget(warningIcon, 0, Qt::AlignTop);
    QLabel* warning = wrappedBodyLabel(l10n(QStringLiteral("homeBatchConcurrency.warning")), section);
    warning->setObjectName(QStringLiteral("batch-concurrency-warning"));
    warningRow->addWidget(warning, 1);
    sectionColumn->addLayout(warningRow);
    column->addWidget(section);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto* cancel = new QPushButton(l10n(QStringLiteral("common.cancel")), this);
    cancel->setObjectName(QStringLiteral("batch-url-import-cancel"));
    cancel->setFixedSize(168, 48);
    buttons->addWidget(cancel);
    m_confirm = new QPushButton(this);
    m_confirm->setObjectName(QStringLiteral("batch-url-import-confirm"));
    m_confirm->setFixedSize(168, 48);
    m_confirm->setDefault(false);
    m_confirm->setAutoDefault(false);
    buttons->addWidget(m_confirm);
    column->addLayout(buttons);

    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_confirm, &QPushButton::clicked, this, &BatchUrlImportDialog::submit);
    connect(m_editor, &QTextEdit::textChanged, this, &BatchUrlImportDialog::onTextChanged);
    connect(m_slider, &QSlider::valueChanged, this, [this](int value) {
        m_valueBadge->setText(QString::number(value));
        this->section()->setAccessibleName(l10n(QStringLiteral("homeBatchConcurrency.semantics"),
                                          {{QStringLiteral("count"), QString::number(value)}}));
        if (m_concurrency.read && m_concurrency.write && shownConcurrency(m_concurrency.read()) != value)
            m_concurrency.write(value);
    });
    // Ctrl+Enter confirms wherever the focus is in the dialog (the field's own Enter is a new line).
    for (const QKeySequence& keys : {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
        auto* confirmKeys = new QShortcut(keys, this);
        confirmKeys->setContext(Qt::WidgetWithChildrenShortcut);
        connect(confirmKeys, &QShortcut::activated, this, &BatchUrlImportDialog::submit);
    }
    // The value follows the setting however it changes.
    if (m_concurrency.follow)
        m_concurrency.follow(this, [self = QPointer<BatchUrlImportDialog>(this)] {
            if (self)
                self->refreshConcurrency();
        });
    refreshConcurrency();
    reparse();
    resize(600, sizeHint().height());
    m_editor->setFocus(Qt::OtherFocusReason);
}

void BatchUrlImportDialog::resizeEditorBy(int dy)
{
    const int next = std::clamp(m_editorHeight + dy, kEditorMinHeight, kEditorMaxHeight);
    if (next == m_editorHeight)
        return;
    m_editorHeight = next;
    m_heightAnimation->stop();
    m_heightAnimation->setStartValue(m_editorBox->height());
    m_heightAnimation->setEndValue(next);
    m_heightAnimation->start();
}

QList<QRect> BatchUrlImportDialog::gutterRows() const { return static_cast<BatchUrlLineGutter*>(m_gutter)->rows(); }

QWidget* BatchUrlImportDialog::section() const { return findChild<QWidget*>(QStringLiteral("batch-concurrency-section")); }

void BatchUrlImportDialog::refreshConcurrency()
{
    const int stored = m_concurrency.read ? m_concurrency.read() : 3;
    const int shown = shownConcurrency(stored);
    {
        const QSignalBlocker block(m_slider);
        m_slider->setValue(shown);
    }
    m_valueBadge->setText(QString::number(shown));
    section()->setAccessibleName(
        l10n(QStringLiteral("homeBatchConcurrency.semantics"), {{QStringLiteral("count"), QString::number(shown)}}));
    // A stored value above the slider's end is lowered to it once; one below 1 is only shown as 1.
    if (stored > 9 && !m_writeBackPending && m_concurrency.write) {
        m_writeBackPending = true;
        QTimer::singleShot(0, this, [this] {
            m_concurrency.write(9);
            m_writeBackPending = false;
        });
    }
}

void BatchUrlImportDialog::onTextChanged()
{
    if (m_formatting)
        return;
    const QString proposed = m_editor->toPlainText();
    // A change of the lines' spacing alone is no edit of the text.
    if (proposed == m_lastText)
        return;
    const int caret = m_editor->textCursor().position();
    const TextEditingValue formatted = BatchUrlPasteFormatter::formatEditUpdate(
        TextEditingValue{m_lastText, -1, -1, -1, -1}, TextEditingValue{proposed, caret, caret, -1, -1});
    if (formatted.text != proposed) {
        m_formatting = true;
        // The rewrite joins the edit that asked for it: one undo takes the paste back whole, and
        // one redo brings it back as it was put on its lines.
        QTextCursor cursor(m_editor->document());
        cursor.joinPreviousEditBlock();
        cursor.select(QTextCursor::Document);
        cursor.insertText(formatted.text);
        cursor.endEditBlock();
        QTextCursor placed = m_editor->textCursor();
        placed.setPosition(std::clamp(formatted.selectionExtent, 0, static_cast<int>(formatted.text.size())));
        m_editor->setTextCursor(placed);
        m_formatting = false;
    }
    // The document's text is read once per change: it is the costly part of a long list.
    m_lastText = formatted.text == proposed ? proposed : m_editor->toPlainText();
    if (m_onDraft)
        m_onDraft(m_lastText);
    reparse(m_lastText);
}

bool BatchUrlImportDialog::parseIsCurrent() const { return m_parsedText == m_editor->toPlainText(); }

void BatchUrlImportDialog::reparse() { reparse(m_editor->toPlainText()); }

void BatchUrlImportDialog::reparse(const QString& text)
{
    if (text.trimmed().isEmpty()) {
        applyParse(text, std::nullopt);
        return;
    }
    if (text.size() <= kBackgroundParseChars) {
        applyParse(text, BatchImportService::parseUrls(text));
        return;
    }
    // One count at a time; when it ends, the text as it is then is counted next.
    if (m_parseRunning)
        return;
    m_parseRunning = true;
    auto* watcher = new QFutureWatcher<BatchImportResult>(this);
    connect(watcher, &QFutureWatcher<BatchImportResult>::finished, this, [this, watcher, text] {
        watcher->deleteLater();
        m_parseRunning = false;
        applyParse(text, watcher->result());
        if (m_lastText != text)
            reparse(m_lastText);
    });
    watcher->setFuture(runConcurrently([text] { return BatchImportService::parseUrls(text); }));
}

void BatchUrlImportDialog::applyParse(const QString& text, std::optional<BatchImportResult> parse)
{
    m_parsedText = text;
    m_parse = std::move(parse);
    const bool ready = m_parse && m_parse->hasValidUrls();
    m_confirm->setEnabled(ready);
    m_confirm->setText(ready ? l10n(QStringLiteral("homeBatchDownload.downloadCount"),
                                    {{QStringLiteral("count"), QString::number(m_parse->validUrls.size())}})
                             : l10n(QStringLiteral("homeBatchDownload.downloadAll")));
    m_confirm->setAccessibleName(m_confirm->text());
    if (!m_parse) {
        m_status->hide();
        m_statusText->clear();
        m_statusDetail->clear();
        m_status->setAccessibleName(QString());
        return;
    }
    const QString counts = l10n(QStringLiteral("homeBatchDownload.validCount"),
                                {{QStringLiteral("valid"), QString::number(m_parse->validUrls.size())},
                                 {QStringLiteral("invalid"), QString::number(m_parse->invalidLines.size())}});
    QString announced = counts;
    QString duplicates;
    if (m_parse->duplicateCount > 0) {
        duplicates = l10n(QStringLiteral("homeBatchDownload.duplicatesRemoved"),
                          {{QStringLiteral("count"), QString::number(m_parse->duplicateCount)}});
        announced += QStringLiteral(". ") + duplicates;
    }
    m_statusText->setText(counts);
    m_statusDetail->setText(duplicates);
    m_statusDetail->setVisible(!duplicates.isEmpty());
    // Read out on every change: the name of one container holding both lines.
    m_status->setAccessibleName(announced);
    m_status->show();
    // Accent with only links, warning with some invalid entries, error without a link.
    const AppSemanticColors roles = AppTheme::installed().roles;
    const bool links = m_parse->hasValidUrls();
    const bool invalid = !m_parse->invalidLines.isEmpty();
    const char* role = !links ? "error" : (invalid ? "warning" : "ok");
    const QRgb colour = !links ? roles.danger : (invalid ? roles.warning : roles.accent);
    const QString icon = !links ? QStringLiteral("error_outline") : (invalid ? QStringLiteral("warning_rounded") : QStringLiteral("link"));
    m_status->setProperty("statusRole", QString::fromLatin1(role));
    m_statusText->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::css(colour)));
    m_statusIcon->setPixmap(AppIcon::icon(icon, QColor::fromRgba(colour), 16).pixmap(16, 16));
}

void BatchUrlImportDialog::submit()
{
    // Confirming takes the links of the text as it is now, counted or not.
    if (!parseIsCurrent()) {
        const QString text = m_editor->toPlainText();
        applyParse(text, text.trimmed().isEmpty() ? std::nullopt : std::optional(BatchImportService::parseUrls(text)));
    }
    if (!m_parse || !m_parse->hasValidUrls())
        return;
    m_confirmed = m_parse->validUrls;
    accept();
}

bool BatchUrlImportDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_editor && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && (key->modifiers() & Qt::ControlModifier)) {
            submit();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

QCoro::Task<std::optional<QStringList>> showBatchUrlImportDialog(QWidget* parent, QString initialText,
                                                                 std::function<void(const QString&)> onDraft,
                                                                 BatchConcurrencySetting concurrency)
{
    QPointer<BatchUrlImportDialog> dialog = new BatchUrlImportDialog(initialText, std::move(onDraft), std::move(concurrency), parent);
    dialog->open();
    auto finished = qCoro(dialog.data(), &QDialog::finished);
    const std::optional<int> code = co_await finished;
    if (!dialog)
        co_return std::nullopt;
    const QStringList urls = dialog->confirmedUrls();
    dialog->deleteLater();
    if (code.value_or(QDialog::Rejected) != QDialog::Accepted || urls.isEmpty())
        co_return std::nullopt;
    co_return urls;
}

} // namespace tarvo
