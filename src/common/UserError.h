#pragma once

#include <QString>
#include <stdexcept>

namespace qvt {

// An error meant for the operator: a handler stops where it is thrown and the
// window shows message() in the standard error box. Never crosses the event loop.
class UserError : public std::runtime_error
{
public:
    explicit UserError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

} // namespace qvt
