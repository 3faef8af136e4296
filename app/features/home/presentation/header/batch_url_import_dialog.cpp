#include "features/home/presentation/header/batch_url_import_dialog.h"

#include "core/l10n/localization.h"

#include <QCoroSignal>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace tarvo {


BatchUrlImportDialog::BatchUrlImportDialog(const QString& initialText, std::function<void(const QString&)> onDraft,
                                           BatchConcurrencySetting concurrency, QWidget* parent)
    : QDialog(parent), m_onDraft(std::move(onDraft)), m_concurrency(std::move(concurrency))
{
    setObjectName(QStringLiteral("batch-url-import-dialog"));
    setWindowTitle(l10n(QStringLiteral("homeBatchDownload.title")));
    setModal(true);
    auto* column = new QVBoxLayout(this);
    column->setSpacing(8);

    m_editor = new QPlainTextEdit(this);
    m_editor->setObjectName(QStringLiteral("batch-url-import-field"));
    m_editor->setAccessibleName(l10n(QStringLiteral("homeBatchDownload.title")));
    m_editor->setPlaceholderText(l10n(QStringLiteral("homeBatchDownload.emptyHint")));
    m_editor->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_editor->setMinimumHeight(176);
    m_editor->setMaximumHeight(360);
    m_editor->resize(m_editor->width(), 196);
    m_editor->setPlainText(initialText);
    m_editor->moveCursor(QTextCursor::End);
    m_editor->installEventFilter(this);
    column->addWidget(m_editor, 1);
    m_lastText = m_editor->toPlainText();

    // A fixed slot, so the layout does not jump as the status appears.
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("batch-url-import-status"));
    m_status->setTextFormat(Qt::PlainText);
    m_status->setFixedHeight(40);
    column->addWidget(m_status);

    auto* section = new QWidget(this);
    section->setObjectName(QStringLiteral("batch-concurrency-section"));
    auto* sectionColumn = new QVBoxLayout(section);
    sectionColumn->setContentsMargins(0, 0, 0, 0);
    auto* titleRow = new QHBoxLayout();
    auto* title = new QLabel(l10n(QStringLiteral("settings.concurrentDownloads")), section);
    title->setTextFormat(Qt::PlainText);
    titleRow->addWidget(title, 1);
    m_valueBadge = new QLabel(section);
    m_valueBadge->setObjectName(QStringLiteral("batch-concurrency-value"));
    m_valueBadge->setMinimumSize(30, 26);
    m_valueBadge->setAlignment(Qt::AlignCenter);
    titleRow->addWidget(m_valueBadge);
    sectionColumn->addLayout(titleRow);
    m_slider = new QSlider(Qt::Horizontal, section);
    m_slider->setObjectName(QStringLiteral("batch-concurrency-slider"));
    m_slider->setRange(1, 9);
    m_slider->setSingleStep(1);
    m_slider->setPageStep(1);
    sectionColumn->addWidget(m_slider);
    auto* milestones = new QHBoxLayout();
    for (const auto& [value, key] : {std::pair{1, "homeBatchConcurrency.safe"}, std::pair{3, "homeBatchConcurrency.balanced"},
                                     std::pair{6, "homeBatchConcurrency.risk"}, std::pair{9, "homeBatchConcurrency.highRisk"}}) {
        auto* label = new QLabel(QString::number(value) + QLatin1Char(' ') + l10n(QString::fromLatin1(key)), section);
        label->setObjectName(QStringLiteral("batch-concurrency-milestone-label-") + QString::number(value));
        label->setTextFormat(Qt::PlainText);
        milestones->addWidget(label, 1, value == 1 ? Qt::AlignLeft : (value == 9 ? Qt::AlignRight : Qt::AlignHCenter));
    }
    sectionColumn->addLayout(milestones);
    auto* warning = new QLabel(l10n(QStringLiteral("homeBatchConcurrency.warning")), section);
    warning->setObjectName(QStringLiteral("batch-concurrency-warning"));
    warning->setTextFormat(Qt::PlainText);
    warning->setWordWrap(true);
    sectionColumn->addWidget(warning);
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
    connect(m_editor, &QPlainTextEdit::textChanged, this, &BatchUrlImportDialog::onTextChanged);
    connect(m_slider, &QSlider::valueChanged, this, [this](int value) {
        m_valueBadge->setText(QString::number(value));
        this->section()->setAccessibleName(l10n(QStringLiteral("homeBatchConcurrency.semantics"),
                                          {{QStringLiteral("count"), QString::number(value)}}));
        if (m_concurrency.read && m_concurrency.write && shownConcurrency(m_concurrency.read()) != value)
            m_concurrency.write(value);
    });
    refreshConcurrency();
    reparse();
    resize(600, 560);
    m_editor->setFocus(Qt::OtherFocusReason);
}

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
    const int caret = m_editor->textCursor().position();
    const TextEditingValue formatted = BatchUrlPasteFormatter::formatEditUpdate(
        TextEditingValue{m_lastText, -1, -1, -1, -1}, TextEditingValue{proposed, caret, caret, -1, -1});
    if (formatted.text != proposed) {
        m_formatting = true;
        // One edit of the document, so a single undo takes the paste back.
        QTextCursor cursor(m_editor->document());
        cursor.select(QTextCursor::Document);
        cursor.insertText(formatted.text);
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
    watcher->setFuture(QtConcurrent::run([text] { return BatchImportService::parseUrls(text); }));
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
        m_status->clear();
        m_status->setAccessibleName(QString());
        return;
    }
    QString line = l10n(QStringLiteral("homeBatchDownload.validCount"),
                        {{QStringLiteral("valid"), QString::number(m_parse->validUrls.size())},
                         {QStringLiteral("invalid"), QString::number(m_parse->invalidLines.size())}});
    QString announced = line;
    if (m_parse->duplicateCount > 0) {
        const QString duplicates = l10n(QStringLiteral("homeBatchDownload.duplicatesRemoved"),
                                        {{QStringLiteral("count"), QString::number(m_parse->duplicateCount)}});
        line += QLatin1Char('\n') + duplicates;
        announced += QStringLiteral(". ") + duplicates;
    }
    m_status->setText(line);
    m_status->setAccessibleName(announced);
    // Accent with only links, warning with some invalid entries, error without a link.
    const char* role = !m_parse->hasValidUrls() ? "error" : (m_parse->invalidLines.isEmpty() ? "ok" : "warning");
    m_status->setProperty("statusRole", QString::fromLatin1(role));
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
