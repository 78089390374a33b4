#pragma once
// The one kind of error that an operation raises and leaves to the window's error box: file,
// folder and number-conversion failures. The operation that raises stops there; what it already
// changed stays changed.

#include <QString>
#include <exception>

class ScopeError : public std::exception {
public:
    explicit ScopeError(QString message) : m_message(std::move(message)) {}
    const QString &message() const { return m_message; }
    const char *what() const noexcept override { return "ScopeError"; }

private:
    QString m_message;
};

// "'<text>' is not a valid integer value"
inline ScopeError invalidInteger(const QString &text)
{
    return ScopeError(QStringLiteral("'%1' is not a valid integer value").arg(text));
}
