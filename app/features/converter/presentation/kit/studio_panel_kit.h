#pragma once

#include "core/l10n/localization.h"
#include "core/widgets/elided_label.h"
#include "features/converter/domain/entities/studio_tool.h"

#include <QLabel>
#include <QList>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

class QGridLayout;
class QHBoxLayout;

namespace tarvo {

class BrandSwitch;
class ElidedLabel;
class TurningRing;

// The small views every tool panel of the studio is put together from. Each shows the values it
// is handed and reports the user's action through its callback; it keeps nothing of its own. The
// studio holds the state and shows a view anew through its setters (never by building it again,
// so focus and typing survive). Texts arrive translated, but for the few keys named here.
namespace StudioPanelKit {

// A text of the studio's own keys ("converter.studio." + key).
QString studioText(const QString& key, const TrNamedArgs& named = {});
// A wrapped label of text that came from a file or a job: never read as markup.
QLabel* plainLabel(const QString& text, QWidget* parent);

// The label of a field alone, semi-bold in the strong text colour.
class FieldLabel : public QLabel {
    Q_OBJECT
public:
    explicit FieldLabel(const QString& text, QWidget* parent = nullptr);
};

// A caption alone, wrapped over as many lines as it needs, in the secondary colour, its lines one
// and a half times the text size apart (the body style a row measures it in).
class CaptionText : public SpacedLabel {
    Q_OBJECT
public:
    explicit CaptionText(const QString& text, QWidget* parent = nullptr);
};

// One horizontal track of equal cells, one per option; the option at the selected index is marked.
// A tap reports the tapped cell's index, also when it is the marked one; the track does not mark
// it itself, the owner passes the new selection.
class Segmented : public QWidget {
    Q_OBJECT
public:
    Segmented(QStringList labels, int selected, std::function<void(int)> onTapped, QWidget* parent = nullptr);

    // -1 marks none.
    void setSelectedIndex(int index);
    int selectedIndex() const { return m_selected; }
    int count() const { return int(m_cells.size()); }
    QPushButton* cell(int index) const { return m_cells.value(index); }

private:
    void restyle();
    QList<QPushButton*> m_cells;
    int m_selected;
    std::function<void(int)> m_onTapped;
};

template <typename T>
struct SegOption {
    T value;
    QString label;
};

// A segmented choice over a value type: the marked option is the one equal to the value.
template <typename T>
class SegmentedOf : public Segmented {
public:
    SegmentedOf(T value, std::function<void(T)> onChanged, QList<SegOption<T>> options, QWidget* parent = nullptr)
        : Segmented(labelsOf(options), indexOf(options, value),
                    [onChanged = std::move(onChanged), options](int i) {
                        if (onChanged && i >= 0 && i < options.size())
                            onChanged(options[i].value);
                    },
                    parent),
          m_options(std::move(options))
    {
    }

    void setValue(const T& value) { setSelectedIndex(indexOf(m_options, value)); }

private:
    static QStringList labelsOf(const QList<SegOption<T>>& options)
    {
        QStringList labels;
        for (const SegOption<T>& option : options)
            labels << option.label;
        return labels;
    }
    static int indexOf(const QList<SegOption<T>>& options, const T& value)
    {
        for (int i = 0; i < options.size(); ++i)
            if (options[i].value == value)
                return i;
        return -1;
    }
    QList<SegOption<T>> m_options;
};

// A label column beside its control, or the two stacked on a narrow row. The caption stands
// under the label while it takes at most two lines of the label column, else under the row.
class ConfigRow : public QWidget {
    Q_OBJECT
public:
    enum class Arrangement { captionInColumn, captionUnderRow, stacked };
    static constexpr int kLabelColumnWidth = 124;
    static constexpr int kTwoColumnMinWidth = 520;

    // The row takes the control over.
    ConfigRow(const QString& label, QWidget* control, const QString& caption = QString(), QWidget* parent = nullptr);

    // The lines a caption takes in the label column: body text of size 14 scaled by the user's
    // text scale, in the given reading direction.
    static int captionLines(const QString& caption, double textScale, Qt::LayoutDirection direction);
    static Arrangement arrangementFor(int width, const QString& caption, double textScale, Qt::LayoutDirection direction);
    // The user's text scale: the size of the program's body text against the 14 it is drawn for.
    static double ambientTextScale();

    // A row measures with the user's text scale unless it is given one.
    void setTextScale(double scale);
    void setLabel(const QString& label);
    QString label() const;
    Arrangement arrangement() const { return m_arrangement; }
    QWidget* control() const { return m_control; }
    QLabel* captionLabel() const { return m_caption; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void arrange(int width);
    QGridLayout* m_grid;
    QLabel* m_label;
    QLabel* m_caption = nullptr;
    QWidget* m_control;
    std::optional<double> m_textScale;
    Arrangement m_arrangement = Arrangement::stacked;
    bool m_arranged = false;
};

// A title over a subtitle with a switch at the row's end; flipping it reports the new state.
class ToggleRow : public QWidget {
    Q_OBJECT
public:
    ToggleRow(const QString& title, const QString& subtitle, bool value, std::function<void(bool)> onChanged,
              QWidget* parent = nullptr);
    void setValue(bool value);
    bool value() const;
    BrandSwitch* toggle() const { return m_switch; }

private:
    BrandSwitch* m_switch;
};

// A selectable chip; it carries no value, the panel binds one into the callback.
class FormatChip : public QPushButton {
    Q_OBJECT
public:
    FormatChip(const QString& label, bool selected, std::function<void()> onTap, QWidget* parent = nullptr);
    void setSelected(bool selected);
    bool selected() const { return m_selected; }

private:
    void restyle();
    bool m_selected;
};

// A compact rounded action chip with an accent icon.
class MiniBtn : public QPushButton {
    Q_OBJECT
public:
    MiniBtn(const QString& icon, const QString& label, std::function<void()> onTap, QWidget* parent = nullptr);
};

// The full-width action button: reacts only while enabled and not busy; busy it shows a spinner
// and the text of "studio.analyzing".
class ProcessButton : public QPushButton {
    Q_OBJECT
public:
    ProcessButton(bool enabled, const QString& label, std::function<void()> onPressed, bool busy = false,
                  QWidget* parent = nullptr);
    void setValues(bool enabled, const QString& label, bool busy);
    bool busy() const { return m_busy; }
    bool reacts() const { return isEnabled(); }
    QString label() const { return m_label; }

    // Where the icon and the label stand: one group in the middle, the icon on the reading side's
    // start (so on the right in a right-to-left language).
    QRect iconRect() const;
    QRect labelRect() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void restyle();
    QString m_label;
    bool m_wanted;
    bool m_busy;
    QRgb m_textColor = 0xFFFFFFFFu;
    TurningRing* m_spinner;
};

// A numbered step: a small accent badge and a bold title.
class StepLabel : public QWidget {
    Q_OBJECT
public:
    StepLabel(const QString& number, const QString& title, QWidget* parent = nullptr);
    void setValues(const QString& number, const QString& title);
    QString number() const;
    QString title() const;

private:
    QLabel* m_badge;
    QLabel* m_title;
};

// The active tool's heading; the guide box is left out in the brand with the plain header.
class ToolHeader : public QWidget {
    Q_OBJECT
public:
    explicit ToolHeader(StudioToolId tool, QWidget* parent = nullptr);
    void setTool(StudioToolId tool);
    StudioToolId tool() const { return m_tool; }
    // Whether the build's brand shows the guide box under the name.
    static bool showsGuide();
    QLabel* guideLabel() const { return m_guide; }

private:
    StudioToolId m_tool;
    QLabel* m_iconTile;
    ElidedLabel* m_name;
    ElidedLabel* m_desc;
    QWidget* m_guideBox = nullptr;
    QLabel* m_guide = nullptr;
};

// Stands in for a tool without a panel: its heading, guide, "coming soon" and a process button
// that is never enabled.
class ConfigurePlaceholder : public QWidget {
    Q_OBJECT
public:
    explicit ConfigurePlaceholder(StudioToolId tool, QWidget* parent = nullptr);
    ProcessButton* processButton() const { return m_button; }

private:
    ProcessButton* m_button;
};

// A tool that needs a picture, on a sound file; and one that needs a sound file, on a video.
class ToolNotForAudio : public QWidget {
    Q_OBJECT
public:
    explicit ToolNotForAudio(const QString& toolName, QWidget* parent = nullptr);
};

class ToolNotForVideo : public QWidget {
    Q_OBJECT
public:
    explicit ToolNotForVideo(const QString& toolName, QWidget* parent = nullptr);
};

// The translated texts of a tool.
QString toolName(StudioToolId tool);
QString toolDescription(StudioToolId tool);
QString toolGuide(StudioToolId tool);
QString toolConfigTitle(StudioToolId tool);

} // namespace StudioPanelKit

} // namespace tarvo
