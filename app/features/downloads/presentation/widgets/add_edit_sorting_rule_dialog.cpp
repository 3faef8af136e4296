/*
 * Lets the user add or edit one sorting rule in a modal dialog. Whether a rule was passed in
 * decides the titles, the starting texts and which values survive saving. While the user types a
 * rename template, a preview applies it to a made-up download. Submitting checks the fields,
 * builds a new rule from them, stores it as the result and only then accepts the dialog, while
 * show() wraps opening and waiting into one awaitable call.
 */
#include "features/downloads/presentation/widgets/add_edit_sorting_rule_dialog.h"

#include "core/widgets/dialog_finished.h"
#include "features/downloads/presentation/widgets/widget_texts.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tarvo {

using widget_texts::l10n;
using widget_texts::plainLabel;

namespace {

// One time source shared by all dialogs, returned by reference so that setClock() can replace it.
// It is empty until then, and submit() falls back to the system time.
std::function<qint64()>& clock()
{
    static std::function<qint64()> now;
    return now;
}

// Starts empty and hidden; submit() fills and shows it when its check fails.
QLabel* errorLabel(const QString& name, QWidget* parent)
{
    auto* label = plainLabel(QString(), parent);
    label->setObjectName(name);
    label->setStyleSheet(QStringLiteral("color: #DC2626;"));
    label->hide();
    return label;
}

} // namespace

AddEditSortingRuleDialog::AddEditSortingRuleDialog(std::optional<SortingRule> rule, QWidget* parent)
    : QDialog(parent), m_rule(std::move(rule))
{
    setObjectName(QStringLiteral("sorting_rule_dialog"));
    const QString title = l10n(m_rule ? QStringLiteral("sortingRules.editRule") : QStringLiteral("sortingRules.addRule"));
    setWindowTitle(title);
    setModal(true);
    setMaximumWidth(480);
    // In a parent window 1000 high the dialog may grow to 700, and the fields scroll beyond that.
    // The height is read once, here; without a parent there is no cap.
    if (parent)
        setMaximumHeight(int(parent->window()->height() * 0.7));

    auto* outer = new QVBoxLayout(this);
    auto* heading = plainLabel(title, this);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    outer->addWidget(heading);

    // Only the fields go into the scroll area. The heading and the buttons sit in the outer layout
    // and stay in view.
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Created without a parent; the scroll area takes ownership in setWidget() below.
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    // Builds and fills a field but leaves placing it to the caller. The accessible name is set by
    // hand because the visible labels are separate widgets that are not tied to their fields.
    const auto field = [&](const QString& name, const QString& labelKey, const QString& hint, const QString& text) {
        auto* edit = new QLineEdit(body);
        edit->setObjectName(name);
        edit->setPlaceholderText(hint);
        edit->setAccessibleName(l10n(labelKey));
        edit->setText(text);
        return edit;
    };
    // Without a rule, a default one supplies the starting texts, so adding and editing share the
    // code below.
    const SortingRule r = m_rule.value_or(SortingRule{});
    column->addWidget(plainLabel(l10n(QStringLiteral("sortingRules.ruleName")), body));
    m_name = field(QStringLiteral("sorting_rule_name"), QStringLiteral("sortingRules.ruleName"), QString(), r.name);
    column->addWidget(m_name);
    m_nameError = errorLabel(QStringLiteral("sorting_rule_name_error"), body);
    column->addWidget(m_nameError);

    auto* conditions = plainLabel(l10n(QStringLiteral("sortingRules.conditions")), body);
    conditions->setFont(bold);
    column->addWidget(conditions);
    auto* pair = new QHBoxLayout;
    auto* platformColumn = new QVBoxLayout;
    platformColumn->addWidget(plainLabel(l10n(QStringLiteral("sortingRules.platform")), body));
    m_platform = field(QStringLiteral("sorting_rule_platform"), QStringLiteral("sortingRules.platform"),
                       QStringLiteral("youtube, tiktok…"), r.condition.platform);
    platformColumn->addWidget(m_platform);
    pair->addLayout(platformColumn, 1);
    auto* extColumn = new QVBoxLayout;
    extColumn->addWidget(plainLabel(l10n(QStringLiteral("sortingRules.fileExt")), body));
    m_ext = field(QStringLiteral("sorting_rule_ext"), QStringLiteral("sortingRules.fileExt"), QStringLiteral("mp4, mp3…"),
                  r.condition.fileExtension);
    extColumn->addWidget(m_ext);
    pair->addLayout(extColumn, 1);
    column->addLayout(pair);
    column->addWidget(plainLabel(l10n(QStringLiteral("sortingRules.urlContains")), body));
    m_url = field(QStringLiteral("sorting_rule_url"), QStringLiteral("sortingRules.urlContains"),
                  QStringLiteral("playlist, shorts…"), r.condition.urlContains);
    column->addWidget(m_url);
    column->addWidget(plainLabel(l10n(QStringLiteral("sortingRules.destFolder")), body));
    m_dest = field(QStringLiteral("sorting_rule_dest"), QStringLiteral("sortingRules.destFolder"),
                   QStringLiteral("/Users/me/Videos/YouTube"), r.destFolder);
    column->addWidget(m_dest);
    column->addWidget(plainLabel(l10n(QStringLiteral("sortingRules.renameTemplate")), body));
    m_template = field(QStringLiteral("sorting_rule_template"), QStringLiteral("sortingRules.renameTemplate"),
                       QStringLiteral("{title} - {uploader} ({date}).{ext}"), r.renameTemplate);
    column->addWidget(m_template);
    m_preview = plainLabel(QString(), body);
    m_preview->setObjectName(QStringLiteral("sorting_rule_preview"));
    m_preview->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(m_preview);
    m_actionError = errorLabel(QStringLiteral("sorting_rule_action_error"), body);
    column->addWidget(m_actionError);
    column->addStretch(1);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(l10n(QStringLiteral("sortingRules.cancel")), this);
    cancel->setObjectName(QStringLiteral("sorting_rule_cancel"));
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter in a text field
    // would then press one. With this off on both buttons, Enter neither cancels nor submits from
    // a field.
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    auto* submitButton =
        new QPushButton(l10n(m_rule ? QStringLiteral("sortingRules.save") : QStringLiteral("sortingRules.add")), this);
    submitButton->setObjectName(QStringLiteral("sorting_rule_submit"));
    submitButton->setAutoDefault(false);
    connect(submitButton, &QPushButton::clicked, this, &AddEditSortingRuleDialog::submit);
    buttons->addWidget(submitButton);
    outer->addLayout(buttons);

    connect(m_template, &QLineEdit::textChanged, this, &AddEditSortingRuleDialog::updatePreview);
    // The template was filled before the signal was connected, so the first preview has to be
    // requested explicitly.
    updatePreview();
    m_name->setFocus(Qt::OtherFocusReason);
}

// The rule is taken by value, so the caller's own copy need not outlive the wait. The context only
// serves to find the parent window, before the wait begins; a null one gives a dialog without a
// parent.
QCoro::Task<std::optional<SortingRule>> AddEditSortingRuleDialog::show(QWidget* context, std::optional<SortingRule> rule)
{
    auto* dialog = new AddEditSortingRuleDialog(std::move(rule), context ? context->window() : nullptr);
    QCoro::Task<std::optional<SortingRule>> answer = openAndAwaitResult(dialog);
    co_return co_await answer;
}

// All values are fixed, dates included, so the same template gives the same preview on any day.
// The sample stands for no real file, and its save path stays empty.
DownloadEntity AddEditSortingRuleDialog::previewEntity()
{
    DownloadEntity sample;
    sample.url = QStringLiteral("https://www.youtube.com/watch?v=sample");
    sample.filename = QStringLiteral("Sample Video.mp4");
    sample.savePath = QString();
    sample.status = DownloadStatus::completed;
    sample.title = QStringLiteral("Sample Video");
    sample.uploader = QStringLiteral("Channel Name");
    sample.uploadDate = QStringLiteral("20260101");
    sample.qualityLabel = QStringLiteral("1080p");
    sample.platform = QStringLiteral("youtube");
    sample.createdAt = QDateTime(QDate(2026, 1, 1), QTime(0, 0));
    sample.updatedAt = sample.createdAt;
    return sample;
}

// The time becomes the id of a new rule. Setting an empty function brings back the system time.
void AddEditSortingRuleDialog::setClock(std::function<qint64()> msSinceEpoch) { clock() = std::move(msSinceEpoch); }

QString AddEditSortingRuleDialog::previewText() const { return m_preview->text(); }

void AddEditSortingRuleDialog::updatePreview()
{
    // Trimmed just as submit() does it, so the preview works on the text that would be saved. A
    // blank template hides the label.
    const QString text = m_template->text().trimmed();
    m_preview->setText(text.isEmpty() ? QString()
                                      : QStringLiteral("preview: ") + m_service.applyRename(text, previewEntity()));
    m_preview->setVisible(!text.isEmpty());
}

// Both checks run before the early return, so that both messages can appear at once, and a message
// from an earlier attempt disappears once its field is filled in. Blank conditions are accepted.
void AddEditSortingRuleDialog::submit()
{
    const bool nameMissing = m_name->text().trimmed().isEmpty();
    // One of the two actions is enough: an empty folder with the template {title}.{ext} passes,
    // while a field holding only spaces counts as empty.
    const bool actionMissing = m_dest->text().trimmed().isEmpty() && m_template->text().trimmed().isEmpty();
    m_nameError->setText(nameMissing ? l10n(QStringLiteral("sortingRules.nameRequired")) : QString());
    m_nameError->setVisible(nameMissing);
    m_actionError->setText(actionMissing ? l10n(QStringLiteral("sortingRules.actionRequired")) : QString());
    m_actionError->setVisible(actionMissing);
    if (nameMissing || actionMissing)
        return;
    // Built from scratch rather than copied from m_rule: a field added to SortingRule later must
    // be carried over here, or editing a rule resets it to its default.
    SortingRule rule;
    const qint64 now = clock() ? clock()() : QDateTime::currentMSecsSinceEpoch();
    // Editing keeps the id, so the result can be matched to the existing rule. A new rule takes
    // the milliseconds as text: 1767225600000 becomes "1767225600000".
    rule.id = m_rule ? m_rule->id : QString::number(now);
    // A new rule goes last; the list numbers it when it is added.
    rule.order = m_rule ? m_rule->order : 999;
    rule.name = m_name->text().trimmed();
    rule.condition.platform = m_platform->text().trimmed();
    QString ext = m_ext->text().trimmed();
    // Lets the user type the extension with its dot: ".mp4" is stored as "mp4", and "mp4" stays as
    // it is.
    if (const qsizetype dot = ext.indexOf(QLatin1Char('.')); dot >= 0)
        ext.remove(dot, 1);
    rule.condition.fileExtension = ext;
    rule.condition.urlContains = m_url->text().trimmed();
    rule.destFolder = m_dest->text().trimmed();
    rule.renameTemplate = m_template->text().trimmed();
    // The dialog has no control for this, so editing a disabled rule leaves it disabled.
    rule.isEnabled = m_rule ? m_rule->isEnabled : true;
    // Must come before accept(), which ends the dialog and lets whoever waits for it read the
    // result.
    m_result = rule;
    accept();
}

} // namespace tarvo
