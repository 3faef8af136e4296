/*
 * Shows why the database could not be opened and leads the user either to quit or to an empty
 * database. The constructor chooses text and buttons by whether a set-aside callback was given. A
 * click on the start button runs that callback as a coroutine; failure leaves the same choice open
 * with a new detail text, while success swaps the button for Continue, whose click emits the
 * signal the owner waits for.
 */
#include "startup/database_failure_view.h"

#include "core/config/brand_config.h"
#include "core/desktop/process_exit.h"
#include "core/l10n/localization.h"
#include "core/logging/app_logger.h"

#include <QCoroFuture>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace tarvo {

namespace {

// The format is fixed to plain text because error messages and paths can contain characters such
// as < that QLabel would otherwise take for rich text.
QLabel* centredLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

DatabaseFailureView::DatabaseFailureView(const QString& error, const QString& file, StartAfresh setAside,
                                         QWidget* parent)
    : QWidget(parent), m_run(std::move(setAside))
{
    setObjectName(QStringLiteral("database-failure-view"));
    const QString app = BrandConfig::current().displayName();
    // Both values go into one arg call, which replaces the markers in a single pass. With chained
    // calls, a path containing %1 or %2 could itself be filled in.
    QString text = file.isEmpty() ? QStringLiteral("%1 cannot open its database. Nothing was changed.").arg(app)
                                  : QStringLiteral("%1 cannot open its database:\n%2\nNothing was changed.").arg(app, file);
    if (m_run)
        text += QStringLiteral("\n\nStart again with an empty database to go on: the damaged file stays beside it under a "
                               "dated name and is never deleted. Or quit and check the file and the free space.");
    else
        text += QStringLiteral(" Close the program and check the file and the free space.");
    auto* column = new QVBoxLayout(this);
    column->addStretch();
    m_message = centredLabel(text, this);
    m_message->setObjectName(QStringLiteral("database-failure-message"));
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_message);
    m_detail = centredLabel(error, this);
    m_detail->setObjectName(QStringLiteral("database-failure-error"));
    m_detail->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_detail->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_detail);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    m_startAfresh = new QPushButton(QStringLiteral("Start again with an empty database"), this);
    m_startAfresh->setObjectName(QStringLiteral("database-failure-start-afresh"));
    m_startAfresh->setProperty("variant", QStringLiteral("filled"));
    // An empty callback hides the button, which leaves Quit as the only visible choice.
    m_startAfresh->setVisible(bool(m_run));
    // Dropping the task object does not cancel the coroutine; it runs on after the click handler
    // has returned.
    connect(m_startAfresh, &QPushButton::clicked, this, [this] {
        QCoro::Task<> run = startAfresh();
        Q_UNUSED(run);
    });
    m_continue = new QPushButton(QStringLiteral("Continue"), this);
    m_continue->setObjectName(QStringLiteral("database-failure-continue"));
    m_continue->setProperty("variant", QStringLiteral("filled"));
    // Stays hidden until startAfresh() has succeeded, so the user cannot go on without an open
    // database.
    m_continue->hide();
    connect(m_continue, &QPushButton::clicked, this, &DatabaseFailureView::continued);
    auto* quit = new QPushButton(l10n(QStringLiteral("nativeBridgeFailure.quit")), this);
    quit->setObjectName(QStringLiteral("database-failure-quit"));
    quit->setProperty("variant", QStringLiteral("outlined"));
    connect(quit, &QPushButton::clicked, this, [] { hardExit(); });
    buttons->addWidget(m_startAfresh);
    buttons->addWidget(m_continue);
    buttons->addWidget(quit);
    buttons->addStretch();
    column->addLayout(buttons);
    column->addStretch();
}

QString DatabaseFailureView::message() const { return m_message->text(); }

QCoro::Task<> DatabaseFailureView::startAfresh()
{
    // The disabled button doubles as the mark of a run in progress, so a second call cannot start
    // the callback twice.
    if (!m_run || !m_startAfresh->isEnabled())
        co_return;
    // The view may be destroyed while the future is pending. Results are therefore kept in locals,
    // and no member is used after the await until this pointer has been checked.
    QPointer<DatabaseFailureView> self(this);
    m_startAfresh->setEnabled(false);
    QString kept;
    QString failure;
    // Covers both ways to fail: the callback throwing before it returns a future, and the future
    // carrying an exception, which is rethrown at the await.
    try {
        QFuture<QString> moving = m_run();
        kept = co_await moving;
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failure = QStringLiteral("unknown failure");
    }
    if (!self)
        co_return;
    if (!failure.isEmpty()) {
        appLogger().error(QStringLiteral("Starting with an empty database failed"), failure);
        m_detail->setText(QStringLiteral("The damaged database could not be set aside; nothing was deleted.\n") + failure);
        // Enabling the button again allows another try, for instance after the user has freed the
        // file or some space.
        m_startAfresh->setEnabled(true);
        co_return;
    }
    m_message->setText(QStringLiteral("The damaged database is kept as:\n%1\nNothing was deleted. %2 now starts with an "
                                      "empty database.")
                           .arg(kept, BrandConfig::current().displayName()));
    // The detail still holds the opening error or that of an earlier failed try, neither of which
    // applies any more.
    m_detail->clear();
    m_detail->hide();
    m_startAfresh->hide();
    m_continue->show();
    // The button that had the focus is now hidden, so the focus is moved for keyboard users.
    m_continue->setFocus();
}

} // namespace tarvo
