#pragma once

#include <QString>
#include <QWidget>

namespace tarvo {

// The failure details of a part of the screen that could not be built.
struct BuildFailureDetails {
    QString exception;
    QString stackTrace;
    QString context;
    // The full rendering copied to the clipboard: exception, context, stack trace.
    QString toString() const;
};

// Shown in place of a part of the screen whose building failed: an error icon, a title, a subtitle
// and a button that copies the details.
class CustomErrorWidget : public QWidget {
    Q_OBJECT
public:
    explicit CustomErrorWidget(BuildFailureDetails details, QWidget* parent = nullptr);
    const BuildFailureDetails& details() const { return m_details; }
    void copyDetails();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    BuildFailureDetails m_details;
};

} // namespace tarvo
