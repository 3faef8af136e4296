#pragma once

#include "features/converter/domain/entities/whisper_progress.h"
#include "features/converter/presentation/kit/studio_panel_kit.h"
#include "features/converter/presentation/state/studio_workspace.h"
#include "features/converter/presentation/widgets/studio_subtitle_dialogs.h"

#include <QFrame>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QTableView;
class QToolButton;
class QVBoxLayout;

namespace tarvo {

class StudioSubtitleLineModel;

// A compact chip of a track's row: a small icon and a label in the muted colour.
class StudioTinyAction : public QPushButton {
    Q_OBJECT
public:
    StudioTinyAction(const QString& label, const QString& icon, std::function<void()> onTap, QWidget* parent = nullptr);
};

// One subtitle track: its language, where its lines stand, and its actions.
class StudioSubTrackRow : public QFrame {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void()> onOpen;
        std::function<void()> onLanguage;
        std::function<void(qint64)> onShift;
        std::function<void()> onExport;
        std::function<void()> onBurn;
        std::function<void()> onRemove;
    };
    StudioSubTrackRow(const StudioSubTrack& track, const QString& languageName, Callbacks callbacks, QWidget* parent = nullptr);
    // The second line of the row: made here, from the file and not read yet, edited, or as read.
    static QString detailText(const StudioSubTrack& track);
    QLabel* nameLabel() const { return m_name; }
    QLabel* detailLabel() const { return m_detail; }
    QPushButton* editButton() const { return m_edit; }
    QToolButton* removeButton() const { return m_remove; }
    // Language, earlier, later, SRT, burn.
    QList<StudioTinyAction*> actions() const { return m_actions; }
    bool marked() const { return m_marked; }

private:
    QLabel* m_name = nullptr;
    QLabel* m_detail = nullptr;
    QPushButton* m_edit = nullptr;
    QToolButton* m_remove = nullptr;
    QList<StudioTinyAction*> m_actions;
    bool m_marked = false;
};

// The running recognition: its stage and share done, where it runs, and the stop.
class StudioTranscribeProgress : public QFrame {
    Q_OBJECT
public:
    explicit StudioTranscribeProgress(std::function<void()> onStop, QWidget* parent = nullptr);
    void setValues(double fraction, const QString& stage, const QString& eta);
    // The share done in whole percent, halves away from zero.
    static int percent(double fraction);
    QLabel* stageLabel() const { return m_stage; }
    QLabel* percentLabel() const { return m_percent; }
    QProgressBar* bar() const { return m_bar; }
    QLabel* note() const { return m_note; }
    QPushButton* stopButton() const { return m_stop; }

private:
    QLabel* m_stage = nullptr;
    QLabel* m_percent = nullptr;
    QProgressBar* m_bar = nullptr;
    QLabel* m_note = nullptr;
    QPushButton* m_stop = nullptr;
};

// One edge of the selected line: its time, four nudges and the playhead button.
class StudioSubTimingRow : public QWidget {
    Q_OBJECT
public:
    StudioSubTimingRow(const QString& label, std::function<void()> onToPlayhead, std::function<void(qint64)> onNudge, QWidget* parent = nullptr);
    void setValue(qint64 ms);
    QLabel* time() const { return m_time; }
    // −100, −10, +10, +100 ms.
    QList<QPushButton*> nudges() const { return m_nudges; }
    QPushButton* playheadButton() const { return m_playhead; }

private:
    QLabel* m_time = nullptr;
    QList<QPushButton*> m_nudges;
    QPushButton* m_playhead = nullptr;
};

// The subtitle tool under its stage: the recognition's progress, the notice while a track is
// read, the open track's line editor, or the file's tracks with the save button. The studio holds
// every track and line; the panel keeps only the list's scroll and the play position.
class StudioSubtitlePanel : public QWidget {
    Q_OBJECT
public:
    struct Values {
        QList<StudioSubTrack> tracks;
        int openTrack = -1;
        bool readingTrack = false;
        bool saving = false;
        QList<SubtitleLine> openLines;
        int selectedLine = -1;
        QString lineText;
        WhisperQuality quality = WhisperQuality::balanced;
        bool translateToEnglish = false;
        bool transcribing = false;
        double transcribeProgress = 0.0;
        QString transcribeStage;
        QString transcribeEta;
        bool operator==(const Values&) const = default;
    };
    struct Callbacks {
        std::function<void(int)> onOpenTrack;
        std::function<void()> onCloseTrack;
        std::function<void(QString, std::optional<int>)> onAddTrack;
        std::function<void(QString)> onImportTrack;
        std::function<void(QString)> onTranscribe;
        std::function<void()> onCancelTranscribe;
        std::function<void(WhisperQuality)> onQualityChanged;
        std::function<void(bool)> onTranslateChanged;
        std::function<void(int)> onRemoveTrack;
        std::function<void(int, QString)> onTrackLanguage;
        std::function<void(int, qint64)> onShiftTrack;
        std::function<void(int)> onExportSrt;
        std::function<void(int)> onBurnTrack;
        std::function<void()> onSaveVideo;
        std::function<void(int)> onSelectLine;
        std::function<void(int)> onRemoveLine;
        std::function<void()> onAddLine;
        std::function<void()> onClearText;
        std::function<void(QString)> onLineTextChanged;
        std::function<void()> onStartToPlayhead;
        std::function<void()> onEndToPlayhead;
        std::function<void(int, qint64)> onNudge;
    };
    static constexpr int kLineRowHeight = 34;
    static constexpr int kLineBodyHeight = 204;

    explicit StudioSubtitlePanel(Callbacks callbacks, QWidget* parent = nullptr);
    void setValues(const Values& values);
    // A position of the stage: marks the playing line, redrawing the list alone.
    void setPlayhead(qint64 ms);
    qint64 playheadMs() const { return m_playheadMs; }

    // The English name of a key; a tag outside the table in capitals.
    static QString langName(const QString& code);
    // The first line, in list order, that holds t, ends included; -1 when none does.
    static int activeAt(const QList<SubtitleLine>& lines, qint64 t);
    // Where the list comes to rest for a selected line: two rows above it, held to the list.
    static int scrollTarget(int selectedLine, int maxOffset);

    // Opens a dialog as the panel's buttons do, and hands it back while it is open.
    StudioAddTrackDialog* openAddTrackDialog();
    StudioLangPickDialog* openLanguageDialog(int index);

    QWidget* trackList() const { return m_trackList; }
    QList<StudioSubTrackRow*> trackRows() const { return m_rows; }
    QLabel* trackCount() const { return m_count; }
    QLabel* listHint() const { return m_hint; }
    QPushButton* addTrackButton() const { return m_addTrack; }
    StudioPanelKit::ProcessButton* saveButton() const { return m_save; }
    QWidget* readingNotice() const { return m_reading; }
    StudioTranscribeProgress* progress() const { return m_progress; }
    QWidget* editor() const { return m_editor; }
    QLabel* editorTitle() const { return m_editorTitle; }
    QLabel* lineCountLabel() const { return m_lineCount; }
    QTableView* lines() const { return m_lines; }
    QLabel* noLinesHint() const { return m_noLines; }
    StudioSubtitleLineModel* lineModel() const { return m_model; }
    QWidget* lineBlock() const { return m_lineBlock; }
    QPlainTextEdit* lineText() const { return m_lineText; }
    StudioSubTimingRow* startRow() const { return m_startRow; }
    StudioSubTimingRow* endRow() const { return m_endRow; }
    QWidget* badTiming() const { return m_badTiming; }
    QPushButton* deleteLineButton() const { return m_deleteLine; }

private:
    QWidget* buildReadingRow();
    QWidget* buildTrackList();
    QWidget* buildEditor();
    void buildEditorHeader(QVBoxLayout* editor);
    QTableView* buildLineTable();
    QWidget* buildLineBlock();
    void showTracks();
    void showEditor();
    void scrollToSelected();
    void dispatch(const StudioAddTrackChoice& choice);

    Callbacks m_callbacks;
    Values m_values;
    bool m_shownOnce = false;
    qint64 m_playheadMs = 0;
    int m_shownSelection = -1;
    QString m_rowsKey;

    QWidget* m_reading = nullptr;
    StudioTranscribeProgress* m_progress = nullptr;
    QWidget* m_trackList = nullptr;
    QLabel* m_count = nullptr;
    QLabel* m_hint = nullptr;
    QVBoxLayout* m_rowsColumn = nullptr;
    QList<StudioSubTrackRow*> m_rows;
    QPushButton* m_addTrack = nullptr;
    StudioPanelKit::ProcessButton* m_save = nullptr;

    QWidget* m_editor = nullptr;
    QLabel* m_editorTitle = nullptr;
    QLabel* m_lineCount = nullptr;
    QTableView* m_lines = nullptr;
    QLabel* m_noLines = nullptr;
    StudioSubtitleLineModel* m_model = nullptr;
    QWidget* m_lineBlock = nullptr;
    QPlainTextEdit* m_lineText = nullptr;
    StudioSubTimingRow* m_startRow = nullptr;
    StudioSubTimingRow* m_endRow = nullptr;
    QWidget* m_badTiming = nullptr;
    QPushButton* m_deleteLine = nullptr;
    QPointer<QDialog> m_dialog;
};

} // namespace tarvo
