#pragma once

// The one coroutine runner of the tests: runs a task to its end on a nested event loop and hands back its
// value or rethrows what it threw (QCoro::waitFor alone never returns when a task throws after it has
// suspended).

#include <QCoroTask>

#include <exception>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace fernwake::testing {

namespace detail {

template <typename T>
QCoro::Task<std::optional<T>> capture(QCoro::Task<T> task, std::exception_ptr* error)
{
    try {
        co_return co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
    co_return std::nullopt;
}

inline QCoro::Task<bool> captureVoid(QCoro::Task<void> task, std::exception_ptr* error)
{
    try {
        co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
    co_return true;
}

} // namespace detail

// Runs a coroutine to its end on a nested event loop and rethrows what it threw (QCoro::waitFor alone
// would wait forever on a task that throws).
template <typename T>
T run(QCoro::Task<T> task)
{
    std::exception_ptr error;
    if constexpr (std::is_void_v<T>) {
        QCoro::waitFor(detail::captureVoid(std::move(task), &error));
        if (error)
            std::rethrow_exception(error);
    } else {
        std::optional<T> result = QCoro::waitFor(detail::capture(std::move(task), &error));
        if (error)
            std::rethrow_exception(error);
        return std::move(*result);
    }
}

// Runs a coroutine that must throw E and returns the error.
template <typename E, typename T>
E runExpectingError(QCoro::Task<T> task)
{
    try {
        run(std::move(task));
    } catch (const E& error) {
        return error;
    }
    throw std::runtime_error("the operation did not fail as expected");
}

} // namespace fernwake::testing
