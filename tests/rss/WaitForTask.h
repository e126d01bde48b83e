#pragma once

// Runs a task to its end on a nested event loop and hands back its value or rethrows its exception.
// QCoro 0.8's own waitFor never returns when the task throws, so tests of failing calls go through this.

#include <QCoroTask>

#include <exception>
#include <optional>
#include <utility>

namespace fernwake::testing {

template <typename T>
T waitForTask(QCoro::Task<T> task)
{
    std::exception_ptr failure;
    auto guarded = [](QCoro::Task<T> inner, std::exception_ptr& error) -> QCoro::Task<std::optional<T>> {
        try {
            co_return co_await std::move(inner);
        } catch (...) {
            error = std::current_exception();
        }
        co_return std::nullopt;
    };
    std::optional<T> result = QCoro::waitFor(guarded(std::move(task), failure));
    if (failure)
        std::rethrow_exception(failure);
    return std::move(*result);
}

} // namespace fernwake::testing
