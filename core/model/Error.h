#pragma once

#include <QString>

#include <exception>
#include <string>

namespace fernwake {

// Root of every error the core throws. `description()` is the user's message exactly as it is shown;
// `what()` is the same text in UTF-8 for logs and test failures.
class Error : public std::exception {
public:
    explicit Error(QString description);
    ~Error() override;

    const QString& description() const noexcept { return m_description; }
    const char* what() const noexcept override { return m_utf8.c_str(); }

private:
    QString m_description;
    std::string m_utf8;
};

// A file-system failure that passes through unchanged: it carries the system's own message.
class FileSystemError : public Error {
public:
    using Error::Error;
};

// A transport failure (connection refused, time-out, TLS) that passes through unchanged.
class TransportError : public Error {
public:
    using Error::Error;
};

} // namespace fernwake
