#pragma once

#include <QException>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <functional>
#include <utility>

namespace tarvo {

// What a worker threw, carried to the future as itself. A future stores a thrown QException by
// raising it once; this one raises the original, so that whoever reads the future catches the
// program's own exception (a FileSystemException with its path and reason) rather than the
// QUnhandledException, whose text is only "std::exception", that QtConcurrent wraps others in.
class CarriedException : public QException {
public:
    explicit CarriedException(std::exception_ptr error) : m_error(std::move(error)) {}
    void raise() const override { std::rethrow_exception(m_error); }
    CarriedException* clone() const override { return new CarriedException(*this); }

private:
    std::exception_ptr m_error;
};

// QtConcurrent::run whose future, when the work throws, rethrows what the work threw.
template <class Function, class... Args>
auto runConcurrently(Function&& function, Args&&... args)
{
    return QtConcurrent::run(
        [function = std::forward<Function>(function)](auto&&... values) mutable {
            try {
                return std::invoke(function, std::forward<decltype(values)>(values)...);
            } catch (const QException&) {
                throw;
            } catch (...) {
                throw CarriedException(std::current_exception());
            }
        },
        std::forward<Args>(args)...);
}

} // namespace tarvo
