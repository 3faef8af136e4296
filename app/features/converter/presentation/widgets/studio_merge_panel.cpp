#include "features/converter/presentation/widgets/studio_merge_panel.h"

#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/elided_label.h"
#include "features/converter/presentation/state/studio_workspace.h"
#include "features/converter/presentation/widgets/studio_panel_card.h"

#include <QDragEnterEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tarvo {

namespace {

QString mergeText(const QString& key) { return studioPanelText(QStringLiteral("merge.") + key); }

QString mergeCss(QRgb color)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(qRed(color)).arg(qGreen(color)).arg(qBlue(color)).arg(qAlpha(color) / 255.0);
}

// The icon of a file's kind, by its ending.
QString mergeKindIcon(const QString& path)
{
    static const QStringList audio{"mp3", "aac", "flac", "wav", "ogg", "opus", "m4a", "wma", "aiff"};
    static const QStringList images{"gif", "webp"};
    const QString ending = QFileInfo(path).suffix().toLower();
    if (audio.contains(ending))
        return QStringLiteral("audiotrack");
    if (images.contains(ending))
        return QStringLiteral("image");
    return QStringLiteral("movie");
}

constexpr double kTransitionMin = 0.3;
constexpr double kTransitionMax = 2.0;
constexpr double kTransitionStep = 0.1;

} // namespace

StudioMergePanel::StudioMergePanel(StudioWorkspace& workspace, std::function<void(QCoro::Task<>)> run, QWidget* parent)
    : QWidget(parent), m_workspace(workspace), m_run(std::move(run))
{
    setObjectName(QStringLiteral("studio-merge-panel"));
    setAcceptDrops(true);
    const AppThemeData theme = AppTheme::installed();
    QVBoxLayout* column = studioPanelCard(this);
    m_list = new QWidget(this);
    m_list->setObjectName(QStringLiteral("merge-rows"));
    m_list->setAccessibleName(mergeText(QStringLiteral("files")));
    m_listColumn = new QVBoxLayout(m_list);
    m_listColumn->setContentsMargins(0, 0, 0, 0);
    m_listColumn->setSpacing(4);
    column->addWidget(m_list);

    m_empty = new QWidget(this);
    m_empty->setObjectName(QStringLiteral("merge-empty"));
    {
        auto* box = new QVBoxLayout(m_empty);
        box->setContentsMargins(0, 12, 0, 12);
        auto* tile = new QLabel(m_empty);
        tile->setPixmap(AppIcon::icon(QStringLiteral("playlist_add"), AppColors::qcolor(theme.roles.accent), 22).pixmap(22, 22));
        tile->setFixedSize(44, 44);
        tile->setAlignment(Qt::AlignCenter);
        tile->setStyleSheet(QStringLiteral("background: %1; border-radius: 12px;").arg(mergeCss(AppColors::withOpacity(theme.roles.accent, 0.12))));
        box->addWidget(tile, 0, Qt::AlignHCenter);
        auto* title = new QLabel(mergeText(QStringLiteral("emptyTitle")), m_empty);
        title->setStyleSheet(QStringLiteral("font-weight: 600;"));
        title->setAlignment(Qt::AlignCenter);
        box->addWidget(title);
        auto* body = new StudioPanelKit::CaptionText(mergeText(QStringLiteral("emptyBody")), m_empty);
        body->setAlignment(Qt::AlignCenter);
        box->addWidget(body);
    }
    column->addWidget(m_empty);

    auto* actions = new QHBoxLayout();
    actions->addStretch(1);
    m_add = new QPushButton(this);
    m_add->setObjectName(QStringLiteral("merge-add"));
    m_add->setCursor(Qt::PointingHandCursor);
    m_add->setIcon(AppIcon::icon(QStringLiteral("add"), AppColors::qcolor(theme.roles.accent), 18));
    m_add->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid %1; border-radius: 14px; padding: 6px 16px; background: transparent; }")
                             .arg(mergeCss(theme.roles.border)));
    auto* home = new QPushButton(AppIcon::icon(QStringLiteral("download"), AppColors::qcolor(theme.roles.accent), 18),
                                 StudioPanelKit::studioText(QStringLiteral("fromHome")), this);
    home->setObjectName(QStringLiteral("merge-home"));
    home->setFlat(true);
    home->setCursor(Qt::PointingHandCursor);
    actions->addWidget(m_add);
    actions->addWidget(home);
    actions->addStretch(1);
    column->addLayout(actions);
    connect(m_add, &QPushButton::clicked, this, [this] { m_run(m_workspace.mergeAddFiles()); });
    connect(home, &QPushButton::clicked, this, [this] { m_run(m_workspace.mergeAddFromHome()); });

    m_crossfade = new StudioPanelKit::ToggleRow(mergeText(QStringLiteral("crossfadeTitle")), mergeText(QStringLiteral("crossfadeSubtitle")), false,
                                                [this](bool on) { m_workspace.setMergeCrossfade(on); }, this);
    m_crossfade->setObjectName(QStringLiteral("merge-crossfade"));
    column->addWidget(m_crossfade);
    m_transitionRow = new QWidget(this);
    {
        auto* box = new QVBoxLayout(m_transitionRow);
        box->setContentsMargins(0, 0, 0, 0);
        auto* line = new QHBoxLayout();
        line->addWidget(new StudioPanelKit::FieldLabel(mergeText(QStringLiteral("transition")), m_transitionRow), 1);
        m_transitionValue = new StudioPanelKit::FieldLabel(QString(), m_transitionRow);
        m_transitionValue->setObjectName(QStringLiteral("merge-transition-value"));
        m_transitionValue->setWordWrap(false);
        line->addWidget(m_transitionValue);
        box->addLayout(line);
        m_transition = new QSlider(Qt::Horizontal, m_transitionRow);
        m_transition->setObjectName(QStringLiteral("merge-transition"));
        m_transition->setAccessibleName(mergeText(QStringLiteral("transition")));
        // 0.3 s to 2.0 s in tenths.
        m_transition->setRange(int(std::lround(kTransitionMin / kTransitionStep)), int(std::lround(kTransitionMax / kTransitionStep)));
        box->addWidget(m_transition);
        connect(m_transition, &QSlider::valueChanged, this,
                [this](int position) { m_workspace.setMergeTransitionSec(position * kTransitionStep); });
    }
    column->addWidget(m_transitionRow);
    m_audioCaption = new StudioPanelKit::CaptionText(mergeText(QStringLiteral("audioCaption")), this);
    m_audioCaption->setObjectName(QStringLiteral("merge-audio-caption"));
    column->addWidget(m_audioCaption);
    m_process = new StudioPanelKit::ProcessButton(false, QString(), [this] { m_run(m_workspace.mergeProcess()); }, false, this);
    column->addWidget(m_process);
    m_needMore = new StudioPanelKit::CaptionText(mergeText(QStringLiteral("needMore")), this);
    m_needMore->setObjectName(QStringLiteral("merge-need-more"));
    m_needMore->setAlignment(Qt::AlignCenter);
    column->addWidget(m_needMore);
    connect(&m_workspace, &StudioWorkspace::stateChanged, this, [this] { setValues(m_workspace.state()); });
    setValues(m_workspace.state());
}

QList<QWidget*> StudioMergePanel::rows() const
{
    QList<QWidget*> shown;
    for (int i = 0; i < m_listColumn->count(); ++i)
        if (QWidget* row = m_listColumn->itemAt(i)->widget())
            shown << row;
    return shown;
}

QWidget* StudioMergePanel::makeRow(int index, const QString& path, int count)
{
    const AppThemeData theme = AppTheme::installed();
    auto* row = new QFrame(m_list);
    row->setObjectName(QStringLiteral("merge-row"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 2, 0, 2);
    line->setSpacing(8);
    auto* badge = new QLabel(QString::number(index + 1), row);
    badge->setObjectName(QStringLiteral("merge-row-position"));
    badge->setFixedSize(22, 22);
    badge->setAlignment(Qt::AlignCenter);
    badge->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 6px; font-size: 11px; font-weight: 600;")
                             .arg(mergeCss(AppColors::withOpacity(theme.roles.accent, 0.14)), mergeCss(theme.roles.accent)));
    line->addWidget(badge);
    auto* kind = new QLabel(row);
    kind->setPixmap(AppIcon::icon(mergeKindIcon(path), AppColors::qcolor(theme.roles.textMuted), 16).pixmap(16, 16));
    line->addWidget(kind);
    // File names are shown as they stand.
    auto* name = new ElidedLabel(QFileInfo(path).fileName(), 1, row);
    name->setObjectName(QStringLiteral("merge-row-name"));
    name->setTextFormat(Qt::PlainText);
    name->setToolTip(path);
    line->addWidget(name, 1);
    auto* ending = new QLabel(QFileInfo(path).suffix().toUpper(), row);
    ending->setTextFormat(Qt::PlainText);
    ending->setStyleSheet(QStringLiteral("color: %1;").arg(mergeCss(theme.roles.textMuted)));
    line->addWidget(ending);
    const bool locked = m_workspace.state().mergeBusy;
    auto button = [&](const QString& icon, const QString& tip, const QString& objectName, bool enabled) {
        auto* b = new QToolButton(row);
        b->setObjectName(objectName);
        b->setAutoRaise(true);
        // A move that the row's place rules out is shown faint, not only greyed.
        b->setIcon(AppIcon::icon(icon, AppColors::qcolor(enabled ? theme.roles.textMuted : AppColors::withOpacity(theme.roles.textMuted, 0.35)), 16));
        b->setToolTip(tip);
        b->setAccessibleName(tip);
        b->setEnabled(enabled && !locked);
        b->setCursor(Qt::PointingHandCursor);
        line->addWidget(b);
        return b;
    };
    QToolButton* up = button(QStringLiteral("arrow_upward"), mergeText(QStringLiteral("moveUp")), QStringLiteral("merge-up"), index > 0);
    QToolButton* down = button(QStringLiteral("arrow_downward"), mergeText(QStringLiteral("moveDown")), QStringLiteral("merge-down"), index + 1 < count);
    QToolButton* remove = button(QStringLiteral("close_rounded"), mergeText(QStringLiteral("remove")), QStringLiteral("merge-remove"), true);
    connect(up, &QToolButton::clicked, this, [this, index] { m_workspace.mergeMove(index, -1); });
    connect(down, &QToolButton::clicked, this, [this, index] { m_workspace.mergeMove(index, 1); });
    connect(remove, &QToolButton::clicked, this, [this, index] { m_workspace.mergeRemove(index); });
    return row;
}

void StudioMergePanel::setValues(const StudioState& state)
{
    const int count = int(state.mergeFiles.size());
    if (!m_shownFiles || state.mergeFiles != *m_shownFiles) {
        // Later: a row's own button is what changed the list.
        while (QLayoutItem* item = m_listColumn->takeAt(0)) {
            if (QWidget* row = item->widget()) {
                row->hide();
                row->deleteLater();
            }
            delete item;
        }
        for (int i = 0; i < count; ++i)
            m_listColumn->addWidget(makeRow(i, state.mergeFiles[i], count));
        m_shownFiles = state.mergeFiles;
    }
    const bool audio = m_workspace.mergeIsAudio();
    m_list->setVisible(count > 0);
    m_empty->setVisible(count == 0);
    m_add->setText(StudioPanelKit::studioText(count == 0 ? QStringLiteral("chooseFiles") : QStringLiteral("addMore")));
    m_crossfade->setVisible(count >= 2 && !audio);
    m_crossfade->setValue(state.mergeCrossfade);
    m_transitionRow->setVisible(count >= 2 && !audio && state.mergeCrossfade);
    m_transitionValue->setText(QString::number(state.mergeTransitionSec, 'f', 1) + QStringLiteral("s"));
    {
        const QSignalBlocker quiet(m_transition);
        m_transition->setValue(int(std::lround(std::clamp(state.mergeTransitionSec, kTransitionMin, kTransitionMax) / kTransitionStep)));
    }
    m_audioCaption->setVisible(count >= 2 && audio);
    m_process->setValues(count >= 2, studioPanelPlural(QStringLiteral("merge.actionCount"), count, {{QStringLiteral("count"), QString::number(count)}}),
                         state.mergeBusy);
    m_needMore->setVisible(count == 1);
}

void StudioMergePanel::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void StudioMergePanel::dropEvent(QDropEvent* event)
{
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            paths << url.toLocalFile();
    m_workspace.mergeAddPaths(paths);
    event->acceptProposedAction();
}

} // namespace tarvo
