#pragma once

#include <QCoroTask>
#include <QDialog>

#include <optional>

class QLabel;
class QPlainTextEdit;
class QToolButton;

namespace tarvo {

// Edits the short personal note of one download and returns the text; it never stores it.
class NoteEditorDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int maxLength = 200;

    explicit NoteEditorDialog(const QString& draft, QWidget* parent = nullptr);

    // The edited text when saved (untrimmed, possibly empty); none when cancelled or dismissed.
    static QCoro::Task<std::optional<QString>> show(QWidget* context, QString draft);
    // The text cut to the limit, never between the two halves of a surrogate pair.
    static QString limited(const QString& text);

    QPlainTextEdit* field() const { return m_field; }
    const std::optional<QString>& result() const { return m_result; }
    void save();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void enforceLimit();
    void fitField();

    QPlainTextEdit* m_field = nullptr;
    QLabel* m_counter = nullptr;
    QToolButton* m_clear = nullptr;
    std::optional<QString> m_result;
};

} // namespace tarvo
