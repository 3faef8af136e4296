#pragma once

#include "core/widgets/modal_dialog_shell.h"
#include "features/home/presentation/header/active_preset_access.h"

#include <QCoroTask>
#include <QDialog>
#include <QList>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QVBoxLayout;

namespace tarvo {

// A holder over a private copy of a configuration: it starts from the given one, is not in manual
// mode and stores nothing.
using TransientPresetFactory = std::function<std::shared_ptr<ActivePresetAccess>(FormatPresetExtended)>;

// Media type, format and quality for the downloads of one batch, edited on a private copy: the
// application's active preset and the stored preferences stay as they are. A click beside it
// cancels it.
class BatchDownloadOptionsDialog : public DismissibleDialog {
    Q_OBJECT
public:
    BatchDownloadOptionsDialog(std::shared_ptr<ActivePresetAccess> preset, QWidget* parent = nullptr);

    // The working configuration as last shown, on Apply; none otherwise.
    const std::optional<FormatPresetExtended>& result() const { return m_result; }
    ActivePresetAccess& preset() const { return *m_preset; }

    // ---- pure rules
    // The format entries, in order: the containers of the media type, the four playback targets,
    // then the current choice when it is none of these.
    static QStringList formatValues(const FormatPresetExtended& config);
    static QString formatLabel(const QString& choice);
    // The standard heights and the current one, each once, highest first (best available last).
    static QList<int> videoQualityValues(int currentHeight);
    static QString videoLabel(int height);
    static QString audioLabel(const AudioQualityChoice& choice);

private:
    void rebuild();
    void run(QCoro::Task<bool> change);

    std::shared_ptr<ActivePresetAccess> m_preset;
    std::optional<FormatPresetExtended> m_result;
    FormatPresetExtended m_shown;
    QVBoxLayout* m_fields = nullptr;
    bool m_rebuildPending = false;
};

// "Videos - MP4 - 1080p": media type, target or container, quality.
QString batchDownloadOptionsSummary(const FormatPresetExtended& preset);

// Opens the dialog on a private copy of `preset`; the edited configuration on Apply, none when
// cancelled or dismissed.
QCoro::Task<std::optional<FormatPresetExtended>> showBatchDownloadOptions(QWidget* context, TransientPresetFactory transient,
                                                                          FormatPresetExtended preset);

} // namespace tarvo
