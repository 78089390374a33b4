#pragma once
// A failure of the command-line renderer, carrying the one line the user is shown (without the
// program's prefix) and the exit status it ends with.

#include <QString>
#include <stdexcept>
#include <string>

class RenderError : public std::runtime_error {
public:
    // Status 1: a bad input or output. Status 2: the command line itself is wrong.
    enum Status { Failure = 1, Usage = 2 };

    explicit RenderError(const std::string &message, Status status = Failure)
        : std::runtime_error(message), m_status(status)
    {
    }
    Status status() const { return m_status; }

private:
    Status m_status;
};

// A file's name as the messages quote it: 'name'.
inline std::string quoted(const QString &path)
{
    return "'" + path.toStdString() + "'";
}
