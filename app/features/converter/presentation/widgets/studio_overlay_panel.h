/*
 * Declares the captions-and-logo panel and the row widget that shows one caption. State goes in as
 * one Values snapshot through setValues, and what the user does comes out through the functions in
 * Callbacks, so the owner keeps the settings and hands them back to be shown. Neither class
 * declares signals. The accessors hand out the panel's own child widgets as plain pointers, which
 * stay owned by the panel's widget tree.
 */
#pragma once

#include "features/converter/domain/entities/studio_settings.h"
#include "features/converter/presentation/kit/studio_panel_kit.h"

#include <QWidget>

#include <functional>
#include <optional>

// These types appear here only behind pointers, so a forward declaration is enough. QPushButton is
// used the same way but is not named here, so it has to arrive through one of the includes above.
class QLabel;
class QLineEdit;
class QSlider;
class QToolButton;
class QVBoxLayout;

namespace tarvo {

class ElidedLabel;
class RangeSlider;

// One caption of the list: its number, its text (or a mark for an empty one), its time and a
// delete button; a click elsewhere on it selects it.
class StudioCaptionRow : public QWidget {
    Q_OBJECT
public:
    // The row is given no index here, so whoever creates it binds the caption's position into both
    // functions.
    StudioCaptionRow(std::function<void()> onTap, std::function<void()> onDelete, QWidget* parent = nullptr);
    void setValues(int index, const StudioCaption& caption, bool selected);
    ElidedLabel* textLabel() const { return m_text; }
    QLabel* timeLabel() const { return m_time; }
    QToolButton* deleteButton() const { return m_delete; }

protected:
    // A plain QWidget has no clicked signal, so the tap is taken from the mouse release. Qt's tool
    // button accepts its own mouse events, which keeps a click on delete from also selecting the
    // row.
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void()> m_onTap;
    QLabel* m_badge;
    ElidedLabel* m_text;
    QLabel* m_time;
    QToolButton* m_delete;
};

// The captions-and-logo tool: the captions with the selected one's editor, or the logo with its
// width; the studio's stage places both.
class StudioOverlayPanel : public QWidget {
    Q_OBJECT
public:
    // The defaulted comparison covers every member, so a field added here joins it by itself,
    // provided its type can be compared too. logoScale is compared exactly, without a tolerance.
    struct Values {
        StudioOverlayMode mode = StudioOverlayMode::text;
        QList<StudioCaption> captions;
        // -1 lies outside the indexes of any list, so a fresh Values has no caption selected.
        int selectedCaption = -1;
        QString captionText;
        qint64 durationMs = 0;
        // An empty optional means there is no logo, which keeps that case apart from a path that
        // is an empty string.
        std::optional<QString> logoPath;
        double logoScale = 0.2;
        bool operator==(const Values&) const = default;
    };
    // Each member starts as an empty std::function, and calling an empty one throws
    // std::bad_function_call; a caller that leaves one unset relies on a check before the call.
    struct Callbacks {
        std::function<void(StudioOverlayMode)> onMode;
        std::function<void()> onAddCaption;
        std::function<void(int)> onSelectCaption;
        std::function<void(int)> onRemoveCaption;
        std::function<void(QString)> onCaptionText;
        std::function<void(int)> onCaptionSize;
        std::function<void(QString)> onCaptionColour;
        std::function<void(bool)> onCaptionOutline;
        std::function<void(QString)> onCaptionFont;
        std::function<void(bool)> onCaptionBgBar;
        std::function<void(bool)> onCaptionTimed;
        // Both arguments have the same type, so the compiler accepts them in the wrong order
        // without complaint.
        std::function<void(qint64, qint64)> onCaptionRange;
        std::function<void()> onPickLogo;
        std::function<void(double)> onLogoScale;
        std::function<void()> onProcess;
    };
    static const QStringList& colourNames();
    static const QStringList& fontNames();

    StudioOverlayPanel(Callbacks callbacks, QWidget* parent = nullptr);
    void setValues(const Values& values);

    // The list is a copy, but its pointers are the panel's own rows: a list taken earlier does not
    // follow rows that are added or deleted afterwards.
    QList<StudioCaptionRow*> rows() const { return m_rows; }
    QLabel* captionsHeading() const { return m_heading; }
    QLabel* captionsHint() const { return m_hint; }
    QWidget* editor() const { return m_editor; }
    QLineEdit* textField() const { return m_textField; }
    StudioPanelKit::Segmented* sizeChoice() const { return m_size; }
    QList<QPushButton*> swatches() const { return m_swatches; }
    QList<StudioPanelKit::FormatChip*> fontChips() const { return m_fonts; }
    StudioPanelKit::ToggleRow* outlineRow() const { return m_outline; }
    StudioPanelKit::ToggleRow* bgBarRow() const { return m_bgBar; }
    StudioPanelKit::ToggleRow* timedRow() const { return m_timed; }
    RangeSlider* rangeSlider() const { return m_range; }
    QLabel* rangeStart() const { return m_rangeStart; }
    QLabel* shownFor() const { return m_shownFor; }
    QLabel* rangeEnd() const { return m_rangeEnd; }
    QPushButton* logoButton() const { return m_logoButton; }
    ElidedLabel* logoName() const { return m_logoName; }
    QSlider* logoSlider() const { return m_logoSlider; }
    QLabel* logoSizeText() const { return m_logoSize; }
    QWidget* logoDetails() const { return m_logoDetails; }
    StudioPanelKit::ProcessButton* processButton() const { return m_process; }
    QPushButton* addCaptionButton() const { return m_add; }

private:
    QWidget* buildEditor();
    QWidget* buildLogo();
    Callbacks m_callbacks;
    Values m_values;
    StudioPanelKit::SegmentedOf<StudioOverlayMode>* m_mode;
    QWidget* m_textBox;
    QLabel* m_heading;
    QPushButton* m_add;
    QVBoxLayout* m_rowColumn;
    QList<StudioCaptionRow*> m_rows;
    QLabel* m_hint;
    QWidget* m_editor;
    QLineEdit* m_textField;
    StudioPanelKit::SegmentedOf<int>* m_size;
    QList<QPushButton*> m_swatches;
    QList<StudioPanelKit::FormatChip*> m_fonts;
    StudioPanelKit::ToggleRow* m_outline;
    StudioPanelKit::ToggleRow* m_bgBar;
    StudioPanelKit::ToggleRow* m_timed;
    QWidget* m_rangeBox;
    RangeSlider* m_range;
    QLabel* m_rangeStart;
    QLabel* m_shownFor;
    QLabel* m_rangeEnd;
    QWidget* m_logoBox;
    QPushButton* m_logoButton;
    ElidedLabel* m_logoName;
    QWidget* m_logoDetails;
    QLabel* m_logoSize;
    QSlider* m_logoSlider;
    StudioPanelKit::ProcessButton* m_process;
};

} // namespace tarvo
