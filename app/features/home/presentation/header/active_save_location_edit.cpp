/*
 * Asks the user for a folder and stores it as the save location of the active configuration.
 * editActiveDownloadLocation reads the working configuration and passes it to editSaveLocation,
 * which fills in unset services, takes the gate, and awaits first the folder choice and then a
 * write test. Only then does it read the configuration again and update it, provided nothing
 * relevant has changed meanwhile. The calling widget can vanish during either wait, so it is held
 * in a QPointer and tested after both.
 */
#include "features/home/presentation/header/active_save_location_edit.h"

#include "core/config/brand_config.h"
#include "core/errors/app_exception.h"
#include "core/l10n/localization.h"
#include "core/logging/app_logger.h"
#include "core/utils/concurrent_run.h"
#include "core/utils/file_utils.h"
#include "core/widgets/app_snack_bar.h"
#include "features/home/presentation/header/missing_save_folder_dialog.h"

#include <QCoroSignal>
#include <QFileDialog>
#include <QPointer>
#include <QtConcurrent>

#include <qcoro/qcorofuture.h>

namespace tarvo {

namespace {


// Frees the gate on every way out of the edit.
class GateHold {
public:
    // Does not look whether the gate is already taken, so the caller must test busy first. Sharing
    // ownership keeps the gate alive until the edit's coroutine ends, even if its other owners let
    // go.
    explicit GateHold(std::shared_ptr<SaveLocationGate> gate) : m_gate(std::move(gate)) { m_gate->busy = true; }
    ~GateHold() { m_gate->busy = false; }
    // A copy would free the gate at its own destruction while the edit is still running.
    GateHold(const GateHold&) = delete;
    GateHold& operator=(const GateHold&) = delete;

private:
    std::shared_ptr<SaveLocationGate> m_gate;
};

// The folder is taken by value and copied again into the lambda, so the worker does not depend on
// the caller's string.
QCoro::Task<bool> writeTestOffThread(QString folder)
{
    QFuture<bool> test = runConcurrently([folder] { return FileUtils::canWriteToDirectory(folder); });
    const bool writable = co_await test;
    co_return writable;
}

// A gate made here belongs to this one edit; edits exclude each other only when their callers pass
// the same gate. The configuration, preset, download path and update services get no default and
// must be supplied.
void fillDefaults(SaveLocationEditServices& services)
{
    if (!services.gate)
        services.gate = std::make_shared<SaveLocationGate>();
    if (!services.pickFolder)
        services.pickFolder = &pickSystemFolder;
    if (!services.askMissingFolder)
        services.askMissingFolder = &showMissingSaveFolderDialog;
    if (!services.pickerDefault)
        services.pickerDefault = [] { return BrandDownloadPathResolver::platform().resolvePickerDefault(); };
    if (!services.canWrite)
        services.canWrite = &writeTestOffThread;
}

// The services come by reference, which holds because editSaveLocation keeps them in its own frame
// while it awaits this task.
QCoro::Task<std::optional<QString>> askForFolder(QPointer<QWidget> context, const SaveLocationEditServices& services,
                                                 std::optional<QString> startFolder)
{
    const QString title = l10n(QStringLiteral("home.preset.saveLocationPickerTitle"));
    if (!services.guided) {
        QCoro::Task<std::optional<QString>> plain = services.pickFolder(context, title, startFolder.value_or(QString()));
        const std::optional<QString> chosen = co_await plain;
        co_return chosen;
    }
    SaveFolderPicker::Functions functions;
    auto pickerDefault = services.pickerDefault;
    functions.resolveDefaultFolder = [pickerDefault]() -> QCoro::Task<QString> { co_return pickerDefault(); };
    auto pick = services.pickFolder;
    functions.pickDirectory = [pick, context, title](QString folder) -> QCoro::Task<std::optional<QString>> {
        QCoro::Task<std::optional<QString>> dialog = pick(context, title, folder);
        const std::optional<QString> chosen = co_await dialog;
        co_return chosen;
    };
    auto ask = services.askMissingFolder;
    functions.askMissingFolder = [ask, context](QString folder) -> QCoro::Task<std::optional<MissingSaveFolderChoice>> {
        QCoro::Task<std::optional<MissingSaveFolderChoice>> question = ask(context, folder);
        const std::optional<MissingSaveFolderChoice> choice = co_await question;
        co_return choice;
    };
    functions.isActive = [context] { return !context.isNull(); };
    functions.onFolderError = [](const SaveFolderFileSystemError& error) {
        appLogger().warning(QStringLiteral("Could not prepare selected folder; using default picker folder"),
                            QString::fromUtf8(error.what()));
    };
    // A coroutine lambda reads its captures from the lambda object, so the picker given these
    // functions has to stay alive until choose() is done; as a local of this frame it does.
    SaveFolderPicker picker(std::move(functions));
    QCoro::Task<std::optional<QString>> choice = picker.choose(startFolder);
    const std::optional<QString> chosen = co_await choice;
    co_return chosen;
}

} // namespace

QCoro::Task<std::optional<QString>> pickSystemFolder(QWidget* context, QString title, QString startFolder)
{
    QPointer<QFileDialog> dialog = new QFileDialog(context, title, startFolder);
    dialog->setObjectName(QStringLiteral("save-location-folder-dialog"));
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    // Returns at once instead of running a nested event loop; the coroutine then waits for
    // finished.
    dialog->open();
    auto finished = qCoro(dialog.data(), &QDialog::finished);
    const std::optional<int> code = co_await finished;
    // The dialog is a child of context and goes with it, so it may no longer exist when the wait
    // ends.
    if (!dialog)
        co_return std::nullopt;
    const QStringList files = dialog->selectedFiles();
    dialog->deleteLater();
    if (code.value_or(QDialog::Rejected) != QDialog::Accepted || files.isEmpty() || files.first().isEmpty())
        co_return std::nullopt;
    co_return files.first();
}

QCoro::Task<> editActiveDownloadLocation(QWidget* context, SaveLocationEditServices services)
{
    // Read before services is moved from in the next call.
    const FormatPresetExtended config = services.workingConfig();
    QCoro::Task<> edit = editSaveLocation(context, std::move(services), config);
    co_await edit;
}

QCoro::Task<> editSaveLocation(QWidget* context, SaveLocationEditServices services, FormatPresetExtended config)
{
    fillDefaults(services);
    // There is no co_await between this test and the hold, so another edit on the same thread
    // cannot slip in between.
    if (services.gate->busy)
        co_return;
    GateHold hold(services.gate);
    QPointer<QWidget> view(context);
    try {
        const QString presetId = services.activePresetId();
        const std::optional<QString> rememberedLocation = config.saveLocation;
        const bool rememberedVault = config.saveToVault;
        std::optional<QString> start = config.saveLocation;
        // With no location of its own, the configuration starts the dialog at the settings'
        // folder. If that is empty too, start stays unset.
        if (!start) {
            const QString settingsFolder = services.downloadPath();
            if (!settingsFolder.isEmpty())
                start = settingsFolder;
        }

        QCoro::Task<std::optional<QString>> asking = askForFolder(view, services, start);
        const std::optional<QString> chosen = co_await asking;
        if (!view || !chosen || chosen->isEmpty())
            co_return;

        // Tested before the check for an unchanged folder, so picking the current folder again
        // still reports that it cannot be written to.
        QCoro::Task<bool> writeTest = services.canWrite(*chosen);
        const bool writable = co_await writeTest;
        if (!view)
            co_return;
        if (!writable) {
            AppSnackBar::error(view, l10n(QStringLiteral("errors.permission"), {{QStringLiteral("message"), *chosen}}));
            co_return;
        }
        // start may be the settings' folder, and confirming that one stores nothing, so the
        // configuration keeps no location of its own. With saveToVault on, the same folder still
        // goes through, because the flag has to be cleared.
        if (start && *chosen == *start && !config.saveToVault)
            co_return;

        // The dialog may have been open for long: write only onto the configuration it was opened for.
        FormatPresetExtended current = services.workingConfig();
        if (services.activePresetId() != presetId || current.saveLocation != rememberedLocation ||
            current.saveToVault != rememberedVault)
            co_return;
        // Only these two fields change on the freshly read copy, so other settings edited while
        // the dialog was open are kept.
        current.saveLocation = *chosen;
        current.saveToVault = false;
        QCoro::Task<bool> update = services.updateConfig(std::move(current));
        co_await update;
    } catch (const std::exception& error) {
        if (view)
            AppSnackBar::error(view, l10n(QStringLiteral("common.error")) + QStringLiteral(": ") + readableMessage(error));
    }
}

} // namespace tarvo
