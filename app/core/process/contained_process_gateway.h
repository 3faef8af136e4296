#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tarvo {

struct ContainedProcessEnvironment {
    QString name;
    QString value;
    bool operator==(const ContainedProcessEnvironment&) const = default;
};

struct ContainedProcessLine {
    QString stream;
    QString text;
    bool operator==(const ContainedProcessLine&) const = default;
};

struct ContainedProcessPoll {
    QList<ContainedProcessLine> lines;
    bool finished = false;
    bool auxiliaryFlag = false;
    std::optional<int> exitCode;
    qint64 droppedLineCount = 0;
};

// How the runner and its handles reach the native side.
class ContainedProcessGateway {
public:
    virtual ~ContainedProcessGateway() = default;
    virtual QCoro::Task<uint32_t> start(QString attemptId, QString executable, QStringList arguments,
                                        QList<ContainedProcessEnvironment> environment) = 0;
    virtual QCoro::Task<ContainedProcessPoll> poll(QString attemptId) = 0;
    virtual QCoro::Task<bool> cancel(QString attemptId) = 0;
    virtual QCoro::Task<bool> cleanup(QString attemptId) = 0;
    virtual QCoro::Task<bool> pause(QString attemptId) = 0;
    virtual QCoro::Task<bool> resume(QString attemptId) = 0;
};

} // namespace tarvo
