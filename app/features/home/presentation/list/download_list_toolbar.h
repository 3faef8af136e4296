#pragma once

#include "core/utils/video_platform.h"

#include <QLayout>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;
class QVariantAnimation;

namespace tarvo {

// Two parts side by side (tabs at the start, controls at the end) while the controls keep at
// least 220 of width; otherwise the controls go on a second line, 8 below, aligned to the end.
class DownloadManagerToolbarLayout : public QLayout {
public:
    static constexpr int kGap = 16;
    static constexpr int kStackGap = 8;
    static constexpr int kMinTrailing = 220;

    explicit DownloadManagerToolbarLayout(QWidget* parent = nullptr);
    ~DownloadManagerToolbarLayout() override;

    void setParts(QWidget* leading, QWidget* trailing);
    bool stacked() const { return m_stacked; }

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;

private:
    // Places the parts for the width; answers the height it takes.
    int arrange(const QRect& rect, bool apply);

    QList<QLayoutItem*> m_items;
    bool m_stacked = false;
};

// The row of controls: it scrolls sideways when it does not fit, keeping its end in view (or,
// with preserveLeading, its start: the search field while it is in use).
class DownloadManagerControlsScroll : public QScrollArea {
    Q_OBJECT
public:
    explicit DownloadManagerControlsScroll(QWidget* controls, QWidget* parent = nullptr);
    void setPreserveLeading(bool preserve);
    bool preserveLeading() const { return m_preserveLeading; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void keepInView();
    void hidePartlyShownControls();
    bool m_preserveLeading = false;
};

// The list, grid or compact choice of the download list.
class DownloadViewModeMenu : public QToolButton {
    Q_OBJECT
public:
    explicit DownloadViewModeMenu(QWidget* parent = nullptr);
    // "list", "grid" or "compact"; anything else reads as "list".
    void setValue(const QString& mode);
    QString value() const { return m_value; }
    static QString effectiveMode(const QString& mode);
    // The menu as it opens now; tests pick an entry from it. Its rows are 48 high and each
    // action carries the lines its label is drawn in ("shownLabelLines").
    QMenu* buildMenu();
    // An entry's label broken to `room` in at most two lines, the second cut with an ellipsis
    // when the rest would not fit.
    static QStringList entryLabelLines(const QString& label, const QFont& font, int room);

Q_SIGNALS:
    void selected(const QString& mode);

private:
    QString m_value = QStringLiteral("list");
};

// The search of the download list: a square button that opens into a text field. The text is
// the caller's to read (field()); the box adds no delay of its own.
class CollapsibleDownloadSearch : public QWidget {
    Q_OBJECT
public:
    CollapsibleDownloadSearch(int expandedWidth, int height, QWidget* parent = nullptr);

    QLineEdit* field() const { return m_field; }
    QToolButton* toggle() const { return m_toggle; }
    QToolButton* clearOrClose() const { return m_clearOrClose; }
    void setHintText(const QString& hint);
    void setAlwaysExpanded(bool always);
    bool isExpanded() const { return m_expanded; }
    // The cross-fade between the forms (150 ms; none while the desktop asks for no animations).
    QVariantAnimation* formFade() const { return m_fade; }
    QWidget* leavingForm() const { return m_leaving; }
    bool hasQuery() const;
    // Expands and puts the focus in the field.
    void open();
    // Clears a query (keeping the focus), or gives up the focus and collapses.
    void clearOrCloseNow();

    // The brand's hint, width and height for the download list.
    static QString hintForBrand(bool playlistRoot);
    static int expandedWidthForBrand();
    static int heightForBrand();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setExpanded(bool expanded);
    void onTextChanged();
    void refreshButton();

    QToolButton* m_toggle = nullptr;
    QWidget* m_expandedBox = nullptr;
    QLineEdit* m_field = nullptr;
    QToolButton* m_clearOrClose = nullptr;
    QVariantAnimation* m_width = nullptr;
    // The two forms cross-fade: the form that leaves is drawn over the one that comes while it fades.
    QVariantAnimation* m_fade = nullptr;
    QWidget* m_leaving = nullptr;
    int m_expandedWidth;
    int m_height;
    bool m_alwaysExpanded = false;
    bool m_expanded = false;
};

// The platform chips over the all-downloads list: all platforms, then one chip per platform of
// the current tab with its count. Hidden when the tab has no downloads.
class PlatformFilterChips : public QWidget {
    Q_OBJECT
public:
    explicit PlatformFilterChips(QWidget* parent = nullptr);
    void setPlatforms(const QList<VideoPlatform>& platforms, const QMap<VideoPlatform, int>& counts,
                      const std::optional<VideoPlatform>& selected);
    // The chips' labels in order, and which one is selected (tests and assistive technology).
    QStringList labels() const;
    int selectedIndex() const;
    QList<QToolButton*> chips() const { return m_chips; }

    static QString chipLabel(VideoPlatform platform, const QMap<VideoPlatform, int>& counts);

Q_SIGNALS:
    void platformSelected(std::optional<tarvo::VideoPlatform> platform);

private:
    QWidget* m_row = nullptr;
    QList<QToolButton*> m_chips;
    // What the chips showed last: a chip whose selection changes over the same platforms animates.
    QList<VideoPlatform> m_platforms;
    std::optional<std::optional<VideoPlatform>> m_shownSelection;
};

} // namespace tarvo
