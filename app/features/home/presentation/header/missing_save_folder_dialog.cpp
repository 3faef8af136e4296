#include "features/home/presentation/header/missing_save_folder_dialog.h"

#include "core/l10n/localization.h"
#include "core/widgets/elided_label.h"

#include <QCoroSignal>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace tarvo {

MissingSaveFolderDialog::MissingSaveFolderDialog(const QString& path, QWidget* parent) : DismissibleDialog(parent)
{
    setObjectName(QStringLiteral("missing-save-folder-dialog"));
    setWindowTitle(l10n(QStringLiteral("saveFolderRecovery.title")));
    setModal(true);
    auto* column = new QVBoxLayout(this);

    auto* title = new QLabel(l10n(QStringLiteral("saveFolderRecovery.title")), this);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.25);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    column->addWidget(title);

    // The path can be as long as the file system allows: it wraps and scrolls, and stays copyable.
    auto* content = new QWidget(this);
    auto* contentColumn = new QVBoxLayout(content);
    contentColumn->setContentsMargins(0, 0, 0, 0);
    contentColumn->setSpacing(16);
    m_path = new QLabel(path, content);
    m_path->setObjectName(QStringLiteral("missing-save-folder-path"));
    m_path->setTextFormat(Qt::PlainText);
    m_path->setWordWrap(true);
    m_path->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    contentColumn->addWidget(m_path);
    QLabel* message = wrappedBodyLabel(l10n(QStringLiteral("saveFolderRecovery.message")), content);
    contentColumn->addWidget(message);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    // The content stands on the dialog's own surface, not on a box of the scroll area's base colour.
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    scroll->setFixedWidth(480);
    // Tall enough for a short path and the whole message in any language: only a path too long for
    // the dialog scrolls.
    scroll->setMinimumHeight(std::min(content->heightForWidth(480), 240));
    column->addWidget(scroll, 1);

    auto* actions = new QHBoxLayout();
    actions->addStretch(1);
    const auto addButton = [&](const char* key, const char* objectName, MissingSaveFolderChoice choice, bool filled) {
        auto* button = new QPushButton(l10n(QString::fromLatin1(key)), this);
        button->setObjectName(QString::fromLatin1(objectName));
        button->setAutoDefault(filled);
        button->setDefault(filled);
        // The theme's sheet draws a button by its variant: a flat button would still be raised.
        button->setProperty("variant", filled ? QStringLiteral("filled") : QStringLiteral("text"));
        connect(button, &QPushButton::clicked, this, [this, choice] { answer(choice); });
        actions->addWidget(button);
    };
    addButton("common.cancel", "missing-save-folder-cancel", MissingSaveFolderChoice::cancel, false);
    addButton("saveFolderRecovery.chooseAnother", "missing-save-folder-default", MissingSaveFolderChoice::useDefault, false);
    addButton("saveFolderRecovery.recreate", "missing-save-folder-recreate", MissingSaveFolderChoice::recreate, true);
    column->addLayout(actions);
}

void MissingSaveFolderDialog::answer(MissingSaveFolderChoice choice)
{
    m_choice = choice;
    accept();
}

QCoro::Task<std::optional<MissingSaveFolderChoice>> showMissingSaveFolderDialog(QWidget* context, QString path)
{
    QPointer<MissingSaveFolderDialog> dialog = new MissingSaveFolderDialog(path, context);
    dialog->open();
    auto finished = qCoro(dialog.data(), &QDialog::finished);
    co_await finished;
    if (!dialog)
        co_return std::nullopt;
    const std::optional<MissingSaveFolderChoice> choice = dialog->choice();
    dialog->deleteLater();
    co_return choice;
}

} // namespace tarvo
