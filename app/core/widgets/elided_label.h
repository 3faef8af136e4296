#pragma once

#include <QFont>
#include <QLabel>
#include <QRectF>
#include <QString>

#include <utility>

class QPainter;

namespace tarvo {

struct AppTextStyle;

// Cuts a text to at most maxLines lines at the given width, ending the last one with an ellipsis.
QString elideToLines(const QString& text, const QFont& font, int width, int maxLines);
// The same cut with each line break written out, for a label that does not wrap by itself and so
// is as wide as its longest line (a chip in a flowing row).
QString breakToLines(const QString& text, const QFont& font, int width, int maxLines);

// A wrapping label that shows at most maxLines lines of its text, the last one elided, refitted
// whenever its width changes. It starts where the screen's language starts its lines (see
// followLayoutDirection), not where its text's letters would. Its text is always plain text.
class ElidedLabel : public QLabel {
public:
    ElidedLabel(const QString& text, int maxLines, QWidget* parent);
    void setFullText(const QString& text);
    const QString& fullText() const { return m_full; }
    void setMaxLines(int maxLines);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refit();
    QString m_full;
    int m_maxLines;
};

// A label of one line: as wide as its whole text where there is room, its text cut with an
// ellipsis where there is not; it never asks for more room than the ellipsis takes, so a long
// name cannot widen what holds it. Its text is always plain text.
class OneLineLabel : public QLabel {
public:
    OneLineLabel(const QString& text, QWidget* parent);
    void setFullText(const QString& text);
    const QString& fullText() const { return m_full; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    int chromeWidth() const;
    void refit();
    QString m_full;
};

// A plain-text label whose lines stand lineHeight apart, measured against the font's size (a line
// height of 1.55 on a 14-pixel font puts the lines about 22 pixels apart), never nearer than the
// font's own height.
// Each line sits in the middle of its own step, so nothing is clipped at the top or the bottom.
// It wraps from the start; without word wrap it keeps to one line and ends a text too long for it
// with an ellipsis. Given a most of lines, a wrapping one ends its last line with an ellipsis too.
class SpacedLabel : public QLabel {
public:
    SpacedLabel(const QString& text, double lineHeight, QWidget* parent = nullptr);
    // In a text style: its size and weight over the font the label would have, its lines the
    // style's line height apart.
    SpacedLabel(const QString& text, const AppTextStyle& style, QWidget* parent = nullptr);
    double lineHeight() const { return m_lineHeight; }
    // 0: as many lines as the text needs.
    void setMaxLines(int maxLines);
    int maxLines() const { return m_maxLines; }
    // The distance between two lines' tops, in pixels.
    int pitch() const;
    // The text's lines as drawn at that width.
    QStringList linesAt(int width) const;
    // The lines as drawn at the current width.
    QStringList shownLines() const { return linesAt(width()); }
    bool hasHeightForWidth() const override { return wordWrap(); }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The lines, each with the reading direction of the paragraph it comes from.
    std::pair<QStringList, QList<Qt::LayoutDirection>> linesWithDirectionAt(int width) const;
    double m_lineHeight;
    int m_maxLines = 0;
};

// A wrapping plain text in the body style (bodyMedium of the text theme), as most messages, hints
// and notes are: markup in a text, a translated one too, shows as written.
SpacedLabel* wrappedBodyLabel(const QString& text, QWidget* parent = nullptr);

// Figures of equal width: every digit 0-9 of the text takes the advance of the font's widest
// digit, so the digits of a clock or a size stand in columns and a changing number keeps its
// width. The rest of the text is shaped and ordered as usual (a translated unit beside the digits
// reads in its own direction). The direction given is the screen's, which places the text.
qreal tabularFiguresWidth(const QString& text, const QFont& font);
void drawTabularFigures(QPainter& painter, const QRectF& area, Qt::Alignment alignment, const QString& text,
                        const QFont& font, Qt::LayoutDirection direction);

// A plain-text label in the font family "monospace" over a base font, whose text of a joining
// script (Arabic) keeps the base font instead (AppTypography::monospace). Its text is set through
// this class, which chooses the face for each text.
class MonospaceLabel : public QLabel {
public:
    explicit MonospaceLabel(const QFont& base, QWidget* parent = nullptr);
    void setText(const QString& text);

private:
    QFont m_base;
};

// A one-line plain-text label that draws its figures of equal width; a text wider than the
// label is cut at its end.
class TabularLabel : public QLabel {
public:
    explicit TabularLabel(const QString& text = {}, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace tarvo
