/*
 * Builds two dialogs in code: the viewer for a job's ffmpeg log and the prompt for a preset's
 * name. The viewer is filled, sized to its log and opened, and then left to delete itself when
 * closed. The prompt is a coroutine that stays suspended until its dialog finishes, then hands
 * back the answer. Both use open(), which returns at once, so the event loop runs on and a dialog
 * or its parent can be gone by the time a wait ends; the code after a wait therefore goes through
 * QPointer.
 */
#include "features/converter/presentation/studio_screen/studio_screen_dialogs.h"

#include "core/desktop/clipboard_service.h"
#include "core/l10n/l10n.h"
#include "core/theme/app_theme.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/app_snack_bar.h"
#include "core/widgets/elided_label.h"
#include "core/conversion/conversion_job.h"
#include "features/converter/presentation/kit/studio_panel_kit.h"
#include "features/converter/presentation/studio_screen/studio_looks.h"

#include <QCoroSignal>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

namespace tarvo {

namespace {

// The notice follows the copy whatever the clipboard answered, but only while its dialog is still
// open, and it is brief: the user is reading the log, not the notice.
QCoro::Task<> studioCopyLog(QString text, QPointer<QWidget> self, QPointer<QDialog> dialog)
{
    // The text and both pointers are parameters taken by value, so they live in the coroutine's
    // frame for the whole wait.
    QCoro::Task<bool> setting = ClipboardService::setText(text);
    co_await setting;
    // Visibility is tested besides the pointer because a closed dialog is deleted a little later:
    // for a moment it is hidden but still there.
    if (self && dialog && dialog->isVisible())
        AppSnackBar::info(self, l10n(QStringLiteral("converter.ffmpegLog.copied")), std::nullopt, 2000);
}

} // namespace

// parent must not be null: the size bounds are read from its window, and the copy button's
// connection uses it as context.
void showStudioJobLog(QWidget* parent, const ConversionJob& job, const std::optional<QString>& log)
{
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("studio-log-dialog"));
    // Nothing waits for this dialog, so it has to free itself; the cross, the close button and
    // Escape all end in reject(), which honours this flag.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(l10n(QStringLiteral("converter.ffmpegLog.title")));
    // Read once: the colours taken from it below are fixed into the icons and the style sheet for
    // as long as the dialog is open.
    const AppThemeData theme = AppTheme::installed();
    auto* column = new QVBoxLayout(dialog);
    auto* heading = new QHBoxLayout();
    auto* icon = new QLabel(dialog);
    icon->setObjectName(QStringLiteral("studio-log-icon"));
    icon->setPixmap(AppIcon::icon(QStringLiteral("terminal"), QColor::fromRgba(theme.roles.accent), 22).pixmap(22, 22));
    heading->addWidget(icon, 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout();
    auto* title = StudioPanelKit::plainLabel(l10n(QStringLiteral("converter.ffmpegLog.title")), dialog);
    title->setStyleSheet(QStringLiteral("font-weight: 600;"));
    titles->addWidget(title);
    auto* name = new ElidedLabel(job.inputFilename, 1, dialog);
    name->setObjectName(QStringLiteral("studio-log-file"));
    // A file name may hold characters that look like markup, such as <b>, and must be shown as it
    // is.
    name->setTextFormat(Qt::PlainText);
    titles->addWidget(name);
    heading->addLayout(titles, 1);
    auto* cross = new QToolButton(dialog);
    cross->setObjectName(QStringLiteral("studio-log-cross"));
    cross->setAutoRaise(true);
    cross->setIcon(AppIcon::icon(QStringLiteral("close_rounded"), QColor::fromRgba(theme.roles.textSecondary), 18));
    cross->setIconSize(QSize(18, 18));
    cross->setToolTip(l10n(QStringLiteral("converter.ffmpegLog.close")));
    // The button shows only an icon, so a screen reader needs the name given here.
    cross->setAccessibleName(cross->toolTip());
    heading->addWidget(cross, 0, Qt::AlignTop);
    column->addLayout(heading);
    column->addWidget(studioDivider(false, dialog));
    // A log of only blank lines says as little as none.
    const bool empty = !log || log->trimmed().isEmpty();
    if (empty) {
        auto* none = StudioPanelKit::plainLabel(l10n(QStringLiteral("converter.ffmpegLog.empty")), dialog);
        none->setObjectName(QStringLiteral("studio-log-empty"));
        none->setAlignment(Qt::AlignCenter);
        none->setStyleSheet(QStringLiteral("color: %1; padding: 24px;").arg(QColor::fromRgba(theme.roles.textMuted).name()));
        column->addWidget(none, 1);
    } else {
        // A rich text box only for its line heights, which a plain one does not lay out; the log
        // itself goes in as plain text.
        auto* text = new QTextEdit(dialog);
        // The sizing below finds the text box by this name, so the two strings must stay the same.
        text->setObjectName(QStringLiteral("studio-log-text"));
        text->setAcceptRichText(false);
        text->setReadOnly(true);
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        // The same 14 is written into the line height and the height sum below; change all three
        // together.
        mono.setPixelSize(14);
        text->setFont(mono);
        text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        // This replaces the whole document, so it must come before the line format is set. Each
        // line of the log becomes one text block.
        text->setPlainText(*log);
        // Lines 1.45 times the size apart, which a dense log needs to be read line by line.
        QTextCursor whole(text->document());
        whole.select(QTextCursor::Document);
        QTextBlockFormat spaced;
        // 14 * 1.45 is 20.3, rounded up to 21 pixels for each line.
        spaced.setLineHeight(std::ceil(14 * 1.45), QTextBlockFormat::FixedHeight);
        whole.mergeBlockFormat(spaced);
        column->addWidget(text, 1);
    }
    auto* buttons = new QDialogButtonBox(dialog);
    // Not empty also means that log holds a value, which the dereference below relies on.
    if (!empty) {
        // The action role neither accepts nor rejects, so the dialog stays open after a copy.
        QPushButton* copy = buttons->addButton(l10n(QStringLiteral("converter.ffmpegLog.copy")), QDialogButtonBox::ActionRole);
        copy->setObjectName(QStringLiteral("studio-log-copy"));
        copy->setIcon(AppIcon::icon(QStringLiteral("content_copy"), copy->palette().buttonText().color(), 18));
        // The slot runs long after this function has returned, so it keeps its own string and not
        // the caller's reference.
        const QString copied = *log;
        QObject::connect(copy, &QPushButton::clicked, parent, [parent, copied, dialog] {
            QCoro::connect(studioCopyLog(copied, QPointer<QWidget>(parent), QPointer<QDialog>(dialog)), parent, [] {});
        });
    }
    buttons->addButton(l10n(QStringLiteral("converter.ffmpegLog.close")), QDialogButtonBox::RejectRole);
    column->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    QObject::connect(cross, &QToolButton::clicked, dialog, &QDialog::reject);
    // At most 720 wide and 82 % of the window's height, 24 from its edges.
    const QWidget* frame = parent->window();
    // A 1000 by 900 window gives 720 by 738; one of 600 by 400 gives 552 by 328. Below, 320 by 240
    // remains the least, even in a smaller window.
    const int height = frame ? int(frame->height() * 0.82) : 600;
    const int width = frame ? std::min(720, frame->width() - 48) : 720;
    dialog->setMaximumSize(std::max(320, width), std::max(240, height));
    int wanted = dialog->sizeHint().height();
    if (auto* text = dialog->findChild<QTextEdit*>(QStringLiteral("studio-log-text"))) {
        // A short log takes only its lines' height; a long one fills the bound and scrolls.
        const int lines = text->document()->blockCount();
        // Ten lines with a margin of 4 and a frame of 1 need 210 + 8 + 2 = 220 pixels. A block
        // counts once even when it wraps, so wrapped text may still scroll.
        const int textHeight = lines * int(std::ceil(14 * 1.45)) + 2 * int(text->document()->documentMargin()) + 2 * text->frameWidth();
        // Swaps the text box's own hint for the height worked out here; the heading, the buttons
        // and the spacing keep their share.
        wanted = wanted - text->sizeHint().height() + textHeight;
    }
    // The upper bound is raised to 240 because clamp needs its low bound not above its high one: a
    // window 250 high gives only 205.
    dialog->resize(std::max(320, width), std::clamp(wanted, 240, std::max(240, height)));
    dialog->open();
}

// Accepting gives the trimmed text, so a blank field yields an empty string, which is distinct
// from the none of a cancel.
QCoro::Task<std::optional<QString>> askStudioPresetName(QWidget* parent)
{
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("studio-preset-name-dialog"));
    dialog->setWindowTitle(StudioPanelKit::studioText(QStringLiteral("preset.saveTitle")));
    auto* column = new QVBoxLayout(dialog);
    auto* title = StudioPanelKit::plainLabel(StudioPanelKit::studioText(QStringLiteral("preset.saveTitle")), dialog);
    title->setStyleSheet(QStringLiteral("font-weight: 600;"));
    column->addWidget(title);
    auto* field = new QLineEdit(dialog);
    field->setPlaceholderText(StudioPanelKit::studioText(QStringLiteral("preset.nameHint")));
    field->setAccessibleName(field->placeholderText());
    column->addWidget(field);
    auto* buttons = new QDialogButtonBox(dialog);
    QPushButton* cancel = buttons->addButton(l10n(QStringLiteral("common.cancel")), QDialogButtonBox::RejectRole);
    QPushButton* save = buttons->addButton(l10n(QStringLiteral("common.save")), QDialogButtonBox::AcceptRole);
    // Enter saves: the cancel button never becomes the default.
    cancel->setAutoDefault(false);
    save->setDefault(true);
    column->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    // Shared between the slot and this coroutine, so the slot never writes into a frame that is
    // gone.
    auto answer = std::make_shared<std::optional<QString>>();
    // Connected before the wait below, so it runs first and the answer is in place when the
    // coroutine resumes.
    QObject::connect(dialog, &QDialog::finished, dialog, [field, answer](int result) {
        if (result == QDialog::Accepted)
            *answer = field->text().trimmed();
    });
    QPointer<QDialog> guard(dialog);
    dialog->open();
    field->setFocus();
    // The signal cannot be missed: control does not return to the event loop between open() and
    // this wait.
    co_await qCoro(dialog, &QDialog::finished);
    // This dialog has no delete-on-close flag. It is deleted later, not at once, because the
    // coroutine may resume from within the dialog's own finished signal.
    if (guard)
        guard->deleteLater();
    std::optional<QString> name = *answer;
    co_return name;
}

} // namespace tarvo
