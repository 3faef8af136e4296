#pragma once

#include "core/utils/batch_import_service.h"

#include <QCoroTask>
#include <QList>
#include <QRect>
#include <QDialog>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <optional>

class QFrame;
class QLabel;
class QTextEdit;
class QPushButton;
class QSlider;
class QVariantAnimation;

namespace tarvo {

// The stored "settings_max_concurrent_downloads" as the dialog reads and writes it.
struct BatchConcurrencySetting {
    std::function<int()> read;
    // Writes at once; there is no separate save step and Cancel does not undo it.
    std::function<void(int)> write;
    // Calls `changed` whenever the stored value changes, from anywhere, for as long as `owner` lives.
    std::function<void(QObject* owner, std::function<void()> changed)> follow;
};

// Where many links are pasted or typed at once: they are counted live, the number of downloads
// at a time is set, and the unique valid links come back on confirmation.
class BatchUrlImportDialog : public QDialog {
    Q_OBJECT
public:
    BatchUrlImportDialog(const QString& initialText, std::function<void(const QString&)> onDraft,
                         BatchConcurrencySetting concurrency, QWidget* parent = nullptr);

    // The links a confirmation returns, in first-seen order; empty until confirmed.
    const QStringList& confirmedUrls() const { return m_confirmed; }
    const std::optional<BatchImportResult>& parseResult() const { return m_parse; }
    // Texts longer than this are counted off the UI thread (one count at a time, the newest text
    // counted next), so that typing into a long list stays responsive.
    static constexpr int kBackgroundParseChars = 4096;
    // Whether the counts shown belong to the editor's text as it is now.
    bool parseIsCurrent() const;
    // The setting changed elsewhere: the shown value follows it.
    void refreshConcurrency();
    static int shownConcurrency(int stored) { return std::clamp(stored, 1, 9); }

    QTextEdit* editor() const { return m_editor; }
    QPushButton* confirmButton() const { return m_confirm; }
    QSlider* concurrencySlider() const { return m_slider; }
    // The status line (shown only while there is something to count), its first line (the counts)
    // and its second (the duplicates removed, when any).
    QWidget* statusLine() const { return m_status; }
    QLabel* statusText() const { return m_statusText; }
    QLabel* statusDetail() const { return m_statusDetail; }

    // The editor box's height: where a drag of its handle took it, inside the limits; the box
    // reaches it over a short animation.
    int editorHeight() const { return m_editorHeight; }
    void resizeEditorBy(int dy);
    static constexpr int kEditorStartHeight = 196;
    static constexpr int kEditorMinHeight = 176;
    static constexpr int kEditorMaxHeight = 360;
    // The line-number gutter's row of each logical line (1-based line n at n - 1), in the gutter's
    // coordinates, each as tall as that line's wrapped text.
    QList<QRect> gutterRows() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onTextChanged();
    void reparse();
    void reparse(const QString& text);
    void applyParse(const QString& text, std::optional<BatchImportResult> parse);
    void submit();
    QWidget* section() const;

    std::function<void(const QString&)> m_onDraft;
    BatchConcurrencySetting m_concurrency;
    QTextEdit* m_editor = nullptr;
    QFrame* m_editorBox = nullptr;
    QWidget* m_gutter = nullptr;
    QVariantAnimation* m_heightAnimation = nullptr;
    int m_editorHeight = kEditorStartHeight;
    QWidget* m_status = nullptr;
    QLabel* m_statusIcon = nullptr;
    QLabel* m_statusText = nullptr;
    QLabel* m_statusDetail = nullptr;
    QLabel* m_valueBadge = nullptr;
    QSlider* m_slider = nullptr;
    QPushButton* m_confirm = nullptr;
    QString m_lastText;
    bool m_formatting = false;
    bool m_writeBackPending = false;
    std::optional<BatchImportResult> m_parse;
    // The text the shown counts belong to; a count runs in the background while m_parseRunning.
    QString m_parsedText;
    bool m_parseRunning = false;
    QStringList m_confirmed;
};

// Opens the dialog; the confirmed links (never empty), or none when it was closed another way.
QCoro::Task<std::optional<QStringList>> showBatchUrlImportDialog(QWidget* parent, QString initialText,
                                                                 std::function<void(const QString&)> onDraft,
                                                                 BatchConcurrencySetting concurrency);

} // namespace tarvo
