#pragma once

#include <QCoroTask>
#include <QFuture>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace tarvo {

// Blocks the program when its database cannot be opened or upgraded: going on would lose the
// user's downloads and library without a word. A file that cannot be opened would block every
// later start too, so the view offers to set it aside (kept whole beside it under a dated name,
// never deleted) and go on with an empty database, and then says where the old file is.
class DatabaseFailureView : public QWidget {
    Q_OBJECT
public:
    // Sets the damaged file aside and opens an empty database; answers the kept file's path.
    using StartAfresh = std::function<QFuture<QString>()>;

    // file: the database's path, empty when it is not known. Without startAfresh only quitting
    // is offered.
    DatabaseFailureView(const QString& error, const QString& file, StartAfresh startAfresh = {},
                        QWidget* parent = nullptr);

    QPushButton* startAfreshButton() const { return m_startAfresh; }
    QPushButton* continueButton() const { return m_continue; }
    QString message() const;

Q_SIGNALS:
    // The empty database is open and the user goes on.
    void continued();

private:
    QCoro::Task<> startAfresh();

    StartAfresh m_run;
    QLabel* m_message = nullptr;
    QLabel* m_detail = nullptr;
    QPushButton* m_startAfresh = nullptr;
    QPushButton* m_continue = nullptr;
};

} // namespace tarvo
