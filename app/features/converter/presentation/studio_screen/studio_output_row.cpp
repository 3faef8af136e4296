/*
 * Shows where results are saved and lets the user name the next output, in one widget that is
 * moved from panel to panel instead of being made again. The name lives in a shared holder: typing
 * writes to it, and showFolder empties the field when the holder has been emptied elsewhere. The
 * owner parks the row before it drops a panel, then calls placeIn with the new one. Until it is
 * placed the row stays hidden.
 */
#include "features/converter/presentation/studio_screen/studio_output_row.h"

#include "core/l10n/bidi_text.h"
#include "core/theme/app_colors.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/elided_label.h"
#include "features/converter/presentation/kit/studio_panel_kit.h"

#include <QBoxLayout>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tarvo {

// outputName may be null, in which case the field works but its text is kept nowhere else.
// onChange is called without a check and must hold a function.
StudioOutputRow::StudioOutputRow(std::shared_ptr<ValueHolder<QString>> outputName, std::function<void()> onChange, QWidget* parent)
    : QWidget(parent), m_nameHolder(std::move(outputName))
{
    const QColor muted = AppColors::qcolor(AppColors::roles().textSecondary);
    setObjectName(QStringLiteral("studio-output-row"));
    auto* outputLines = new QVBoxLayout(this);
    outputLines->setContentsMargins(0, 0, 0, 0);
    outputLines->setSpacing(8);
    auto* folderLine = new QHBoxLayout();
    folderLine->setSpacing(10);
    auto* folderMark = new QLabel(this);
    folderMark->setPixmap(AppIcon::icon(QStringLiteral("folder_outlined"), muted, 18).pixmap(18, 18));
    folderLine->addWidget(folderMark);
    auto* folderText = new QVBoxLayout();
    folderText->setSpacing(0);
    auto* saveTo = StudioPanelKit::plainLabel(StudioPanelKit::studioText(QStringLiteral("output.saveTo")), this);
    saveTo->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::css(AppColors::roles().textSecondary)));
    folderText->addWidget(saveTo);
    m_outputFolder = new ElidedLabel(QString(), 1, this);
    m_outputFolder->setObjectName(QStringLiteral("studio-output-folder"));
    m_outputFolder->setStyleSheet(QStringLiteral("font-weight: 600;"));
    folderText->addWidget(m_outputFolder);
    folderLine->addLayout(folderText, 1);
    auto* change = new QPushButton(AppIcon::icon(QStringLiteral("folder_open"), AppColors::qcolor(AppColors::brand()), 16),
                                   StudioPanelKit::studioText(QStringLiteral("output.change")), this);
    change->setObjectName(QStringLiteral("studio-output-change"));
    change->setCursor(Qt::PointingHandCursor);
    change->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid %1; border-radius: 8px; padding: 5px 12px; }")
                              .arg(AppColors::css(AppColors::roles().border)));
    folderLine->addWidget(change);
    outputLines->addLayout(folderLine);
    connect(change, &QPushButton::clicked, this, [onChange] { onChange(); });
    // The name of the next single file's output; cleaned when the job is queued.
    auto* nameLine = new QHBoxLayout();
    nameLine->setSpacing(10);
    auto* renameMark = new QLabel(this);
    renameMark->setPixmap(AppIcon::icon(QStringLiteral("drive_file_rename_outline"), muted, 18).pixmap(18, 18));
    nameLine->addWidget(renameMark);
    m_outputName = new QLineEdit(this);
    m_outputName->setObjectName(QStringLiteral("studio-output-name"));
    m_outputName->setPlaceholderText(StudioPanelKit::studioText(QStringLiteral("output.nameHint")));
    m_outputName->setAccessibleName(m_outputName->placeholderText());
    // Takes over a name typed before this row was made.
    if (m_nameHolder)
        m_outputName->setText(m_nameHolder->value());
    nameLine->addWidget(m_outputName, 1);
    outputLines->addLayout(nameLine);
    // Only placeIn shows the row, once it has a panel to stand in.
    hide();
    // textEdited reports the user's typing only. The setText above and the clear in showFolder do
    // not come back through here and so do not write to the holder.
    connect(m_outputName, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (m_nameHolder)
            m_nameHolder->set(text);
    });
}

void StudioOutputRow::showFolder(const std::optional<QString>& folder)
{
    // No folder and an empty path mean the same: results go next to the source.
    const bool known = folder && !folder->isEmpty();
    // cleanPath drops a closing slash, which would otherwise leave no last part: "/media/clips/"
    // gives "clips". A root such as "/" has no last part even so, and the whole path is shown
    // instead.
    const QString last = known ? QFileInfo(QDir::cleanPath(*folder)).fileName() : QString();
    m_outputFolder->setFullText(known ? leftToRightRun(last.isEmpty() ? *folder : last) : StudioPanelKit::studioText(QStringLiteral("output.nextToSource")));
    // The label holds only the last part, so the full path is kept within reach here.
    m_outputFolder->setToolTip(known ? *folder : QString());
    // Reading a new file empties the custom name: the field follows.
    if (m_nameHolder && m_nameHolder->value().isEmpty() && !m_outputName->text().isEmpty())
        m_outputName->clear();
}

// Has to run before the old panel is deleted, because a Qt parent deletes its children and would
// take the row with it.
void StudioOutputRow::park(QWidget* holder)
{
    hide();
    setParent(holder);
}

void StudioOutputRow::placeIn(QWidget* panel)
{
    // Goes on to the next button when one does not sit directly in its parent's box layout. If
    // none does, the row stays where it was, hidden if it had been parked.
    for (StudioPanelKit::ProcessButton* button : panel->findChildren<StudioPanelKit::ProcessButton*>()) {
        QWidget* holder = button->parentWidget();
        auto* holderColumn = holder ? qobject_cast<QBoxLayout*>(holder->layout()) : nullptr;
        const int at = holderColumn ? holderColumn->indexOf(button) : -1;
        if (at < 0)
            continue;
        // A change of parent hides a widget, hence the show() after it.
        setParent(holder);
        // Taking the button's own index pushes the button down by one: with the button at 3, the
        // row gets 3 and the button 4.
        holderColumn->insertWidget(at, this);
        show();
        return;
    }
}

} // namespace tarvo
