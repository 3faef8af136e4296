#pragma once

#include "core/utils/clock.h"
#include "features/library/domain/repositories/library_repository.h"

#include <QCoroTask>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace tarvo {

class FlowLayout;

// The note and tags of one media item in the inspector. The note saves by itself 650 ms after the
// last keystroke; a change typed while a save runs is saved right after it, and text typed before
// the stored note arrives is kept rather than replaced. An unsaved note is written when the panel
// closes.
class LibraryAnnotationsPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kSaveDelay{650};
    using AskTag = std::function<std::optional<QString>(QWidget*)>;

    LibraryAnnotationsPanel(std::shared_ptr<LibraryRepository> repository, std::shared_ptr<Clock> clock,
                            QString mediaItemId, AskTag askTag, QWidget* parent = nullptr);
    ~LibraryAnnotationsPanel() override;

    QPlainTextEdit* noteField() const { return m_note; }
    QString status() const;
    // How many lines of text the note field shows without scrolling.
    int visibleNoteLines() const;
    // The tag chips' container, which wraps them onto new lines.
    QWidget* tagChips() const { return m_chips; }
    QStringList tags() const { return m_tags; }
    bool isSaving() const { return m_saving; }
    QCoro::Task<> saveNote();
    QCoro::Task<> addTag();

Q_SIGNALS:
    void noteSaved();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void fitNoteHeight();
    void scheduleSave();
    void refreshStatus();
    void rebuildTags();
    void retranslate();

    std::shared_ptr<LibraryRepository> m_repository;
    std::shared_ptr<Clock> m_clock;
    QString m_mediaItemId;
    AskTag m_askTag;
    std::unique_ptr<LibraryWatch> m_noteWatch;
    std::unique_ptr<LibraryWatch> m_tagsWatch;
    std::unique_ptr<ScheduledCall> m_timer;
    QStringList m_tags;
    bool m_tagsKnown = false;
    bool m_noteLoaded = false;
    bool m_saving = false;
    bool m_dirty = false;
    bool m_saved = false;
    bool m_failed = false;
    bool m_settingText = false;
    // The text the running save writes; a field that differs afterwards is saved again.
    QString m_savingText;

    QLabel* m_tagsLabel = nullptr;
    QToolButton* m_addTag = nullptr;
    QWidget* m_chips = nullptr;
    FlowLayout* m_chipRow = nullptr;
    QLabel* m_notesLabel = nullptr;
    QPlainTextEdit* m_note = nullptr;
    QLabel* m_status = nullptr;
    QPushButton* m_retry = nullptr;
};

} // namespace tarvo
