#pragma once

// Small helpers shared by the controller's source files.

#include "model/Error.h"
#include "state/AppClock.h"

#include <QPointer>
#include <QString>
#include <QTextBoundaryFinder>

#include <QCoroTask>

#include <exception>
#include <optional>
#include <utility>

namespace fernwake::appstate {

// The user's message of an error: an Error's description, else the exception's text.
inline QString errorText(const std::exception& error)
{
    if (const auto* known = dynamic_cast<const Error*>(&error))
        return known->description();
    return QString::fromUtf8(error.what());
}

// Awaits a request and gives its failure as the user's message, nullopt when it succeeded: the one
// place where the controller's parts turn a failed request into text.
template <typename T>
QCoro::Task<std::optional<QString>> failureOf(QCoro::Task<T> request)
{
    try {
        co_await std::move(request);
    } catch (const std::exception& error) {
        co_return errorText(error);
    }
    co_return std::nullopt;
}

// Whether the text holds at least `minimum` user-perceived characters (grapheme clusters): an emoji or a
// letter with a combining mark counts once.
inline bool hasAtLeastCharacters(const QString& text, int minimum)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (count < minimum && finder.toNextBoundary() != -1)
        ++count;
    return count >= minimum;
}

// Typographic quotes around a title, as every confirmation shows it.
inline QString quoted(const QString& title)
{
    return QStringLiteral("\u201C") + title + QStringLiteral("\u201D");
}

// Assigns and announces only a different value.
template <typename Owner, typename T>
bool assign(Owner* owner, T& field, const T& value, void (Owner::*signal)())
{
    if (field == value)
        return false;
    field = value;
    emit(owner->*signal)();
    return true;
}

// What a task of the controller checks after every await before it acts again: the controller still
// exists and its destruction has not begun. Services destroyed with the controller resume their waiting
// operations while its pointer still reads alive, and a task resumed that way must end without a trace.
template <typename Owner>
class Liveness {
public:
    Liveness(Owner* owner, CancellationToken teardown)
        : m_owner(owner)
        , m_teardown(std::move(teardown))
    { }

    bool alive() const { return m_owner && !m_teardown.isCancelled(); }
    explicit operator bool() const { return alive(); }
    Owner* operator->() const { return m_owner.data(); }
    Owner* get() const { return m_owner.data(); }
    const CancellationToken& teardown() const { return m_teardown; }

private:
    QPointer<Owner> m_owner;
    CancellationToken m_teardown;
};

} // namespace fernwake::appstate
