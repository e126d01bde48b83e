#pragma once

// Small helpers shared by the controller's source files.

#include "model/Error.h"
#include "state/AppClock.h"

#include <QPointer>
#include <QString>
#include <QTextBoundaryFinder>

#include <exception>
#include <utility>

namespace fernwake::appstate {

// The user's message of an error: an Error's description, else the exception's text.
inline QString errorText(const std::exception& error)
{
    if (const auto* known = dynamic_cast<const Error*>(&error))
        return known->description();
    return QString::fromUtf8(error.what());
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

// Counts one add or action under way for as long as it lives; the count is left alone once its owner is
// gone or being torn down (a task resumed by the owner's destruction ends while the owner's pointer still
// reads alive).
template <typename Owner>
class InFlightCount {
public:
    InFlightCount(Owner* owner, int& count, CancellationToken teardown)
        : m_owner(owner)
        , m_count(count)
        , m_teardown(std::move(teardown))
    {
        ++m_count;
    }
    ~InFlightCount()
    {
        if (m_owner && !m_teardown.isCancelled())
            --m_count;
    }
    InFlightCount(const InFlightCount&) = delete;
    InFlightCount& operator=(const InFlightCount&) = delete;

private:
    QPointer<Owner> m_owner;
    int& m_count;
    CancellationToken m_teardown;
};

} // namespace fernwake::appstate
