#pragma once

#include "core/providers/value_holder.h"
#include "features/converter/domain/rules/studio_library.h"
#include "features/converter/presentation/studio_screen/studio_library_model.h"

#include <QCoroTask>
#include <QDateTime>
#include <QWidget>

#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QMenu;
class QPushButton;
class QStackedWidget;

namespace tarvo {

class ConversionQueueNotifier;
class StudioSelectionNotifier;

// The studio's second mode: every job of the queue behind status tabs, a search and a grouping,
// with the rows' actions and those on the selected jobs. It keeps none of that itself: the
// queue, the selection, the search, the tab and the grouping are shared holders that outlive it.
class StudioLibraryView : public QWidget {
    Q_OBJECT
public:
    struct Options {
        std::shared_ptr<ConversionQueueNotifier> queue;
        // The jobs shown; the queue's when empty.
        std::function<QList<ConversionJob>()> jobs;
        std::shared_ptr<StudioSelectionNotifier> selection;
        std::shared_ptr<ValueHolder<QString>> search;
        std::shared_ptr<ValueHolder<StudioStatusFilter>> filter;
        std::shared_ptr<ValueHolder<StudioGroupBy>> groupBy;
        // The present moment for the day groups; the system clock when empty.
        std::function<QDateTime()> clock;
        // Opens a finished job's output.
        std::function<void(const ConversionJob&)> play;
        // Asks before files are deleted; a modal question when empty.
        std::function<QCoro::Task<bool>(QWidget*, int count)> confirmDelete;
    };

    explicit StudioLibraryView(Options options, QWidget* parent = nullptr);

    // Shows the jobs and the shared holders anew; called on each of their changes.
    void showAnew();

    // What a row's button or menu entry does.
    void runAction(const QString& jobId, StudioLibraryAction action);
    // The entries of a row's more menu, each running its action; deleting the file reads in the
    // danger colour.
    static void fillMoreMenu(QMenu& menu, const ConversionJob& job, const std::function<void(StudioLibraryAction)>& run);
    QCoro::Task<> removeSelected();
    QCoro::Task<> deleteSelected();
    void toggleAllVisible();

    StudioLibraryModel* model() const { return m_model; }
    QListView* list() const { return m_list; }
    // The tabs shown now, in order, with their filters.
    QList<QPushButton*> tabs() const;
    QLineEdit* searchField() const { return m_search; }
    QComboBox* groupMenu() const { return m_group; }
    QWidget* batchBar() const { return m_batchBar; }
    QPushButton* selectAllButton() const { return m_selectAll; }
    QLabel* selectedCountLabel() const { return m_selectedCount; }
    // 0 the list, 1 no job at all, 2 none that matches.
    int contentPage() const;
    // The combined confirmation's texts for a count.
    static QString deleteTitle(int count);
    static QString deleteBody(int count);

private:
    void run(QCoro::Task<> task);
    QCoro::Task<> deleteOne(QString id);
    QDateTime now() const;

    Options m_options;
    StudioLibraryModel* m_model;
    QList<QPushButton*> m_tabs;
    QLineEdit* m_search;
    QComboBox* m_group;
    QWidget* m_batchBar;
    QLabel* m_selectedCount;
    QPushButton* m_selectAll;
    QStackedWidget* m_content;
    QListView* m_list;
};

} // namespace tarvo
